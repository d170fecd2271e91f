// The material-image dialog's stand-in until the dialog itself is wired in.
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/imaging/image_queries.h"
#include "generator/engine/imaging/working_picture.h"
#include "generator/ui/material_image_dialog.h"
#include "platform/core/files.h"

#include <filesystem>

namespace orv {

namespace {

// Shows only a message box for the dialog, keeps the three size flags in the engine state,
// prepares no preview list, and builds working pictures through makeWorkingPicture.
class TPlaceholderMaterialImageDialog : public IMaterialImageDialog {
public:
    explicit TPlaceholderMaterialImageDialog(QWidget* parent) : parent_(parent) {}

    // The box lives on the stack, and exec() blocks until it is closed. If the parent is gone,
    // parent_ is null and the box has no parent.
    void showModal() override {
        QMessageBox box(parent_);
        box.setObjectName("frmThumbnail");
        box.setTextFormat(Qt::PlainText);
        box.setWindowTitle(QString::fromStdString(txtPreviewDialogTitle));
        box.setText(QString::fromStdString(txtImagesResolution));
        box.exec();
    }

    void setSizeOptions(const PreviewSizeOptions& options) override {
        EngineState& state = engineState();
        state.previewOld = options.old;
        state.previewSM = options.sm;
        state.previewL = options.l;
    }

    void prepareInitialPreview(const std::vector<std::string>&) override {}

    // Old or SM sizes give a square crop (ratio 1). Otherwise the ratio is height over width:
    // 512x256 gives 0.5. A zero dimension returns false and leaves the ratio unchanged.
    bool getAspectRatio() override {
        EngineState& state = engineState();
        if (state.previewOld || state.previewSM) {
            state.cropAspectRatio = 1;
            return true;
        }
        if (state.previewResX == 0 || state.previewResY == 0) return false;
        state.cropAspectRatio = static_cast<double>(state.previewResY) / state.previewResX;
        return true;
    }

    std::string ConvertToBmp(const std::string& input, const std::string& out) override {
        std::error_code ec;
        // The error_code form keeps filesystem errors from throwing; an error counts as "not a
        // file", so the result is "".
        if (!std::filesystem::is_regular_file(platform::resolveCaseInsensitive(input), ec)) return {};
        const ImageSize size = imageSize(input);
        makeWorkingPicture(input, size.width, size.height, out,
                           {"ConvertToBmp - tile", "ConvertToBmp - strech", "ConvertToBmp - strech on X and tile on Y",
                            "ConvertToBmp - tile"});
        // Success is judged only by whether `out` exists as a regular file afterwards.
        return std::filesystem::is_regular_file(out, ec) ? out : std::string();
    }

private:
    // QPointer becomes null when the parent widget is destroyed.
    QPointer<QWidget> parent_;
};

} // namespace

// Returned as a shared_ptr so the window can keep it in thumbnailDialog_ or replace it through
// setMaterialImageDialog.
std::shared_ptr<IMaterialImageDialog> makePlaceholderMaterialImageDialog(QWidget* parent) {
    return std::make_shared<TPlaceholderMaterialImageDialog>(parent);
}

} // namespace orv
