// The Qt message box behind the foundation's MessageBox.
#include "foundation/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

namespace orv {

namespace {

// A code outside the seven known ones gives NoButton.
QMessageBox::StandardButton standardButton(std::int32_t answer) {
    switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

QMessageBox::Icon qtIcon(TMessageBoxIcon icon) {
    switch (icon) {
    case TMessageBoxIcon::Error: return QMessageBox::Critical;
    case TMessageBoxIcon::Question: return QMessageBox::Question;
    case TMessageBoxIcon::Warning: return QMessageBox::Warning;
    case TMessageBoxIcon::Information: return QMessageBox::Information;
    case TMessageBoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box with several buttons and none of them Cancel can't be dismissed, as on the
// platform the program was made for: Escape and the close button do nothing, so the
// answer is always the button the user pressed.
class TMessageBoxDialog : public QMessageBox {
public:
    // dismissable decides whether Escape and the close button may end the box without a button
    // press.
    TMessageBoxDialog(QWidget* owner, bool dismissable) : QMessageBox(owner), dismissable_(dismissable) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only the cancel key sequence is swallowed. Every other key, including Enter for the
        // default button, goes through.
        if (!dismissable_ && event->matches(QKeySequence::Cancel)) return;
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // Once a button has been pressed, clickedButton is set and the close goes through.
        if (!dismissable_ && !clickedButton()) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

private:
    bool dismissable_;
};

} // namespace

TMessageBoxLayout messageBoxLayout(std::int32_t flags) {
    TMessageBoxLayout layout;
    // The low four bits choose the buttons. Any value not listed gives OK alone.
    switch (flags & 0xF) {
    case MB_OKCANCEL: layout.buttons = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: layout.buttons = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: layout.buttons = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: layout.buttons = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: layout.buttons = {IDRETRY, IDCANCEL}; break;
    default: layout.buttons = {IDOK}; break;
    }
    // Bits 4 to 7 choose the icon. Any other value leaves None.
    switch (flags & 0xF0) {
    case MB_ICONERROR: layout.icon = TMessageBoxIcon::Error; break;
    case MB_ICONQUESTION: layout.icon = TMessageBoxIcon::Question; break;
    case MB_ICONWARNING: layout.icon = TMessageBoxIcon::Warning; break;
    case MB_ICONINFORMATION: layout.icon = TMessageBoxIcon::Information; break;
    default: break;
    }
    // A default button the box doesn't have falls back to the first.
    const std::size_t wanted = static_cast<std::size_t>((flags & 0xF00) >> 8);
    // Bits 8 to 11 give the default button's index. MB_YESNO with index 1 makes No the default,
    // while index 2 falls back to Yes.
    layout.defaultButton = wanted < layout.buttons.size() ? wanted : 0;
    return layout;
}

QWidget* TQtMessageBoxPresenter::ownerFor(bool useMainFormAsOwner) const {
    // The active window comes first, then an open modal widget. The main form is used only when
    // asked for; QPointer gives null once that form is destroyed.
    if (QWidget* active = QApplication::activeWindow()) return active;
    // With a modal window showing, the box keeps the owner the platform proposes.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return useMainFormAsOwner ? mainForm_.data() : nullptr;
}

std::int32_t TQtMessageBoxPresenter::showMessageBox(const std::string& text, const std::string& caption,
                                                    std::int32_t flags, bool useMainFormAsOwner) {
    // Widgets need a QApplication. Without one, no box is shown and 0 is returned.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    const TMessageBoxLayout layout = messageBoxLayout(flags);
    const bool hasCancel =
        std::find(layout.buttons.begin(), layout.buttons.end(), IDCANCEL) != layout.buttons.end();
    // A box with Cancel or with a single button can be dismissed. Otherwise it can be ended only
    // by pressing a button.
    TMessageBoxDialog box(ownerFor(useMainFormAsOwner), hasCancel || layout.buttons.size() == 1);
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
    box.setIcon(qtIcon(layout.icon));
    box.setWindowModality(Qt::ApplicationModal);
    std::vector<QPushButton*> buttons;
    for (std::int32_t answer : layout.buttons) buttons.push_back(box.addButton(standardButton(answer)));
    // The index is always valid, because messageBoxLayout keeps it within the buttons.
    box.setDefaultButton(buttons[layout.defaultButton]);
    // Escape answers Cancel when present, otherwise the only button. With several buttons and no
    // Cancel there is no escape button.
    if (box.button(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.front());
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // The pressed button is mapped back to its answer code by its position. 0 means no button was
    // pressed.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == clicked) return layout.buttons[i];
    return 0;
}

} // namespace orv
