#pragma once
// The sphere preview of a material: its texture wrapped on a shaded sphere over a light
// grey square, a 100x100 JPEG "preview.jpeg" for the material package.
#include <string>

namespace orv {

// Makes folder + "preview.jpeg" from the texture folder + name, with its intermediate
// pictures in `folder`. Answers whether the last step succeeded; a failed step is logged
// and the next steps go on with what exists.
bool CreateThumbnail(const std::string& folder, const std::string& name);

} // namespace orv
