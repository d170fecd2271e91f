// The index of a run's folders and of the paths the check has seen: every item stays
// findable by its key, also once the index outgrew the room it was given, and items of
// one hash are told apart by their keys.
#include "foundation/zip/zip_item_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orv {
namespace {

TEST(ZipItemIndex, EveryItemIsFoundByItsKeyAlsoAfterTheIndexGrew) {
    for (const std::size_t expected : {std::size_t{0}, std::size_t{5000}}) {
        SCOPED_TRACE(expected);
        std::vector<std::string> keys;
        ZipItemIndex index(expected);
        // Few hashes for many keys: items that share a hash are told apart by their keys.
        const auto hashOf = [&](std::uint32_t item) { return std::hash<std::string>()(keys[item]) % 1000; };
        for (std::uint32_t item = 0; item < 5000; ++item) {
            keys.push_back("k" + std::to_string(item));
            index.add(hashOf(item), item, hashOf);
        }
        for (std::uint32_t item = 0; item < keys.size(); ++item) {
            const auto found = index.find(hashOf(item), [&](std::uint32_t held) { return keys[held] == keys[item]; });
            ASSERT_EQ(found, item);
        }
        EXPECT_FALSE(index.find(std::hash<std::string>()("absent") % 1000,
                                [&](std::uint32_t held) { return keys[held] == "absent"; }));
    }
}

} // namespace
} // namespace orv
