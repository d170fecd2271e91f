#pragma once
// The masks the copy and the delete accept.
#include <string_view>

namespace orv::setup {

// A mask that can only name entries of its own folder: not empty, no '/' or '\', no
// "..". Windows would read any other as a path, out of the folder; here it matches nothing.
bool isPlainMask(std::string_view mask);

} // namespace orv::setup
