#pragma once
// Position of one text in another, shared by the generator and the setup plug-in.
#include <string>

namespace orv {

// Zero-based byte position of the first exact (case-sensitive) occurrence of `sub` in
// `text`; -1 when absent or longer than the text. An empty `sub` is found at 0.
int FindSubString(const std::string& text, const std::string& sub);

} // namespace orv
