#pragma once
// The material images of one material: square sections of its texture as small pictures
// of property values (50x50 with a 50x18 strip, 200x200 with a 200x72 strip) and an
// optional big tiled picture, written below <output folder>/mat/.
#include <string>
#include <vector>

namespace orv {

struct EngineState;

// What the window's material-image settings ask for; the caller fills it.
struct MaterialImageOptions {
    bool previewOld = false; // 50x50 and 50x18
    bool previewSM = false;  // 200x200 and 200x72
    bool previewL = false;   // the big picture
    int previewResX = 2000;  // size of the big picture
    int previewResY = 1500;
    int cropX = 100; // crop rectangle in the 512 working picture: width, height, left, top
    int cropY = 100;
    int cropOffsetX = 0;
    int cropOffsetY = 0;
};

// The settings as the shared state holds them.
MaterialImageOptions materialImageOptions(const EngineState& state);

// What the crop dialog takes over from the last run.
struct MaterialImagesResult {
    std::string thumbInputFile;   // file name of the last strip picture, empty when none was made
    std::string thumbTextureFile; // the template-scaled picture, empty when none was made
    std::vector<std::string> images; // the pictures made, relative to outFolder ("mat/m/wood.jpg")
    bool complete = false;           // every picture asked for was made, no command failed
};

// Makes the material images of folder/name below outFolder/mat/ (mat/, mat/l/, mat/m/,
// mat/s/), keeping intermediate pictures in `folder`. A folder that can't be created is
// logged and ends the run at once (no "  Done"). The template scale of templateState()
// applies to the small pictures when a template is used. With `shownOutFolder` set, the
// run log names the pictures below that folder instead (the pictures are made in a
// staging folder and put in place later).
MaterialImagesResult CreateMaterialImages(const std::string& folder, const std::string& outFolder,
                                          const std::string& name, const MaterialImageOptions& options,
                                          const std::string& shownOutFolder = {});

} // namespace orv
