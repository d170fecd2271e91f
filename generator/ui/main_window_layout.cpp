// The main window's controls: fixed positions in a 547x683 client area, design values,
// texts, and the connections of the handlers.
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>

#include "generator/engine/base/interface_texts.h"
#include "generator/ui/form_helpers.h"
#include "generator/ui/main_labels.h"
#include "generator/ui/main_window.h"
#include "generator/ui/pictures.h"
#include "generator/ui/qt_text.h"

namespace orv {

namespace {

// Every control in this file is created through this wrapper, which forwards the parent, the
// object name and the geometry (x, y, width, height in pixels) to makeControl.
template <class Widget>
Widget* make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    return makeControl<Widget>(parent, name, x, y, w, h);
}

// Every track bar is 290x22 and horizontal. tickEvery sets both the tick spacing and the page
// step, so Page Up/Down moves exactly one tick. The value is set after the range, so a start of
// 100 is not clamped to the slider's default maximum of 99.
QSlider* makeTrack(QWidget* parent, const char* name, int x, int y, int max, int tickEvery, int position) {
    auto* track = make<QSlider>(parent, name, x, y, 290, 22);
    track->setOrientation(Qt::Horizontal);
    track->setRange(0, max);
    track->setTickPosition(QSlider::TicksBelow);
    track->setTickInterval(tickEvery);
    track->setPageStep(tickEvery);
    track->setValue(position);
    return track;
}

// The text defaults to empty; most labels get theirs later from setMainFormTexts.
QLabel* makeLabel(QWidget* parent, const char* name, int x, int y, int w, int h, const char* text = "") {
    auto* label = make<QLabel>(parent, name, x, y, w, h);
    label->setText(text);
    return label;
}

} // namespace

// A click counts only for a left-button release that is still inside the picture, so pressing and
// then dragging off cancels it. The base handler runs in every case.
void TClickableImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(event);
}

// Every control is placed at an absolute position, with no layout manager. Texts that depend on
// the interface language are left empty here and filled in by setMainFormTexts.
void TfrmMain::createControls() {
    setObjectName("frmMain");
    // The fixed client area is exactly the size of pnlGeneral, which covers all of it.
    setFixedSize(547, 683);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(QFont("DejaVu Sans", 8));
    // CustomizeWindowHint with no maximize hint leaves the title bar with only the system menu,
    // minimize and close. The fixed-size dialog hint also stops resizing on Windows.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // Centring comes after setFixedSize, so it uses the final window size.
    centreOnScreen(this);

    // Every control except btnTeskCreate is a descendant of this panel, so disabling the panel
    // leaves the create button usable.
    pnlGeneral = make<QWidget>(this, "pnlGeneral", 0, 0, 547, 683);
    QWidget* p = pnlGeneral;

    lblSelectFiles = makeLabel(p, "lblSelectFiles", 10, 6, 480, 18);
    // This bold copy of the label font is reused for the create button.
    QFont bold = lblSelectFiles->font();
    bold.setBold(true);
    lblSelectFiles->setFont(bold);
    Image1 = make<TClickableImage>(p, "Image1", 514, 6, 25, 25);
    Image1->setPixmap(logoPicture());
    Image1->setCursor(Qt::PointingHandCursor);

    // One green palette is shared by both radio buttons' info lines.
    QPalette green = palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    rbInputTesk = make<QRadioButton>(p, "rbInputTesk", 16, 24, 500, 20);
    // Both radio buttons have the same parent, so Qt keeps them mutually exclusive; tesk input is
    // the initial choice.
    rbInputTesk->setChecked(true);
    rbInputTeskInfo = makeLabel(p, "rbInputTeskInfo", 36, 43, 500, 16);
    rbInputTeskInfo->setPalette(green);
    rbInputTexture = make<QRadioButton>(p, "rbInputTexture", 16, 60, 500, 20);
    rbInputTextureInfo = makeLabel(p, "rbInputTextureInfo", 36, 79, 500, 16);
    rbInputTextureInfo->setPalette(green);

    // The folder group starts below the second info line, which ends at y=95.
    gbFolders = make<QGroupBox>(p, "gbFolders", 8, 98, 531, 76);
    lblInput = makeLabel(gbFolders, "lblInput", 10, 22, 88, 18);
    editInput = make<QLineEdit>(gbFolders, "editInput", 100, 19, 330, 24);
    btnInput = make<QPushButton>(gbFolders, "btnInput", 438, 18, 85, 26);
    lblOutput = makeLabel(gbFolders, "lblOutput", 10, 50, 88, 18);
    editOutput = make<QLineEdit>(gbFolders, "editOutput", 100, 47, 330, 24);
    btnOutput = make<QPushButton>(gbFolders, "btnOutput", 438, 46, 85, 26);

    gbCreate = make<QGroupBox>(p, "gbCreate", 8, 176, 531, 62);
    cbOutputMat = make<QCheckBox>(gbCreate, "cbOutputMat", 10, 18, 250, 20);
    // The material and preview outputs start ticked; the tesk output does not.
    cbOutputMat->setChecked(true);
    cbOutputTesk = make<QCheckBox>(gbCreate, "cbOutputTesk", 265, 18, 260, 20);
    cbOutputPreview = make<QCheckBox>(gbCreate, "cbOutputPreview", 10, 39, 510, 20);
    cbOutputPreview->setChecked(true);

    // The tab area ends at y=626, just above the progress row at y=630.
    PageControlSettings = make<QTabWidget>(p, "PageControlSettings", 8, 242, 531, 384);
    // The pages are created without a parent; addTab reparents them into the tab widget, which
    // then owns them.
    TabTemplate = new QWidget;
    TabTemplate->setObjectName("TabTemplate");
    TabTextures = new QWidget;
    TabTextures->setObjectName("TabTextures");
    PageControlSettings->addTab(TabTemplate, QString());
    PageControlSettings->addTab(TabTextures, QString());
    // The textures page (index 1) is shown first. Index 0 is the template page, and setTabText
    // relies on this order.
    PageControlSettings->setCurrentIndex(1);

    // Template page.
    gbTemplate = make<QGroupBox>(TabTemplate, "gbTemplate", 6, 6, 513, 344);
    cbTemplate = make<QCheckBox>(gbTemplate, "cbTemplate", 10, 20, 300, 20);
    editTemplate = make<QLineEdit>(gbTemplate, "editTemplate", 10, 46, 400, 24);
    // The template path cannot be typed; btnTemplateClick is the only place that writes it.
    editTemplate->setReadOnly(true);
    btnTemplate = make<QPushButton>(gbTemplate, "btnTemplate", 418, 45, 85, 26);
    // The template text is shown unwrapped, and both scroll bars are always shown for long or wide
    // files.
    memoTemplate = make<QPlainTextEdit>(gbTemplate, "memoTemplate", 10, 78, 385, 170);
    memoTemplate->setReadOnly(true);
    memoTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoTemplate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoTemplate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The 102x102 box frame surrounds the 100x100 picture placed at offset 1,1, so a one-pixel
    // border stays visible. Scaled contents stretch any template picture to 100x100.
    Shape1 = make<QFrame>(gbTemplate, "Shape1", 403, 78, 102, 102);
    Shape1->setFrameShape(QFrame::Box);
    imgPreview = makeLabel(Shape1, "imgPreview", 1, 1, 100, 100);
    imgPreview->setScaledContents(true);
    cbNormalMap = make<QCheckBox>(gbTemplate, "cbNormalMap", 10, 256, 493, 20);
    lblTemplateInfo = makeLabel(gbTemplate, "lblTemplateInfo", 10, 282, 493, 58);
    lblTemplateInfo->setWordWrap(true);
    lblTemplateInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Settings page: surface values.
    gbSettings = make<QGroupBox>(TabTextures, "gbSettings", 6, 6, 513, 156);
    cbSPE = make<QCheckBox>(gbSettings, "cbSPE", 10, 18, 138, 20);
    cbSPE->setToolTip("Simulation of the specular reflection characteristics of the object surface.");
    lblSpeR = makeLabel(gbSettings, "lblSpeR", 152, 20, 12, 16, "R");
    lblSpeG = makeLabel(gbSettings, "lblSpeG", 152, 42, 12, 16, "G");
    lblSpeB = makeLabel(gbSettings, "lblSpeB", 152, 64, 12, 16, "B");
    // Each channel letter gets its own colour: R red, G green, B blue.
    for (auto [label, colour] : {std::pair{lblSpeR, QColor(200, 0, 0)}, std::pair{lblSpeG, QColor(0, 140, 0)},
                                 std::pair{lblSpeB, QColor(0, 0, 200)}}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, colour);
        label->setPalette(pal);
    }
    // The three specular tracks run from 0 to kTrackMax, tick every 5 and start at 100. Each value
    // label keeps the initial text given here until its track's valueChanged rewrites it (see
    // connectHandlers).
    trackSPER = makeTrack(gbSettings, "trackSPER", 166, 16, kTrackMax, 5, 100);
    trackSPEG = makeTrack(gbSettings, "trackSPEG", 166, 38, kTrackMax, 5, 100);
    trackSPEB = makeTrack(gbSettings, "trackSPEB", 166, 60, kTrackMax, 5, 100);
    lblRVal = makeLabel(gbSettings, "lblRVal", 462, 20, 44, 16, "1.00");
    lblGVal = makeLabel(gbSettings, "lblGVal", 462, 42, 44, 16, "1.00");
    lblBVal = makeLabel(gbSettings, "lblBVal", 462, 64, 44, 16, "1.00");
    cbPHONG = make<QCheckBox>(gbSettings, "cbPHONG", 10, 84, 150, 20);
    trackPhong = makeTrack(gbSettings, "trackPhong", 166, 82, kTrackMax, 5, 100);
    lblPhongVal = makeLabel(gbSettings, "lblPhongVal", 462, 86, 44, 16, "1.00");
    cbTRA = make<QCheckBox>(gbSettings, "cbTRA", 10, 106, 150, 20);
    cbTRA->setToolTip("0.0 means impervious.");
    // Transparency has its own maximum (kTransparencyTrackMax) and steps by 1. Its label is
    // formatted in tenths, unlike the hundredths of the other tracks.
    trackTRA = makeTrack(gbSettings, "trackTRA", 166, 104, kTransparencyTrackMax, 1, 0);
    lblTRAVal = makeLabel(gbSettings, "lblTRAVal", 462, 108, 44, 16, "0.0");
    cbSHI = make<QCheckBox>(gbSettings, "cbSHI", 10, 128, 150, 20);
    cbSHI->setToolTip("The greater the exponent, the smaller the spread of the specular highlights.");
    // Shininess starts at 0, and its label shows a whole number.
    trackSHI = makeTrack(gbSettings, "trackSHI", 166, 126, kTrackMax, 5, 0);
    lblSHIVal = makeLabel(gbSettings, "lblSHIVal", 462, 130, 44, 16, "0");

    // Settings page: mapping.
    gbMappings = make<QGroupBox>(TabTextures, "gbMappings", 6, 166, 513, 78);
    cbMapping = make<QCheckBox>(gbMappings, "cbMapping", 10, 20, 255, 20);
    // The items of comboMapping and comboRAuto are added by setMainFormTexts, in the interface
    // language.
    comboMapping = make<QComboBox>(gbMappings, "comboMapping", 270, 18, 124, 24);
    comboRAuto = make<QComboBox>(gbMappings, "comboRAuto", 400, 18, 105, 24);
    lblOffset2 = makeLabel(gbMappings, "lblOffset2", 10, 50, 64, 16);
    editOffsetX = make<QLineEdit>(gbMappings, "editOffsetX", 76, 46, 86, 24);
    editOffsetY = make<QLineEdit>(gbMappings, "editOffsetY", 168, 46, 86, 24);
    // Both offsets start with this text; pointOffsets turns any ',' typed into them into '.'.
    editOffsetX->setText("0.123456");
    editOffsetY->setText("0.123456");
    // comboPrj, comboAuto, imgHelpAuto and lblImport share the area at x=270 to 505, y 44 to 76,
    // so their rectangles overlap.
    comboPrj = make<QComboBox>(gbMappings, "comboPrj", 270, 46, 124, 24);
    comboAuto = make<QComboBox>(gbMappings, "comboAuto", 270, 46, 90, 24);
    // Only comboAuto is filled here, once, from kAutoItems. Its items are not refilled when the
    // texts change.
    for (const char* item : kAutoItems) comboAuto->addItem(item);
    imgHelpAuto = make<TClickableImage>(gbMappings, "imgHelpAuto", 366, 47, 22, 22);
    imgHelpAuto->setPixmap(helpSymbolPicture());
    imgHelpAuto->setCursor(Qt::PointingHandCursor);
    lblImport = makeLabel(gbMappings, "lblImport", 270, 44, 235, 32);
    lblImport->setWordWrap(true);

    // Settings page: material images.
    gbResolution = make<QGroupBox>(TabTextures, "gbResolution", 6, 248, 513, 82);
    // The 65x65 frame holds the 63x63 initial preview. The picture is centred, not scaled.
    Shape2 = make<QFrame>(gbResolution, "Shape2", 10, 14, 65, 65);
    Shape2->setFrameShape(QFrame::Box);
    imgPreviewSmall1 = makeLabel(Shape2, "imgPreviewSmall1", 1, 1, 63, 63);
    imgPreviewSmall1->setAlignment(Qt::AlignCenter);
    lblResolution = makeLabel(gbResolution, "lblResolution", 86, 18, 290, 16);
    lblOffset = makeLabel(gbResolution, "lblOffset", 86, 38, 290, 16);
    lblZoom = makeLabel(gbResolution, "lblZoom", 86, 58, 290, 16);
    btnThmb = make<QPushButton>(gbResolution, "btnThmb", 380, 34, 125, 28);
    // This check box sits directly on the textures page, below the images group, which ends at
    // y=330.
    cbRemoveTexture = make<QCheckBox>(TabTextures, "cbRemoveTexture", 12, 334, 500, 20);

    // Progress at the bottom; the button stays usable while the panel is disabled, and the
    // progress stays readable then.
    lblCurrentFile = makeLabel(p, "lblCurrentFile", 10, 630, 372, 18);
    // The progress bar starts at 0 and shows its percentage text.
    GaugeProgress = make<QProgressBar>(p, "GaugeProgress", 10, 652, 372, 18);
    GaugeProgress->setTextVisible(true);
    GaugeProgress->setValue(0);
    keepEnabledLook(lblCurrentFile);
    keepEnabledLook(GaugeProgress);
    // The create button is a child of the window itself, not of pnlGeneral, and raise() keeps it
    // above the panel that covers the same area.
    btnTeskCreate = make<QPushButton>(this, "btnTeskCreate", 392, 630, 147, 40);
    btnTeskCreate->setFont(bold);
    btnTeskCreate->raise();
}

// Sets every language-dependent text from the txt* strings. The lists are cleared before
// refilling, so a repeated call replaces their items instead of appending a second set.
void TfrmMain::setMainFormTexts() {
    lblSelectFiles->setText(q(txtSelectFiles));
    rbInputTesk->setText(q(txtInputTesk));
    rbInputTeskInfo->setText(q(txtInputTeskInfo));
    rbInputTexture->setText(q(txtInputTexture));
    rbInputTextureInfo->setText(q(txtInputTextureInfo));
    gbFolders->setTitle(q(txtFolders));
    lblInput->setText(q(txtInputPath));
    lblOutput->setText(q(txtOutputPath));
    for (QPushButton* button : {btnInput, btnOutput, btnTemplate}) button->setText(q(txtBrowse));
    // The tab indexes follow the addTab order in createControls: 0 is the template page, 1 the
    // textures page.
    PageControlSettings->setTabText(0, q(txtTemplateTab));
    PageControlSettings->setTabText(1, q(txtTexturesTab));
    gbTemplate->setTitle(q(txtTemplateFile));
    cbTemplate->setText(q(txtUseTemplate));
    lblTemplateInfo->setText(q(txtTemplateInfo));
    cbNormalMap->setText(q(txtTemplateNormalMap));
    gbSettings->setTitle(q(txtSettings));
    cbSPE->setText(q(txtSpecular));
    cbPHONG->setText(q(txtReflection));
    cbTRA->setText(q(txtTransparency));
    cbSHI->setText(q(txtShininess));
    gbMappings->setTitle(q(txtMappingParameters));
    cbMapping->setText(q(txtDefineMapping));
    lblOffset2->setText(q(txtOffset));
    lblImport->setText(q(txtTakeOverCoordinates));
    gbResolution->setTitle(q(txtImagesResolution));
    // These three labels start with fixed sample values after their translated prefixes.
    lblOffset->setText(q(txtOffset + ": 0x0"));
    lblZoom->setText(q(txtZoom + ": 200x200 px"));
    lblResolution->setText(q(txtResult + ": 50x50 px (50x18 px)"));
    btnThmb->setText(q(txtChangeSettings));
    cbRemoveTexture->setText(q(txtRemoveTexture));
    gbCreate->setTitle(q(txtGenerationOf));
    cbOutputMat->setText(q(txtOutputMat));
    cbOutputPreview->setText(q(txtOutputPreview));
    cbOutputTesk->setText(q(txtOutputTesk));
    btnTeskCreate->setText(q(txtCreateMaterials));

    // Refilling leaves each list on its first item, and since index changes made from code run no
    // handler, comboMappingChange does not run here. The item order gives the indexes: Planar,
    // Box, Import; X, Y, Z; Tiled, Scaled.
    comboMapping->clear();
    for (const std::string* item : {&txtPlanarMapping, &txtBoxMapping, &txtImport}) comboMapping->addItem(q(*item));
    comboPrj->clear();
    for (const std::string* item : {&txtAxisX, &txtAxisY, &txtAxisZ}) comboPrj->addItem(q(*item));
    comboRAuto->clear();
    for (const std::string* item : {&txtTiled, &txtScaled}) comboRAuto->addItem(q(*item));
}

void TfrmMain::connectHandlers() {
    // Each track's valueChanged rewrites its value label through the given formatter. The label
    // and function pointer are captured by value, and `this` is the connection context, so the
    // connection ends with the window.
    auto onChange = [this](QSlider* track, QLabel* label, std::string (*format)(int)) {
        connect(track, &QSlider::valueChanged, this, [label, format](int value) { label->setText(q(format(value))); });
    };
    onChange(trackSPER, lblRVal, hundredthsText);
    onChange(trackSPEG, lblGVal, hundredthsText);
    onChange(trackSPEB, lblBVal, hundredthsText);
    onChange(trackPhong, lblPhongVal, hundredthsText);
    onChange(trackTRA, lblTRAVal, tenthsText);
    onChange(trackSHI, lblSHIVal, integerText);

    // Check boxes and radio buttons run their handlers whenever their state changes.
    connect(cbSPE, &QCheckBox::toggled, this, &TfrmMain::cbSPEClick);
    connect(cbPHONG, &QCheckBox::toggled, this, &TfrmMain::cbPHONGClick);
    connect(cbTRA, &QCheckBox::toggled, this, &TfrmMain::cbTRAClick);
    connect(cbSHI, &QCheckBox::toggled, this, &TfrmMain::cbSHIClick);
    connect(cbMapping, &QCheckBox::toggled, this, &TfrmMain::cbMappingClick);
    connect(cbNormalMap, &QCheckBox::toggled, this, &TfrmMain::cbNormalMapClick);
    connect(cbTemplate, &QCheckBox::toggled, this, &TfrmMain::cbTemplateClick);
    // Switching between the exclusive radio buttons emits toggled(false) for one and toggled(true)
    // for the other. Reacting only to `on` runs exactly one handler per switch.
    connect(rbInputTesk, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbInputTeskClick();
    });
    connect(rbInputTexture, &QRadioButton::toggled, this, [this](bool on) {
        if (on) rbInputTextureClick();
    });
    // Only the user's choice in the list runs its handler.
    connect(comboMapping, &QComboBox::activated, this, &TfrmMain::comboMappingChange);

    // textChanged fires for edits made by code as well as by the user, so editInputChange runs in
    // both cases.
    connect(editInput, &QLineEdit::textChanged, this, &TfrmMain::editInputChange);
    // The filter lets eventFilter see the edit's focus-out and run editInputExit.
    editInput->installEventFilter(this);
    connect(btnInput, &QPushButton::clicked, this, &TfrmMain::btnInputClick);
    connect(btnOutput, &QPushButton::clicked, this, &TfrmMain::btnOutputClick);
    connect(btnTemplate, &QPushButton::clicked, this, &TfrmMain::btnTemplateClick);
    connect(btnThmb, &QPushButton::clicked, this, &TfrmMain::btnThmbClick);
    connect(imgHelpAuto, &TClickableImage::clicked, this, &TfrmMain::imgHelpAutoClick);
    connect(Image1, &TClickableImage::clicked, this, &TfrmMain::Image1Click);
    connect(btnTeskCreate, &QPushButton::clicked, this, &TfrmMain::btnTeskCreateClick);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the edit means the focus moved to another control of the window; the window
    // losing the activation, or a context menu, leaves the edit focused.
    if (watched == editInput && event->type() == QEvent::FocusOut) {
        // A FocusOut event is a QFocusEvent, so the cast gives access to its reason.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) editInputExit();
    }
    // The event is always passed on, so the edit still processes its own focus-out.
    return QWidget::eventFilter(watched, event);
}

} // namespace orv
