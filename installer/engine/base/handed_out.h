#pragma once
// Texts and records the library hands to the host. The host may keep them for as long
// as the library is loaded and frees none of them, so they are never freed here
// either; each stays in a list of this module, reachable for leak checkers.
#include <cstddef>
#include <string_view>

namespace orv::installer {

// A new zero-terminated copy of text.
const char* handOutText(std::string_view text);

// A new zero-filled block; throws std::bad_alloc when there is no memory.
void* handOutBlock(std::size_t size);

// A new zero-filled record.
template <class Record>
Record* handOutRecord() {
    return static_cast<Record*>(handOutBlock(sizeof(Record)));
}

} // namespace orv::installer
