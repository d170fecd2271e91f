#pragma once
// TfrmThumbnail: the material-image dialog. It lists the input's textures (package input:
// the packages' textures, fetched in steps of 10), shows one as a 512x512 working picture
// with the crop frame over it and a 100x100 preview of the section, and lets the user pick
// the material-image sizes and the big-image size. OK stores the crop rectangle and the
// picture chosen; the size options are stored as they change, and Cancel puts back what
// was stored when the dialog was shown.
//
// Every control's objectName is its name in the program's texts. A check box changed from
// code runs its handler when its state changes; setting the list's selection from code runs
// none.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "generator/engine/base/material_image_settings.h"
#include "generator/ui/crop_frame.h"
#include "generator/ui/material_image_dialog.h"
#include "generator/ui/thumbnail_steps.h"

namespace orv {

// What the dialog needs of the main window.
struct TfrmThumbnailSetup {
    std::function<bool()> packageInput; // the input kind "materials" is chosen (rbInputTesk)
    QLabel* smallPreview = nullptr;     // gets the crop preview on OK (imgPreviewSmall1)
};

class TfrmThumbnail : public QDialog, public IMaterialImageDialog {
    Q_OBJECT
public:
    // Builds the dialog and sets its captions from the interface texts (FormCreate).
    TfrmThumbnail(TfrmThumbnailSetup setup, QWidget* parent);

    // The main window's side (IMaterialImageDialog).
    void showModal() override;
    void setSizeOptions(const PreviewSizeOptions& options) override;
    void prepareInitialPreview(const std::vector<std::string>& files) override;
    bool getAspectRatio() override;
    std::string ConvertToBmp(const std::string& input, const std::string& out) override;

    // Builds the file list and shows the first picture; showModal runs it before the
    // dialog appears.
    void FormShow();
    // Adds the next load step's files (or all) to the list.
    void LoadPreviews(bool bAll);
    // Saves the shown picture, fits the frame to the aspect ratio and cuts the preview.
    void CreatePreview();
    void setLabels();
    void ResizeCropTo(int cropWidth);
    void enableControls();
    void disableControls();

    // The list's entries, in the order shown.
    const std::vector<std::string>& entries() const { return entries_; }
    int previewCount() const { return previewCount_; }

    // Controls.
    QWidget* Panel2;      // the working picture with its ruler
    QWidget* Panel1;      // the 512x512 area
    QLabel* imgmain;
    TCropFrame* imgCrop;
    QWidget* Panel5;      // the file list and its load buttons
    QListWidget* ListBox1;
    QPushButton* btnLoadMore;
    QPushButton* btnLoadAll;
    QGroupBox* gbMatImgRes;
    QCheckBox* cbPreviewOLD;
    QCheckBox* cbPreviewSM;
    QCheckBox* cbPreviewL;
    QLineEdit* editPreviewX;
    QLineEdit* editPreviewY;
    QLabel* lblOffset;
    QLabel* lblZoom;
    QLabel* imgPreview;
    QPushButton* btnOk;
    QPushButton* btnCancel;

protected:
    // Closing: OK is refused while the sizes give no ratio (FormCloseQuery); a close
    // empties the size edits and enables the controls again (FormClose).
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void connectHandlers();
    void FormCreate();

    void ListBox1Click();
    void btnLoadMoreClick();
    void btnLoadAllClick();
    void cbPreviewOLDClick();
    void cbPreviewSMClick();
    void cbPreviewLClick();
    void editPreviewKeyPress(QLineEdit* edit, int& target);
    void editPreviewExit(QLineEdit* edit, int& target);
    void btnOkClick();

    // The part of the size handlers after the edits are read: a new ratio redraws the preview.
    void sizeChanged();
    // A small size option changed (cbPreviewOLDClick, cbPreviewSMClick).
    void smallSizeChanged(bool& option, const QCheckBox* box);
    // The list's content from entries_, the current entry kept when it is still there.
    void showEntries(int selectIndex);
    // No file to show: empty list, controls off.
    void showNoFiles();
    // The working picture on screen and the frame's colour from it.
    void showWorkingPicture(const std::string& file);
    // Package input chosen in the main window.
    bool packageInput() const;
    // The selected entry's name, "" when none.
    std::string selectedEntry() const;
    // Where wait popups appear: 20 right of and 80 below the dialog's corner.
    QPoint popupPosition() const;
    // The size check boxes and edits' enabled state from the stored options, no handler run.
    void showStoredSizes();
    // The crop frame and the big size's edits from the stored settings.
    void showStoredCropAndSize();
    // Runs a handler; an error it raises is shown, never let into the event loop. False
    // when it raised one.
    bool guarded(const std::function<void()>& handler);

    TfrmThumbnailSetup setup_;
    std::vector<std::string> entries_;
    QImage shownPicture_; // the picture imgmain shows (saved for each preview cut)
    int previewCount_ = kLoadStepSize;
    std::string thumbInputFile_;
    std::string thumbTextureFile_;
    std::string thumbPreviewFile_;
    QColor cropFrameColor_ = Qt::black;
    int lastSelectedIndex_ = -1;
    // The material-image settings as stored when the dialog was shown; Cancel restores them.
    struct StoredSizes {
        MaterialImageSettings materialImages;
        double cropAspectRatio;
    };
    std::optional<StoredSizes> storedOnShow_;
};

// The dialog for the main window (created after it, so its texts are in the chosen language).
std::shared_ptr<TfrmThumbnail> makeThumbnailDialog(TfrmThumbnailSetup setup, QWidget* parent);

} // namespace orv
