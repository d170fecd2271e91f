// Blocks handed to the host (see handed_out.h).
#include "installer/engine/handed_out.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace orv::installer {

namespace {
std::vector<void*>& handedOut() {
    static std::vector<void*> blocks;
    return blocks;
}
} // namespace

void* handOutBlock(std::size_t size) {
    std::vector<void*>& blocks = handedOut();
    blocks.reserve(blocks.size() + 1); // so the push below can't fail after the allocation
    void* block = std::calloc(1, size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    blocks.push_back(block);
    return block;
}

const char* handOutText(std::string_view text) {
    char* copy = static_cast<char*>(handOutBlock(text.size() + 1));
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    return copy;
}

} // namespace orv::installer
