// Blocks handed to the host (see handed_out.h). Each block carries a link to the one
// handed out before it, and the newest is held by a plain pointer without destructor:
// while the library is loaded every block is reachable from it, and after an unload
// each block the host still holds keeps the older ones reachable.
#include "installer/engine/base/handed_out.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace orv::installer {

namespace {

struct alignas(std::max_align_t) BlockHeader {
    BlockHeader* older;
};

BlockHeader* newestBlock = nullptr;

} // namespace

void* handOutBlock(std::size_t size) {
    auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
    if (!header) throw std::bad_alloc();
    header->older = newestBlock;
    newestBlock = header;
    return header + 1;
}

const char* handOutText(std::string_view text) {
    char* copy = static_cast<char*>(handOutBlock(text.size() + 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    return copy;
}

} // namespace orv::installer
