// Splash window, About box and box-mapping help.
#include "generator/ui/auxiliary_forms.h"

#include <QFrame>

#include "generator/engine/base/engine_state.h"
#include "generator/ui/form_helpers.h"
#include "generator/ui/pictures.h"

namespace orv {

namespace {

// The label takes the pixmap's own width and height at (x, y), so the picture is shown at its
// natural size.
QLabel* pictureLabel(QWidget* parent, const char* name, const QPixmap& pixmap, int x, int y) {
    auto* label = makeControl<QLabel>(parent, name, x, y, pixmap.width(), pixmap.height());
    label->setPixmap(pixmap);
    return label;
}

// A one-pixel frame around the whole client area of a borderless form.
void addFrame(QWidget* form) {
    // The frame covers the form's rect as it is at this call, so the form's size must be fixed
    // first, as each constructor here does; mouse events pass through it to the controls, and it
    // lies below them.
    auto* frame = new QFrame(form);
    frame->setFrameShape(QFrame::Box);
    frame->setGeometry(form->rect());
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();
}

} // namespace

std::string aboutVersionLabel(const std::string& title, const std::string& version) {
    std::vector<std::string> parts{""};
    for (char c : version) {
        if (c == '.')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    if (parts.size() == 4 && parts[3] != "100") return title + " " + version;
    return {};
}

TfrmSplash::TfrmSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName("frmSplash");
    // The size is fixed before the frame and the centring, since both read the form's rect.
    setFixedSize(505, 355);
    setAutoFillBackground(true);
    addFrame(this);
    // At (2, 2) the picture starts inside the one-pixel frame.
    pictureLabel(this, "Image1", splashPicture(), 2, 2);
    auto* label = new QLabel(this);
    label->setObjectName("Label1");
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setGeometry(8, 330, 200, 16);
    centreOnScreen(this);
}

TfrmAbout::TfrmAbout(bool german, QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmAbout");
    setFixedSize(510, 400);
    addFrame(this);
    img_EN = pictureLabel(this, "img_EN", aboutPicture(false), 5, 5);
    // Both pictures share one place, and only the one for the interface language is visible.
    img_DE = pictureLabel(this, "img_DE", aboutPicture(true), 5, 5);
    img_DE->setVisible(german);
    img_EN->setVisible(!german);

    auto* bevel = new QFrame(this);
    bevel->setObjectName("Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(5, 358, 500, 4);

    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAttribute(Qt::WA_TranslucentBackground);
    lblVersion->setGeometry(8, 366, 195, 25);
    lblVersion->setText(QString::fromStdString(aboutVersionLabel(kApplicationTitle, kProgramVersion)));

    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(208, 366, 75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    centreOnScreen(this);
}

TfrmHelpAuto::TfrmHelpAuto(QWidget* parent) : QDialog(parent) {
    setObjectName("frmHelpAuto");
    setWindowTitle("Auto");
    // With the customize hint the title bar shows only the listed parts: the title, the system
    // menu and a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(677, 457);
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setGeometry(8, 8, 661, 404);
    pictureLabel(panel, "Image1", helpAutoPicture(), 8, 7);
    btnOk = new QPushButton("Ok", this);
    btnOk->setObjectName("btnOk");
    btnOk->setGeometry(301, 422, 75, 25);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace orv
