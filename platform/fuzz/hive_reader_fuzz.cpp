// Hive files of arbitrary bytes: the reader either refuses them (ERegScriptError) or
// gives a tree that saves and reads back to the same file, within the registry's limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/reg_script.h"
#include "platform/registry/reg_tree.h"

namespace {

using namespace orv::platform;

void require(bool holds) {
    if (!holds) std::abort();
}

void requireWithinLimits(const RegKey& root) {
    struct Level {
        const RegKey* key;
        std::size_t depth;
    };
    std::vector<Level> pending{{&root, 0}};
    while (!pending.empty()) {
        const Level level = pending.back();
        pending.pop_back();
        require(level.depth <= kMaxKeyDepth);
        for (const RegValue& value : level.key->values()) require(registryNameLength(value.name) <= kMaxValueNameLength);
        for (const auto& entry : level.key->subkeys()) {
            require(registryNameLength(entry.second->name()) <= kMaxKeyNameLength);
            pending.push_back({entry.second.get(), level.depth + 1});
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string saved;
    try {
        const auto tree = parseHive(text, kRoot);
        requireWithinLimits(*tree);
        saved = formatHive(*tree, kRoot);
    } catch (const orv::ERegScriptError&) {
        return 0; // refused: an unreadable hive
    }
    // What was read saves to a file that reads back to the same hive.
    const auto again = parseHive(saved, kRoot);
    require(formatHive(*again, kRoot) == saved);
    return 0;
}
