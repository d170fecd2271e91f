#pragma once
// The material-image settings: which sizes are made, the big picture's size and the crop
// rectangle. One set of values that the settings store, the shared state, the crop dialog
// and the image step all copy whole, so they start from the same defaults.

namespace orv {

struct MaterialImageSettings {
    bool previewOld = true;  // 50x50 and 50x18
    bool previewSM = true;   // 200x200 and 200x72
    bool previewL = false;   // the big picture
    int previewResX = 2000;  // size of the big picture
    int previewResY = 1500;
    int cropX = 100; // crop rectangle in the 512x512 working picture: width, height, left, top
    int cropY = 100;
    int cropOffsetX = 0;
    int cropOffsetY = 0;

    bool operator==(const MaterialImageSettings&) const = default;
};

} // namespace orv
