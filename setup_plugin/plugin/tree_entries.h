#pragma once
// What the copy and the delete walk over: the entries a mask may name, and folders told
// from links to folders (listFolder counts a link as what it points to).
#include <string>
#include <string_view>

namespace orv::setup {

// A mask that can only name entries of its own folder: not empty, no '/' or '\', no
// "..". Windows would read any other as a path, out of the folder; here it matches nothing.
bool isPlainMask(std::string_view mask);

// A folder itself, not a link to one.
bool isRealFolder(const std::string& path);

} // namespace orv::setup
