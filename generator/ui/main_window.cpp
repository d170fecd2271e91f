// The main window: creation, show, close, settings and the handlers of its controls.
#include "generator/ui/main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QPointer>
#include <algorithm>
#include <filesystem>

#include "foundation/core/dialogs.h"
#include "foundation/qt/qt_main_thread_invoker.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/batch/initial_preview.h"
#include "generator/engine/batch/preview_info.h"
#include "generator/ui/auxiliary_forms.h"
#include "generator/ui/main_labels.h"
#include "generator/ui/qt_text.h"
#include "generator/ui/qt_translations.h"
#include "generator/ui/thumbnail_dialog.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// Said once when the window closes and its settings can't be written.
std::string settingsNotSavedText() {
    // Follows the language already chosen for the interface; any value other than "de" gives
    // English.
    return engineState().uiLanguage == "de" ? "Die Einstellungen konnten nicht gespeichert werden."
                                            : "The settings could not be saved.";
}

} // namespace

// What the job shows, applied on the window's thread; nothing once the window is gone.
class TfrmMain::TBatchView : public IBatchView {
public:
    explicit TBatchView(TfrmMain* window) : window_(window) {}
    void setCurrentFileLabel(const std::string& text) override {
        if (window_) window_->lblCurrentFile->setText(q(text));
    }
    void setGaugeMax(int max) override {
        if (window_) window_->GaugeProgress->setMaximum(max);
    }
    void setGaugePosition(int position) override {
        if (window_) window_->GaugeProgress->setValue(position);
    }
    void setGaugeVisible(bool visible) override {
        if (window_) window_->GaugeProgress->setVisible(visible);
    }
    void setPanelEnabled(bool enabled) override {
        if (window_) window_->pnlGeneral->setEnabled(enabled);
    }
    void setButtonCaption(const std::string& caption) override {
        if (window_) window_->btnTeskCreate->setText(q(caption));
    }
    // Lets a close that waited for the running job finish now (see closeEvent).
    void jobEnded() override {
        if (window_) window_->jobEnded();
    }

private:
    // Qt resets this to null when the TfrmMain is destroyed. The job keeps the view through a
    // shared pointer, so calls that arrive after that reach no control.
    QPointer<TfrmMain> window_;
};

// An empty result, as from a cancelled dialog, gives nullopt, so the caller keeps its current
// folder.
std::optional<std::string> pickFolderWithDialog(QWidget* parent, const std::string& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(parent, QString(), q(startFolder));
    if (folder.isEmpty()) return std::nullopt;
    return s(folder);
}

std::optional<std::string> pickFileWithDialog(QWidget* parent, const std::string& title, const std::string& filter,
                                              const std::string& startFolder) {
    // As with folders, a cancelled dialog gives nullopt rather than an empty path.
    const QString file = QFileDialog::getOpenFileName(parent, q(title), q(startFolder), q(filter));
    if (file.isEmpty()) return std::nullopt;
    return s(file);
}

// createControls must come first, because the batch view, the handlers and FormCreate all reach
// the controls.
TfrmMain::TfrmMain(TfrmMainSetup setup, QWidget* parent) : QWidget(parent), setup_(std::move(setup)) {
    createControls();
    batchView_ = std::make_shared<TBatchView>(this);
    job_ = std::make_unique<BatchJob>(batchView_, std::make_shared<TQtMainThreadInvoker>());
    connectHandlers();
    FormCreate();
    // The material-image dialog comes after the creation step, so it gets the chosen language.
    thumbnailDialog_ = makeThumbnailDialog({[this] { return rbInputTesk->isChecked(); }, imgPreviewSmall1}, this);
}

TfrmMain::~TfrmMain() {
    // The worker reads the shared state: it ends before the controls go.
    job_.reset();
}

void TfrmMain::setMaterialImageDialog(std::shared_ptr<IMaterialImageDialog> dialog) {
    // A null dialog is ignored, so thumbnailDialog_ keeps its current dialog and the calls through
    // it keep a target.
    if (dialog) thumbnailDialog_ = std::move(dialog);
}

void TfrmMain::FormCreate() {
    EngineState& engine = engineState();
    // The language must be set, and the Qt translations installed, before setMainFormTexts fills
    // in the texts.
    engine.uiLanguage = loadLanguage(*setup_.store, engine.appDataFolder);
    setLanguage(engine.uiLanguage);
    useQtTranslations(engine.uiLanguage);
    setMainFormTexts();

    // loadSettings puts the folders into engine state, which the edits below copy. editInputChange
    // then enables the create button only for an existing input folder.
    loadSettings();

    setWindowTitle(kApplicationTitle);
    lblCurrentFile->clear();
    GaugeProgress->setValue(0);
    GaugeProgress->hide();

    editInput->setText(q(engine.inputFolder));
    editOutput->setText(q(engine.outputFolder));
    editInputChange();

    const CommandLineSwitches switches = parseSwitches(setup_.arguments);
    templateState().debugMode = switches.debugMode;
    templateState().noFileNameCheck = switches.noFileNameCheck;

    // The log is started before the registry store's reading errors are flushed into it. Other
    // store kinds have nothing to flush and are skipped by the cast.
    initLog();
    if (auto* registryStore = dynamic_cast<TAppRegistrySettingsStore*>(setup_.store))
        registryStore->flushErrorsToRunLog();
}

void TfrmMain::loadSettings() {
    // state_ keeps the loaded values that FormShow puts into the checkboxes and tracks later, such
    // as the option flags, track positions and the normal-map choice.
    state_ = loadMainSettings(*setup_.store, PageControlSettings->count());
    EngineState& engine = engineState();
    TemplateState& tpl = templateState();

    engine.inputFolder = state_.inputFolder;
    engine.outputFolder = state_.outputFolder;
    PageControlSettings->setCurrentIndex(state_.pageIndex);

    // These calls also set cbMapping's check, so the box matches the loaded flag.
    if (state_.useMapping)
        enableMappingControls();
    else
        disableMappingControls();
    editOffsetX->setText(q(state_.offsetX));
    editOffsetY->setText(q(state_.offsetY));
    comboRAuto->setCurrentIndex(state_.rAutoIndex);
    comboMapping->setCurrentIndex(state_.mappingIndex);
    comboPrj->setCurrentIndex(state_.projectionIndex);
    comboAuto->setCurrentIndex(state_.autoIndex);
    // Shows only the controls of the loaded mapping kind.
    comboMappingChange();

    engine.removeTexture = state_.removeTexture;
    engine.inputIsTesk = state_.inputIsTesk;
    tpl.useTemplate = state_.useTemplate;
    tpl.templateFile = state_.templateFile;

    cbOutputMat->setChecked(state_.createMat);
    cbOutputTesk->setChecked(state_.createTesk);
    engine.materialImages = state_.materialImages;
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // showEvent arrives each time the window is shown again; FormShow runs only on the first.
    if (shown_) return;
    shown_ = true;
    FormShow();
}

void TfrmMain::FormShow() {
    const EngineState& engine = engineState();
    const TemplateState& tpl = templateState();
    editTemplate->setText(q(tpl.templateFile));

    cbTemplate->setChecked(tpl.useTemplate);
    cbNormalMap->setChecked(state_.useTemplateNormalMap);
    cbSPE->setChecked(state_.useSpecular);
    cbPHONG->setChecked(state_.useReflection);
    cbSHI->setChecked(state_.useShininess);
    cbTRA->setChecked(state_.useTransparency);
    cbRemoveTexture->setChecked(engine.removeTexture);

    // Tesk input forces the same state as rbInputTeskClick: material options unchecked and
    // disabled, and the material and preview outputs checked.
    if (engine.inputIsTesk) {
        disableMaterialOptions();
        cbRemoveTexture->setEnabled(false);
        cbOutputMat->setChecked(true);
        cbOutputPreview->setChecked(true);
        rbInputTesk->setChecked(true);
    } else {
        cbRemoveTexture->setEnabled(true);
        cbOutputTesk->setEnabled(true);
        rbInputTexture->setChecked(true);
    }
    editTemplate->setText(q(templateState().templateFile));

    trackSPER->setValue(state_.speR);
    trackSPEG->setValue(state_.speG);
    trackSPEB->setValue(state_.speB);
    trackPhong->setValue(state_.phongValue);
    trackSHI->setValue(state_.shiValue);
    trackTRA->setValue(state_.traValue);
    // Each track's enabled state follows its option box, as the cb*Click handlers keep it later.
    for (QSlider* track : {trackSPER, trackSPEG, trackSPEB}) track->setEnabled(state_.useSpecular);
    trackPhong->setEnabled(state_.useReflection);
    trackSHI->setEnabled(state_.useShininess);
    trackTRA->setEnabled(state_.useTransparency);

    imgPreview->clear();
    // The temp folder must exist before the preview steps below write texture.png and preview.png
    // into it.
    createFolderPath(engine.tempFolder);

    loadTemplateValues();
    // The dialog gets its size options before CreateInitialPreview uses it. The labels are set
    // last, from the material-image settings as they then stand.
    readPreviewInfo();
    CreateInitialPreview();
    setResLabels();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // While a job runs, the close is refused and turned into a stop request.
    if (job_->jobRunning()) {
        // Stop the job after its current file; the window closes when the job has ended.
        closeWhenJobEnds_ = true;
        // The stop is requested only when none is pending, so repeated close attempts send it
        // once.
        if (!job_->stopRequested()) job_->btnTeskCreateClick(snapshot());
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TfrmMain::jobEnded() {
    if (closeWhenJobEnds_) {
        // The flag is cleared before close(), so the closeEvent that follows, with no job running,
        // saves the settings and accepts.
        closeWhenJobEnds_ = false;
        close();
    }
}

void TfrmMain::FormClose() {
    EngineState& engine = engineState();
    engine.inputFolder = platform::withTrailingSeparator(s(editInput->text()));
    engine.outputFolder = platform::withTrailingSeparator(s(editOutput->text()));
    saveSettings();
}

MainSettings TfrmMain::settingsFromControls() {
    MainSettings settings = state_;
    // The edits' commas become points before they are read, so "0,5" is saved as "0.5". The edits
    // show the changed text from then on.
    pointOffsets();
    settings.inputFolder = platform::withTrailingSeparator(s(editInput->text()));
    settings.outputFolder = platform::withTrailingSeparator(s(editOutput->text()));
    settings.pageIndex = PageControlSettings->currentIndex();
    settings.useSpecular = cbSPE->isChecked();
    settings.speR = trackSPER->value();
    settings.speG = trackSPEG->value();
    settings.speB = trackSPEB->value();
    settings.useReflection = cbPHONG->isChecked();
    settings.phongValue = trackPhong->value();
    settings.useShininess = cbSHI->isChecked();
    settings.shiValue = trackSHI->value();
    settings.useTransparency = cbTRA->isChecked();
    settings.traValue = trackTRA->value();
    settings.useMapping = cbMapping->isChecked();
    settings.offsetX = s(editOffsetX->text());
    settings.offsetY = s(editOffsetY->text());
    settings.rAutoIndex = comboRAuto->currentIndex();
    settings.mappingIndex = comboMapping->currentIndex();
    settings.projectionIndex = comboPrj->currentIndex();
    // This is -1 when nothing is selected; saveMainSettings then writes an empty autoValue.
    settings.autoIndex = comboAuto->currentIndex();
    settings.removeTexture = cbRemoveTexture->isChecked();
    settings.inputIsTesk = rbInputTesk->isChecked();
    settings.useTemplate = cbTemplate->isChecked();
    settings.templateFile = s(editTemplate->text());
    settings.useTemplateNormalMap = cbNormalMap->isChecked();
    settings.createMat = cbOutputMat->isChecked();
    settings.createTesk = cbOutputTesk->isChecked();
    settings.createPreview = cbOutputPreview->isChecked();
    // The material-image settings are taken from engine state, where the dialogs keep them, not
    // from any control.
    settings.materialImages = engineState().materialImages;
    return settings;
}

void TfrmMain::saveSettings() {
    state_ = settingsFromControls();
    EngineState& engine = engineState();
    engine.removeTexture = state_.removeTexture;
    engine.inputIsTesk = state_.inputIsTesk;
    engine.inputFolder = state_.inputFolder;
    engine.outputFolder = state_.outputFolder;
    templateState().useTemplate = state_.useTemplate;
    templateState().templateFile = state_.templateFile;
    ISettingsStore& store = *setup_.store;
    // The save is reported as failed when the store isn't writable at all, or when it refused any
    // row during the save. Either case gives one log line and one message.
    const std::size_t refusedBefore = store.refusedWrites();
    if (store.writable()) saveMainSettings(store, state_);
    if (!store.writable() || store.refusedWrites() != refusedBefore) {
        writeLog("  ERROR: " + settingsNotSavedText());
        showErrorMsg(settingsNotSavedText());
    }
}

MainFormSnapshot TfrmMain::snapshot() const {
    MainFormSnapshot shot;
    // The job gets plain values, not widgets; the value labels go as displayed, such as "0.35".
    shot.rbInputTesk = rbInputTesk->isChecked();
    shot.rbInputTexture = rbInputTexture->isChecked();
    shot.editInput = s(editInput->text());
    shot.editOutput = s(editOutput->text());
    shot.editTemplate = s(editTemplate->text());
    shot.cbTemplate = cbTemplate->isChecked();
    shot.cbOutputMat = cbOutputMat->isChecked();
    shot.cbOutputPreview = cbOutputPreview->isChecked();
    shot.cbOutputTesk = cbOutputTesk->isChecked();
    shot.cbRemoveTexture = cbRemoveTexture->isChecked();
    MaterialOptions& m = shot.material;
    m.cbSPE = cbSPE->isChecked();
    m.lblRVal = s(lblRVal->text());
    m.lblGVal = s(lblGVal->text());
    m.lblBVal = s(lblBVal->text());
    m.cbPHONG = cbPHONG->isChecked();
    m.lblPhongVal = s(lblPhongVal->text());
    m.cbTRA = cbTRA->isChecked();
    m.trackTRA = trackTRA->value();
    m.cbSHI = cbSHI->isChecked();
    m.trackSHI = trackSHI->value();
    m.cbMapping = cbMapping->isChecked();
    m.editOffsetX = s(editOffsetX->text());
    m.editOffsetY = s(editOffsetY->text());
    m.comboMapping = comboMapping->currentIndex();
    m.comboPrj = comboPrj->currentIndex();
    // The box-mapping axis goes to the job as its text, not as an index.
    m.comboAuto = s(comboAuto->currentText());
    m.comboRAuto = comboRAuto->currentIndex();
    // Not read from the box: cbNormalMapClick keeps state_ in step with it.
    m.useTemplateNormalMap = state_.useTemplateNormalMap;
    shot.lblTRAVal = s(lblTRAVal->text());
    shot.lblSHIVal = s(lblSHIVal->text());
    shot.comboMappingText = s(comboMapping->currentText());
    shot.comboPrjText = s(comboPrj->currentText());
    shot.comboRAutoText = s(comboRAuto->currentText());
    return shot;
}

void TfrmMain::enableMaterialOptions() {
    for (QCheckBox* box : {cbSPE, cbPHONG, cbTRA, cbSHI}) box->setEnabled(true);
}

void TfrmMain::disableMaterialOptions() {
    // The options are unchecked before they are disabled, so a disabled option is never left
    // checked.
    for (QCheckBox* box : {cbSPE, cbPHONG, cbTRA, cbSHI}) box->setChecked(false);
    for (QCheckBox* box : {cbSPE, cbPHONG, cbTRA, cbSHI}) box->setEnabled(false);
}

void TfrmMain::enableMappingControls() {
    // Unlike cbMappingClick, which follows the box, these two helpers also set the box's check.
    cbMapping->setChecked(true);
    for (QWidget* control : std::initializer_list<QWidget*>{editOffsetX, editOffsetY, comboMapping, comboPrj, comboAuto,
                                                            comboRAuto, imgHelpAuto})
        control->setEnabled(true);
}

void TfrmMain::disableMappingControls() {
    cbMapping->setChecked(false);
    for (QWidget* control : std::initializer_list<QWidget*>{editOffsetX, editOffsetY, comboMapping, comboPrj, comboAuto,
                                                            comboRAuto, imgHelpAuto})
        control->setEnabled(false);
}

void TfrmMain::setResLabels() {
    const ResolutionLabels labels = resolutionLabels(engineState().materialImages);
    lblResolution->setText(q(labels.resolution));
    lblOffset->setText(q(labels.offset));
    lblZoom->setText(q(labels.zoom));
}

void TfrmMain::cbSPEClick() {
    for (QSlider* track : {trackSPER, trackSPEG, trackSPEB}) track->setEnabled(cbSPE->isChecked());
}
void TfrmMain::cbPHONGClick() { trackPhong->setEnabled(cbPHONG->isChecked()); }
void TfrmMain::cbTRAClick() { trackTRA->setEnabled(cbTRA->isChecked()); }
void TfrmMain::cbSHIClick() { trackSHI->setEnabled(cbSHI->isChecked()); }

void TfrmMain::cbMappingClick() {
    const bool on = cbMapping->isChecked();
    for (QWidget* control : std::initializer_list<QWidget*>{editOffsetX, editOffsetY, comboMapping, comboPrj, comboAuto,
                                                            comboRAuto, imgHelpAuto})
        control->setEnabled(on);
}

void TfrmMain::comboMappingChange() {
    // Any other index, such as -1 with nothing selected, leaves every control's visibility as it
    // was.
    switch (comboMapping->currentIndex()) {
    case 0: // planar
        comboPrj->show();
        comboRAuto->show();
        comboAuto->hide();
        imgHelpAuto->hide();
        lblImport->hide();
        break;
    case 1: // box
        comboAuto->show();
        comboRAuto->show();
        imgHelpAuto->show();
        comboPrj->hide();
        lblImport->hide();
        break;
    case 2: // import
        lblImport->show();
        comboPrj->hide();
        comboAuto->hide();
        comboRAuto->hide();
        imgHelpAuto->hide();
        break;
    default: break;
    }
}

void TfrmMain::cbNormalMapClick() { state_.useTemplateNormalMap = cbNormalMap->isChecked(); }

void TfrmMain::rbInputTeskClick() {
    // The material options are locked as in FormShow's Tesk branch. The preview is rebuilt,
    // because the input kind decides which files initialPreviewFiles picks.
    disableMaterialOptions();
    cbRemoveTexture->setEnabled(false);
    cbOutputMat->setChecked(true);
    cbOutputPreview->setChecked(true);
    readPreviewInfo();
    CreateInitialPreview();
}

void TfrmMain::rbInputTextureClick() {
    // With a template, the material options stay disabled; without one, they become usable again
    // but stay unchecked.
    if (cbTemplate->isChecked())
        disableMaterialOptions();
    else
        enableMaterialOptions();
    for (QWidget* control : std::initializer_list<QWidget*>{cbRemoveTexture, cbOutputTesk, cbTemplate, gbTemplate})
        control->setEnabled(true);
    readPreviewInfo();
    CreateInitialPreview();
}

void TfrmMain::editInputChange() {
    // Runs on every change of the edit.
    btnTeskCreate->setEnabled(platform::folderExists(s(editInput->text())));
}

void TfrmMain::editInputExit() {
    // Disabling the panel at a job's start takes the focus away too: the job owns the
    // working folders until it ends.
    if (job_->jobRunning()) return;
    // Only when the edit loses focus is the typed folder taken into engine state and the preview
    // rebuilt.
    engineState().inputFolder = platform::withTrailingSeparator(s(editInput->text()));
    readPreviewInfo();
    CreateInitialPreview();
}

std::string TfrmMain::chooseFolder(QLineEdit* edit) {
    // A start folder the dialog can't use gives way to the program's folder.
    std::string start = s(edit->text());
    // A start folder that doesn't exist is replaced by the program's folder.
    if (!platform::folderExists(start)) start = engineState().exeFolder;
    const std::optional<std::string> chosen = setup_.pickFolder(this, start);
    // A cancelled dialog keeps the edit's own text, which still gets its trailing separator and is
    // written back; "C:/work" becomes "C:/work/".
    const std::string folder = platform::withTrailingSeparator(chosen ? *chosen : s(edit->text()));
    edit->setText(q(folder));
    return folder;
}

void TfrmMain::btnInputClick() {
    engineState().inputFolder = chooseFolder(editInput);
    readPreviewInfo();
    CreateInitialPreview();
}

void TfrmMain::btnOutputClick() { engineState().outputFolder = chooseFolder(editOutput); }

void TfrmMain::readPreviewInfo() {
    // The call goes to the free function of that name. When it returns nothing, the dialog keeps
    // its current size options.
    if (const std::optional<PreviewSizeOptions> options = orv::readPreviewInfo())
        thumbnailDialog_->setSizeOptions(*options);
}

void TfrmMain::btnThmbClick() {
    const EngineState& engine = engineState();
    // The temp folders exist while the modal dialog runs and are emptied after it closes. The
    // preview temp folder is used only for Tesk input.
    createFolderPath(engine.tempFolder);
    if (engine.inputIsTesk) createFolderPath(engine.previewTempFolder);
    thumbnailDialog_->showModal();
    deleteFolderFiles(engine.tempFolder);
    if (engine.inputIsTesk) deleteFolderFiles(engine.previewTempFolder);
    // The labels are refreshed so they show the material-image settings as the dialog left them.
    setResLabels();
}

void TfrmMain::imgHelpAutoClick() {
    TfrmHelpAuto help(this);
    help.exec();
}

void TfrmMain::Image1Click() {
    TfrmAbout about(engineState().uiLanguage == "de", this);
    about.exec();
}

void TfrmMain::btnTeskCreateClick() {
    // The job logs the offsets as typed and writes them with a point; once it runs the
    // edits show them so (a start that fails changes nothing).
    const bool wasRunning = job_->jobRunning();
    job_->btnTeskCreateClick(snapshot());
    // The edits are rewritten only when this click started a job and mapping is on; a stop click
    // or a failed start leaves them as typed.
    if (!wasRunning && job_->jobRunning() && cbMapping->isChecked()) pointOffsets();
}

void TfrmMain::pointOffsets() {
    // Only the displayed text changes; "1,5" becomes "1.5".
    for (QLineEdit* edit : {editOffsetX, editOffsetY}) edit->setText(edit->text().replace(',', '.'));
}

void TfrmMain::CreateInitialPreview() {
    EngineState& engine = engineState();
    try {
        const InitialPreviewFiles pictures = initialPreviewFiles(rbInputTesk->isChecked());
        // Without pictures the small preview is cleared and the method returns at once, before the
        // folder cleanup at its end.
        if (pictures.files.empty()) {
            imgPreviewSmall1->clear();
            return;
        }
        thumbnailDialog_->prepareInitialPreview(pictures.files);
        const std::string first = pictures.folder + pictures.files.front();
        const std::string tex = engine.tempFolder + "texture.png";
        const std::string prev = engine.tempFolder + "preview.png";
        // The ratio is reset to 1 on each build. getAspectRatio is called only when the large
        // preview is on.
        engine.cropAspectRatio = 1;
        if (engine.materialImages.previewL) thumbnailDialog_->getAspectRatio();
        thumbnailDialog_->ConvertToBmp(first, tex);
        std::error_code ec;
        // The error_code overload makes a file-system error count as "no texture" instead of
        // throwing.
        if (std::filesystem::is_regular_file(tex, ec)) {
            const MaterialImageSettings& images = engine.materialImages;
            const CropFrame frame = fitInitialPreviewCrop(
                {images.cropOffsetX, images.cropOffsetY, images.cropX, images.cropY}, engine.cropAspectRatio);
            // The cropped picture is shown only when the crop succeeded, scaled to the label with
            // its aspect ratio kept.
            if (cropInitialPreview(tex, frame, prev)) {
                const QPixmap picture(q(prev));
                imgPreviewSmall1->setPixmap(
                    picture.scaled(imgPreviewSmall1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            }
        }
    } catch (const std::exception& error) {
        // Any std::exception from these steps is only logged; the folder cleanup below still runs.
        writeLog(std::string("  ERROR: ") + error.what());
    }
    clearInitialPreviewFolders();
}

} // namespace orv
