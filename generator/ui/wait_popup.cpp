// The wait popup; see wait_popup.h.
#include "generator/ui/wait_popup.h"

#include "generator/engine/base/interface_texts.h"
#include "generator/ui/form_helpers.h"

namespace orv {

namespace {
TfrmWait* shownPopup = nullptr; // at most one exists at a time
} // namespace

TfrmWait::TfrmWait() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmWait");
    setFixedSize(337, 33);
    lblWait = new QLabel(this);
    lblWait->setObjectName("lblWait");
    lblWait->setGeometry(8, 8, 321, 17);
    lblWait->setAlignment(Qt::AlignCenter);
    QFont bold = lblWait->font();
    bold.setBold(true);
    lblWait->setFont(bold);
    lblWait->setText(QString::fromStdString(txtImageLoading));
}

TWaitPopupScope::TWaitPopupScope(const QPoint& topLeft, const std::string& text) : form_(std::make_unique<TfrmWait>()) {
    form_->move(topLeft);
    form_->lblWait->setText(QString::fromStdString(text));
    // On the screen now: the step that follows keeps the event loop busy.
    showPainted(*form_);
    shownPopup = form_.get();
}

TWaitPopupScope::~TWaitPopupScope() {
    shownPopup = nullptr;
    form_->hide();
}

TfrmWait* TWaitPopupScope::current() { return shownPopup; }

} // namespace orv
