#pragma once
// The small forms beside the main window: the splash window of the start, the About box
// and the box-mapping help picture.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>

namespace orv {

// The program version shown in the About box.
inline constexpr const char* kProgramVersion = "1.4.0.102";

// Title + " " + version when the version has four parts and the fourth is not "100";
// else empty.
std::string aboutVersionLabel(const std::string& title, const std::string& version);

// Borderless start picture in the centre of the screen.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);
};

// The About box: the picture in the interface language and the version.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // german: the interface language is "de".
    explicit TfrmAbout(bool german, QWidget* parent = nullptr);

    QLabel* img_EN;
    QLabel* img_DE;
    QLabel* lblVersion;
    QPushButton* BitBtn1;
};

// The picture that explains the axis combinations of box mapping.
class TfrmHelpAuto : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHelpAuto(QWidget* parent = nullptr);
    // Escape closes with OK, like the button.
    void reject() override { accept(); }

    QPushButton* btnOk;
};

} // namespace orv
