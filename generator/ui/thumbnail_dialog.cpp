// The material-image dialog; see thumbnail_dialog.h.
#include "generator/ui/thumbnail_dialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QSignalBlocker>
#include <algorithm>
#include <filesystem>

#include "foundation/core/dialogs.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/batch/input_files.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/material/input_conversion.h"
#include "generator/ui/form_helpers.h"
#include "generator/ui/qt_text.h"
#include "generator/ui/wait_popup.h"
#include "platform/core/files.h"
#include "platform/core/input_file.h"

namespace orv {

namespace {

// Every label is 15 px high and vertically centred; the text is set after creation, and the given
// alignment only picks the horizontal placement.
QLabel* makeLabel(QWidget* parent, const QString& text, int left, int top, int width,
                  Qt::Alignment alignment = Qt::AlignLeft) {
    QLabel* label = makeControl<QLabel>(parent, "", left, top, width, 15);
    label->setText(text);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

void setBold(QWidget* widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

// Fetches the textures of the next `count` packages into the preview working folder. A name
// is taken off the list before its package is opened, so a broken package can't block the
// ones after it on every later step.
void fetchPackageTextures(int count) {
    EngineState& engine = engineState();
    // Stops early when the package list runs out; a count of zero or less fetches nothing.
    for (int i = 0; i < count && !engine.packageFiles.empty(); ++i) {
        const std::string name = engine.packageFiles.front();
        engine.packageFiles.erase(engine.packageFiles.begin());
        createFolderPath(engine.tempFolder);
        ExtractPackageTexture(engine.inputFolder, engine.outputFolder, name);
    }
}

} // namespace

// Controls first, then handlers, then texts; the stored sizes go last with signals blocked. The
// flags give a title bar without a close button, so the dialog closes only through OK, Cancel or
// Escape.
TfrmThumbnail::TfrmThumbnail(TfrmThumbnailSetup setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), setup_(std::move(setup)) {
    setObjectName("frmThumbnail");
    // 747 x 554: the right column ends at 528 + 211 = 739 and the left panel at 8 + 538 = 546,
    // each 8 px from the edge.
    setFixedSize(747, 554);
    createControls();
    connectHandlers();
    FormCreate();
    showStoredSizes();
}

void TfrmThumbnail::showStoredSizes() {
    // The stored choice, not the design state: otherwise the first showing would drop a
    // stored big size.
    const MaterialImageSettings& stored = engineState().materialImages;
    // Blocked so the toggled handlers, which write engine state and rebuild the preview, don't run
    // for these settings.
    const QSignalBlocker quietOld(cbPreviewOLD), quietSM(cbPreviewSM), quietL(cbPreviewL);
    cbPreviewOLD->setChecked(stored.previewOld);
    cbPreviewSM->setChecked(stored.previewSM);
    cbPreviewL->setChecked(stored.previewL);
    // The big-size edits are usable only with the big size chosen.
    editPreviewX->setEnabled(stored.previewL);
    editPreviewY->setEnabled(stored.previewL);
}

void TfrmThumbnail::showStoredCropAndSize() {
    const MaterialImageSettings& stored = engineState().materialImages;
    // Crop frame and size edits come from the stored values, replacing the design defaults.
    imgCrop->setFrame({stored.cropOffsetX, stored.cropOffsetY, stored.cropX, stored.cropY});
    editPreviewX->setText(QString::number(stored.previewResX));
    editPreviewY->setText(QString::number(stored.previewResY));
}

void TfrmThumbnail::createControls() {
    // The right column is as wide as the German captions need; the left panel keeps a
    // small margin around the 512x512 area.
    constexpr int column = 528, columnWidth = 211;
    const QFont base = font();
    QFont small = base;
    small.setPointSize(base.pointSize() - 1);

    // Left: the ruler over the 512x512 area with the working picture and the crop frame.
    Panel2 = makeControl<QWidget>(this, "Panel2", 4, 8, 520, 538);
    // Each ruler label's centre sits over its pixel column at 4 + n, the x where the picture panel
    // starts: "128" is 40 wide at 4 + 108, so its centre is 132; the first label is left-aligned
    // and the last right-aligned to end at 516.
    makeLabel(Panel2, "1", 4, 0, 20);
    makeLabel(Panel2, "128", 4 + 128 - 20, 0, 40, Qt::AlignHCenter);
    makeLabel(Panel2, "256 px", 4 + 256 - 25, 0, 50, Qt::AlignHCenter);
    makeLabel(Panel2, "384", 4 + 384 - 20, 0, 40, Qt::AlignHCenter);
    makeLabel(Panel2, "512", 4 + 512 - 40, 0, 40, Qt::AlignRight);
    Panel1 = makeControl<QWidget>(Panel2, "Panel1", 4, 20, kWorkingPictureSide, kWorkingPictureSide);
    Panel1->setAutoFillBackground(true);
    QPalette silver = Panel1->palette();
    silver.setColor(QPalette::Window, QColor(0xc0, 0xc0, 0xc0));
    Panel1->setPalette(silver);
    // imgmain and imgCrop both sit at the picture panel's origin, so the crop frame's geometry is
    // in the shown picture's own pixels, which CreatePreview uses as the crop rectangle; a larger
    // picture is cut off at the panel's edge.
    imgmain = makeControl<QLabel>(Panel1, "imgmain", 0, 0, kWorkingPictureSide, kWorkingPictureSide);
    imgmain->setAlignment(Qt::AlignLeft | Qt::AlignTop); // the picture's top-left 512x512
    imgCrop = new TCropFrame(Panel1);
    imgCrop->setObjectName("imgCrop");
    imgCrop->setFrame({0, 0, 100, 100});

    // Right top: the file list and its load buttons.
    Panel5 = makeControl<QWidget>(this, "Panel5", column, 8, columnWidth, 246);
    ListBox1 = makeControl<QListWidget>(Panel5, "ListBox1", 0, 0, columnWidth, 212);
    btnLoadMore = makeControl<QPushButton>(Panel5, "btnLoadMore", 0, 218, 103, 26);
    btnLoadAll = makeControl<QPushButton>(Panel5, "btnLoadAll", 108, 218, 103, 26);

    // Right middle: sizes of the material images. The long captions a size smaller.
    gbMatImgRes = makeControl<QGroupBox>(this, "gbMatImgRes", column, 260, columnWidth, 164);
    // Child widgets take the group box's smaller font; the loop below gives the edits and the x
    // and px labels the base font again, so only the check boxes and the title stay small.
    gbMatImgRes->setFont(small);
    cbPreviewOLD = makeControl<QCheckBox>(gbMatImgRes, "cbPreviewOLD", 6, 20, columnWidth - 8, 20);
    cbPreviewSM = makeControl<QCheckBox>(gbMatImgRes, "cbPreviewSM", 6, 42, columnWidth - 8, 20);
    cbPreviewL = makeControl<QCheckBox>(gbMatImgRes, "cbPreviewL", 6, 64, columnWidth - 8, 20);
    editPreviewX = makeControl<QLineEdit>(gbMatImgRes, "editPreviewX", 8, 88, 52, 22);
    makeLabel(gbMatImgRes, "x", 64, 92, 10, Qt::AlignHCenter);
    editPreviewY = makeControl<QLineEdit>(gbMatImgRes, "editPreviewY", 78, 88, 52, 22);
    makeLabel(gbMatImgRes, "px", 134, 92, 20);
    for (QWidget* normal : gbMatImgRes->findChildren<QWidget*>())
        if (normal->parentWidget() == gbMatImgRes && !qobject_cast<QCheckBox*>(normal)) normal->setFont(base);
    // Design defaults only; showStoredCropAndSize overwrites them from the stored values.
    editPreviewX->setText("2000");
    editPreviewY->setText("1500");
    lblOffset = makeControl<QLabel>(gbMatImgRes, "lblOffset", 8, 118, columnWidth - 14, 17);
    lblZoom = makeControl<QLabel>(gbMatImgRes, "lblZoom", 8, 138, columnWidth - 14, 17);
    for (QLabel* label : {lblOffset, lblZoom}) {
        label->setFont(base);
        setBold(label);
    }

    // Right bottom: the section's preview and the buttons.
    auto* previewFrame = makeControl<QFrame>(this, "", column, 432, 102, 102);
    // A 1 px box around the 100 x 100 preview, the size CreatePreview's thumbnail fits into.
    previewFrame->setFrameStyle(QFrame::Box | QFrame::Plain);
    imgPreview = makeControl<QLabel>(previewFrame, "imgPreview", 1, 1, 100, 100);
    btnOk = makeControl<QPushButton>(this, "btnOk", column + columnWidth - 84, 474, 84, 28);
    btnCancel = makeControl<QPushButton>(this, "btnCancel", column + columnWidth - 84, 508, 84, 28);
    // Enter belongs to the size edits; only Escape closes (with Cancel).
    for (QPushButton* button : {btnLoadMore, btnLoadAll, btnOk, btnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

void TfrmThumbnail::connectHandlers() {
    // Wraps a handler so an exception becomes an error box instead of leaving the slot.
    auto run = [this](void (TfrmThumbnail::*handler)()) {
        return [this, handler] { guarded([&] { (this->*handler)(); }); };
    };
    connect(ListBox1, &QListWidget::currentRowChanged, this, run(&TfrmThumbnail::ListBox1Click));
    connect(btnLoadMore, &QPushButton::clicked, this, run(&TfrmThumbnail::btnLoadMoreClick));
    connect(btnLoadAll, &QPushButton::clicked, this, run(&TfrmThumbnail::btnLoadAllClick));
    connect(cbPreviewOLD, &QCheckBox::toggled, this, run(&TfrmThumbnail::cbPreviewOLDClick));
    connect(cbPreviewSM, &QCheckBox::toggled, this, run(&TfrmThumbnail::cbPreviewSMClick));
    connect(cbPreviewL, &QCheckBox::toggled, this, run(&TfrmThumbnail::cbPreviewLClick));
    MaterialImageSettings& images = engineState().materialImages;
    // Enter takes the typed size at once; leaving the edit is caught by eventFilter, which clamps
    // it.
    connect(editPreviewX, &QLineEdit::returnPressed, this,
            [this, &images] { guarded([&] { editPreviewKeyPress(editPreviewX, images.previewResX); }); });
    connect(editPreviewY, &QLineEdit::returnPressed, this,
            [this, &images] { guarded([&] { editPreviewKeyPress(editPreviewY, images.previewResY); }); });
    editPreviewX->installEventFilter(this);
    editPreviewY->installEventFilter(this);
    // While the frame is dragged only the read-outs follow; the preview is rebuilt once on
    // release.
    connect(imgCrop, &TCropFrame::frameMoving, this, run(&TfrmThumbnail::setLabels));
    connect(imgCrop, &TCropFrame::frameReleased, this, run(&TfrmThumbnail::CreatePreview));
    // A failed OK handler keeps the dialog open.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        // accept goes through done, which can still keep the dialog open when the sizes give no
        // aspect ratio.
        if (guarded([this] { btnOkClick(); })) accept();
    });
    // Reject also goes through done, which restores the settings saved when the dialog was shown.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmThumbnail::FormCreate() {
    setWindowTitle(q(txtPreviewDialogTitle));
    btnLoadMore->setText(q(txtLoadMore));
    btnLoadAll->setText(q(txtLoadAll));
    gbMatImgRes->setTitle(q(txtImagesResolution));
    // The two small sizes are shown as the same fixed numbers in every language.
    cbPreviewOLD->setText("50 x 50 px (+ 50 x 18 px)");
    cbPreviewSM->setText("200 x 200 px (+ 200 x 72 px)");
    cbPreviewL->setText(q(txtBigImages));
    lblOffset->setText(q(txtOffset));
    lblZoom->setText(q(txtZoom));
    btnOk->setText(q(txtOk));
    btnCancel->setText(q(txtCancel));
}

// True when the handler finished; only std::exception is caught and shown, anything else passes
// on.
bool TfrmThumbnail::guarded(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        showErrorMsg(error.what());
        return false;
    }
}

// False when the setup gives no package callback.
bool TfrmThumbnail::packageInput() const { return setup_.packageInput && setup_.packageInput(); }

std::string TfrmThumbnail::selectedEntry() const {
    const int row = ListBox1->currentRow();
    // Empty when nothing is selected or the row lies past entries_.
    return row >= 0 && row < static_cast<int>(entries_.size()) ? entries_[static_cast<std::size_t>(row)] : std::string();
}

QPoint TfrmThumbnail::popupPosition() const { return pos() + QPoint(20, 80); }

// ---- The main window's side ----------------------------------------------------------------

void TfrmThumbnail::showModal() {
    try {
        // FormShow fills the list and the working picture; exec runs only when it succeeded.
        FormShow();
    } catch (const std::exception& error) {
        // As a failed show: the error is reported and the dialog doesn't open.
        showErrorMsg(error.what());
        return;
    }
    exec();
}

// Not blocked: each box whose state changes runs its toggled handler, which updates the engine
// state and the preview.
void TfrmThumbnail::setSizeOptions(const PreviewSizeOptions& options) {
    cbPreviewOLD->setChecked(options.old);
    cbPreviewSM->setChecked(options.sm);
    cbPreviewL->setChecked(options.l);
}

void TfrmThumbnail::prepareInitialPreview(const std::vector<std::string>& files) {
    entries_.clear();
    addSortedNames(entries_, files);
    // The first entry is selected, or none when the list is empty.
    showEntries(entries_.empty() ? -1 : 0);
    showStoredCropAndSize();
}

bool TfrmThumbnail::getAspectRatio() {
    EngineState& engine = engineState();
    const std::optional<double> ratio =
        aspectRatioFor(cbPreviewOLD->isChecked(), cbPreviewSM->isChecked(), engine.materialImages.previewResX,
                       engine.materialImages.previewResY);
    // With no ratio, the engine's cropAspectRatio keeps its value.
    if (!ratio) return false;
    engine.cropAspectRatio = *ratio;
    return true;
}

std::string TfrmThumbnail::ConvertToBmp(const std::string& input, const std::string& out) {
    // Qualified, since an unqualified call here would find this member and recurse.
    return orv::ConvertToBmp(input, out);
}

// ---- Showing -------------------------------------------------------------------------------

void TfrmThumbnail::showEntries(int selectIndex) {
    const QSignalBlocker quiet(ListBox1); // a selection made by code runs no handler
    ListBox1->clear();
    for (const std::string& entry : entries_) ListBox1->addItem(q(entry));
    ListBox1->setCurrentRow(selectIndex);
}

void TfrmThumbnail::showNoFiles() {
    entries_.clear();
    showEntries(-1);
    disableControls();
}

void TfrmThumbnail::showWorkingPicture(const std::string& file) {
    shownPicture_ = QImage(q(file));
    imgmain->setPixmap(QPixmap::fromImage(shownPicture_));
    // The frame colour follows getFrameColor for this file: black, or white for any other answer.
    cropFrameColor_ = getFrameColor(file) == FrameColor::Black ? QColor(Qt::black) : QColor(Qt::white);
    imgCrop->setFrameColor(cropFrameColor_);
}

void TfrmThumbnail::FormShow() {
    EngineState& engine = engineState();
    // Snapshot for Cancel, taken before any early return, so done can restore it even after
    // showNoFiles.
    storedOnShow_ = StoredSizes{engine.materialImages, engine.cropAspectRatio};
    std::string folder = engine.inputFolder;
    btnLoadMore->setEnabled(true);
    btnLoadAll->setEnabled(true);
    previewCount_ = kLoadStepSize;
    const bool packages = packageInput();

    // With packages, the first step's textures are extracted into the preview folder and listed
    // from there instead of the input folder.
    if (packages) {
        engine.fileMasks = inputFileMasks(true);
        engine.packageFiles = namesByMasks(engine.inputFolder, engine.fileMasks, false);
        if (engine.packageFiles.empty()) return showNoFiles();
        createFolderPath(engine.previewTempFolder);
        previewCount_ = loadStepCount(previewCount_, engine.packageFiles.size(), false);
        fetchPackageTextures(previewCount_);
        folder = engine.previewTempFolder;
    }
    if (!platform::folderExists(folder)) return showNoFiles();
    engine.fileMasks = inputFileMasks(false);
    // Companion maps are never listed; a folder that holds nothing else has nothing to show.
    engine.textureFiles = namesByMasks(folder, engine.fileMasks, true);
    if (engine.textureFiles.empty()) return showNoFiles();

    previewCount_ = firstListingCount(previewCount_, engine.textureFiles.size());
    entries_.clear();
    addSortedNames(entries_, takeFirstNames(engine.textureFiles, static_cast<std::size_t>(previewCount_)));
    // pictureToShow chooses the row and file to show, given the last chosen preview file.
    const ShownPicture shown = pictureToShow(engine.selectedPreviewFile, engine.inputFolder, entries_, folder);
    showEntries(shown.index);
    // Nothing left to load: both load buttons off.
    if ((packages ? engine.packageFiles : engine.textureFiles).empty()) {
        btnLoadMore->setEnabled(false);
        btnLoadAll->setEnabled(false);
    }

    thumbTextureFile_ = engine.tempFolder + "texture.png";
    thumbPreviewFile_ = engine.tempFolder + "preview.png";
    // Ratio back to 1; it is recomputed below only when the big size is checked.
    engine.cropAspectRatio = 1;

    MaterialImageSettings& images = engine.materialImages;
    cbPreviewOLD->setChecked(images.previewOld);
    cbPreviewSM->setChecked(images.previewSM);
    // previewL follows the box, which showStoredSizes or setSizeOptions set, while the two small
    // sizes follow the engine.
    images.previewL = cbPreviewL->isChecked();
    editPreviewX->setEnabled(images.previewL);
    editPreviewY->setEnabled(images.previewL);

    showStoredCropAndSize();
    if (cbPreviewL->isChecked()) getAspectRatio();

    // The chosen file becomes texture.png in the temp folder; picture, preview and crop frame
    // appear only when that file exists.
    orv::ConvertToBmp(shown.file, thumbTextureFile_);
    if (platform::isRegularFile(thumbTextureFile_)) {
        showWorkingPicture(thumbTextureFile_);
        CreatePreview();
    }
    imgCrop->setActive(true);
    // Recorded so ListBox1Click ignores a click on the row already shown.
    lastSelectedIndex_ = ListBox1->currentRow();
}

void TfrmThumbnail::LoadPreviews(bool bAll) {
    EngineState& engine = engineState();
    const bool packages = packageInput();
    // The entry shown, by name: the new names move it to another row.
    const std::string shown = selectedEntry();
    if (packages) {
        // Packages: the next step is extracted into the preview folder with a wait popup
        // meanwhile; plain input takes the next names from the texture list.
        previewCount_ = loadStepCount(previewCount_, engine.packageFiles.size(), bAll);
        const TWaitPopupScope popup(popupPosition(), txtGeneratingPreviews);
        fetchPackageTextures(previewCount_);
    } else {
        previewCount_ = loadStepCount(previewCount_, engine.textureFiles.size(), bAll);
        addSortedNames(entries_, takeFirstNames(engine.textureFiles, static_cast<std::size_t>(previewCount_)));
    }
    engine.fileMasks = inputFileMasks(false);
    // Whatever the preview folder holds is merged into the list as well.
    addSortedNames(entries_, namesByMasks(engine.previewTempFolder, engine.fileMasks, false));

    // The entry shown stays selected wherever the new names put it.
    const auto it = std::find(entries_.begin(), entries_.end(), shown);
    const int index = shown.empty() || it == entries_.end() ? -1 : static_cast<int>(it - entries_.begin());
    // The remembered row moves with the entry, so ListBox1Click still sees it as the one shown;
    // otherwise it stays unchanged.
    if (lastSelectedIndex_ >= 0 && index >= 0) lastSelectedIndex_ = index;
    showEntries(index);

    thumbInputFile_ = engine.previewTempFolder + selectedEntry();
    thumbTextureFile_ = engine.tempFolder + "texture.png";
    thumbPreviewFile_ = engine.tempFolder + "preview.png";
    orv::ConvertToBmp(thumbInputFile_, thumbTextureFile_);
    CreatePreview();
    if ((packages ? engine.packageFiles : engine.textureFiles).empty()) {
        btnLoadMore->setEnabled(false);
        btnLoadAll->setEnabled(false);
    }
    std::error_code ec;
    // Both working copies are removed afterwards, errors ignored.
    std::filesystem::remove(engine.tempFolder + "texture.png", ec);
    std::filesystem::remove(engine.tempFolder + "preview.png", ec);
}

void TfrmThumbnail::CreatePreview() {
    // Nothing to cut before a picture is shown (the size check boxes are set before it).
    if (thumbTextureFile_.empty() || shownPicture_.isNull()) return;
    // The shown picture is written back as the texture, so the crop is cut from exactly what the
    // dialog shows.
    shownPicture_.save(q(thumbTextureFile_), "PNG");
    const QRect shown = imgCrop->geometry();
    // The frame is clipped to the current aspect ratio and moved to the clipped geometry, so the
    // frame on screen matches the cut.
    const CropFrame frame =
        clipCropFrame({shown.x(), shown.y(), shown.width(), shown.height()}, engineState().cropAspectRatio);
    imgCrop->setGeometry(frame.left, frame.top, frame.width, frame.height);
    // ImageMagick: cut the frame, drop the page offset the crop leaves (+repage), then shrink to
    // fit within 100 x 100; file names have their blanks escaped.
    imConvert(escapeBlanks(thumbTextureFile_) + " -crop " + cropGeometry(frame) + " +repage -thumbnail 100x100 " +
                  escapeBlanks(thumbPreviewFile_),
              "CreatePreview", lastImageMagickError());
    // The preview label changes only when the file exists; the read-outs are updated either way.
    if (platform::isRegularFile(thumbPreviewFile_)) imgPreview->setPixmap(QPixmap(q(thumbPreviewFile_)));
    setLabels();
}

void TfrmThumbnail::setLabels() {
    const QRect frame = imgCrop->geometry();
    // E.g. a frame at 10,20 sized 200x150 reads "(10x20)" after the offset text and "(200x150)"
    // after the zoom text.
    lblOffset->setText(q(txtOffset) + QString(" (%1x%2)").arg(frame.x()).arg(frame.y()));
    lblZoom->setText(q(txtZoom) + QString(" (%1x%2)").arg(frame.width()).arg(frame.height()));
}

void TfrmThumbnail::ResizeCropTo(int cropWidth) {
    const QRect frame = imgCrop->geometry();
    // Keeps position and height; only the width changes before the preview is rebuilt.
    imgCrop->setFrame({frame.x(), frame.y(), cropWidth, frame.height()});
    CreatePreview();
}

void TfrmThumbnail::enableControls() {
    for (QWidget* control : std::initializer_list<QWidget*>{Panel2, Panel5, gbMatImgRes, btnOk})
        control->setEnabled(true);
}

void TfrmThumbnail::disableControls() {
    for (QWidget* control : std::initializer_list<QWidget*>{Panel2, Panel5, gbMatImgRes, btnOk})
        control->setEnabled(false);
    // Besides disabling, the picture, its kept copy and the preview are cleared, so CreatePreview
    // does nothing until a picture is shown again.
    imgmain->clear();
    shownPicture_ = QImage();
    imgPreview->clear();
}

// ---- Handlers ------------------------------------------------------------------------------

void TfrmThumbnail::ListBox1Click() {
    const int index = ListBox1->currentRow();
    // A repeat of the shown row, or no selection after the list is cleared, does nothing.
    if (index == lastSelectedIndex_ || index < 0) return;
    const EngineState& engine = engineState();
    const std::string folder = packageInput() ? engine.previewTempFolder : engine.inputFolder;
    // The crop frame is inactive while the new picture loads and is switched on again afterwards.
    if (imgCrop->isActive()) imgCrop->setActive(false);
    imgPreview->clear();
    thumbInputFile_ = folder + selectedEntry();
    std::string result;
    {
        // The wait popup closes at the end of this block, before the picture is shown.
        const TWaitPopupScope popup(popupPosition(), txtImageLoading);
        result = orv::ConvertToBmp(thumbInputFile_, thumbTextureFile_);
    }
    // An empty result keeps the previous picture, but the preview is still rebuilt.
    if (!result.empty()) showWorkingPicture(result);
    if (!imgCrop->isActive()) imgCrop->setActive(true);
    CreatePreview();
    lastSelectedIndex_ = index;
}

void TfrmThumbnail::btnLoadMoreClick() { LoadPreviews(false); }

void TfrmThumbnail::btnLoadAllClick() {
    // Loads everything only after confirmLoadAll agrees; it is given the package count.
    if (confirmLoadAll(packageInput(), engineState().packageFiles.size())) LoadPreviews(true);
}

void TfrmThumbnail::smallSizeChanged(bool& option, const QCheckBox* box) {
    // Any small-size change resets the ratio to 1 before the preview is rebuilt.
    engineState().cropAspectRatio = 1;
    option = box->isChecked();
    CreatePreview();
}

void TfrmThumbnail::cbPreviewOLDClick() { smallSizeChanged(engineState().materialImages.previewOld, cbPreviewOLD); }

void TfrmThumbnail::cbPreviewSMClick() { smallSizeChanged(engineState().materialImages.previewSM, cbPreviewSM); }

void TfrmThumbnail::cbPreviewLClick() {
    MaterialImageSettings& images = engineState().materialImages;
    images.previewL = cbPreviewL->isChecked();
    editPreviewX->setEnabled(images.previewL);
    editPreviewY->setEnabled(images.previewL);
    using EditTarget = std::pair<QLineEdit*, int*>;
    // Both edits are read; an empty one keeps its stored value, and one that isn't an integer ends
    // the handler before sizeChanged.
    for (const auto& [edit, target] : {EditTarget{editPreviewX, &images.previewResX}, EditTarget{editPreviewY, &images.previewResY}}) {
        if (edit->text().isEmpty()) continue;
        const std::optional<int> value = editInteger(edit->text().toStdString());
        if (!value) return;
        *target = *value;
    }
    sizeChanged();
}

void TfrmThumbnail::editPreviewKeyPress(QLineEdit* edit, int& target) {
    const std::optional<int> value = editInteger(edit->text().toStdString());
    // A text that isn't an integer is ignored on Enter; leaving the edit clamps it instead.
    if (!value) return;
    target = *value;
    sizeChanged();
}

void TfrmThumbnail::editPreviewExit(QLineEdit* edit, int& target) {
    // clampBigImageSide decides the value, any corrected text for the edit, and whether the
    // preview follows.
    const BigImageSide side = clampBigImageSide(edit->text().toStdString());
    target = side.value;
    if (side.newText) edit->setText(q(*side.newText));
    if (side.goOn) sizeChanged();
}

void TfrmThumbnail::sizeChanged() {
    // The preview is rebuilt only when the sizes give an aspect ratio.
    if (getAspectRatio()) CreatePreview();
}

bool TfrmThumbnail::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == editPreviewX || watched == editPreviewY)) {
        // Leaving the edit for another control; switching windows is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            MaterialImageSettings& images = engineState().materialImages;
            if (watched == editPreviewX)
                guarded([&] { editPreviewExit(editPreviewX, images.previewResX); });
            else
                guarded([&] { editPreviewExit(editPreviewY, images.previewResY); });
        }
    }
    // The base filter is still called, so the focus event goes on to the edit.
    return QDialog::eventFilter(watched, event);
}

void TfrmThumbnail::btnOkClick() {
    EngineState& engine = engineState();
    // At least one small size: with neither, SM is checked; not blocked, so its handler resets the
    // ratio to 1 and rebuilds the preview before the values are read.
    if (!cbPreviewOLD->isChecked() && !cbPreviewSM->isChecked()) cbPreviewSM->setChecked(true);
    MaterialImageSettings& images = engine.materialImages;
    images.previewOld = cbPreviewOLD->isChecked();
    images.previewSM = cbPreviewSM->isChecked();
    images.previewL = cbPreviewL->isChecked();
    // okBigImageSize turns both edit texts into the stored big size.
    const BigImageSize size = okBigImageSize(editPreviewX->text().toStdString(), editPreviewY->text().toStdString());
    images.previewResX = size.x;
    images.previewResY = size.y;
    // The crop frame's geometry, in picture pixels, becomes the stored crop.
    const QRect frame = imgCrop->geometry();
    images.cropX = frame.width();
    images.cropY = frame.height();
    images.cropOffsetX = frame.x();
    images.cropOffsetY = frame.y();
    // The main window's small preview, when given, gets the dialog's preview scaled to fit while
    // keeping its proportions.
    if (setup_.smallPreview && platform::isRegularFile(thumbPreviewFile_)) {
        const QPixmap picture(q(thumbPreviewFile_));
        setup_.smallPreview->setPixmap(
            picture.scaled(setup_.smallPreview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    const std::string entry = selectedEntry();
    // The selection is kept as a path in the input folder; no selection leaves the previous one.
    if (!entry.empty()) engine.selectedPreviewFile = engine.inputFolder + entry;
}

void TfrmThumbnail::done(int result) {
    // Every close comes here: OK through accept, Cancel and Escape through reject. OK with sizes
    // that give no aspect ratio shows the message and keeps the dialog open.
    if (result == QDialog::Accepted && !getAspectRatio()) {
        MessageBox(resolutionWrongText(editPreviewX->text().toStdString(), editPreviewY->text().toStdString()),
                   getApplicationTitle(), MB_OK);
        return;
    }
    if (result != QDialog::Accepted && storedOnShow_) {
        // Cancel changes no stored setting, whatever the size controls did meanwhile.
        EngineState& engine = engineState();
        engine.materialImages = storedOnShow_->materialImages;
        engine.cropAspectRatio = storedOnShow_->cropAspectRatio;
        // Restores the check boxes too, with signals blocked.
        showStoredSizes();
    }
    storedOnShow_.reset();
    // The edits are emptied until showStoredCropAndSize refills them, and controls disabled by
    // showNoFiles come back.
    editPreviewX->clear();
    editPreviewY->clear();
    enableControls();
    QDialog::done(result);
}

std::shared_ptr<TfrmThumbnail> makeThumbnailDialog(TfrmThumbnailSetup setup, QWidget* parent) {
    auto* dialog = new TfrmThumbnail(std::move(setup), parent);
    // The parent may delete the dialog first; the last owner deletes it only when it is still there.
    QPointer<TfrmThumbnail> alive(dialog);
    // A QPointer becomes null once Qt deletes the dialog with its parent, and deleting null does
    // nothing, so the shared pointer never deletes twice.
    return std::shared_ptr<TfrmThumbnail>(dialog, [alive](TfrmThumbnail*) { delete alive.data(); });
}

} // namespace orv
