#pragma once
// What the main window needs of the material-image dialog: showing it, its size check
// boxes, and the working picture and aspect ratio of the initial preview. `TfrmThumbnail`
// implements it.
#include <string>
#include <vector>

#include "generator/engine/batch/preview_info.h"

namespace orv {

class IMaterialImageDialog {
public:
    virtual ~IMaterialImageDialog() = default;
    // btnThmbClick: shows the dialog modally.
    virtual void showModal() = 0;
    // The preview settings file's size options put on the dialog's check boxes (whose
    // handlers set previewOld, previewSM and previewL).
    virtual void setSizeOptions(const PreviewSizeOptions& options) = 0;
    // The initial preview's pictures listed (sorted, the first selected), and the stored
    // crop frame and big-image size put on the dialog.
    virtual void prepareInitialPreview(const std::vector<std::string>& files) = 0;
    // Sets cropAspectRatio from the size options; false when the big size is unusable.
    virtual bool getAspectRatio() = 0;
    // Makes the 512-pixel working picture `out` from `input`; `out`, or "" when none was made.
    virtual std::string ConvertToBmp(const std::string& input, const std::string& out) = 0;
};

} // namespace orv
