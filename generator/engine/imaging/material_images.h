#pragma once
// The material images of one material: square sections of its texture as small pictures
// of property values (50x50 with a 50x18 strip, 200x200 with a 200x72 strip) and an
// optional big tiled picture, written below <output folder>/mat/.
#include <string>
#include <vector>

#include "generator/engine/base/material_image_settings.h"

namespace orv {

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
                                          const std::string& name, const MaterialImageSettings& options,
                                          const std::string& shownOutFolder = {});

} // namespace orv
