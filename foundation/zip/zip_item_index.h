#pragma once
// An index of items the caller keeps elsewhere by number (folders, paths), found by a
// hash of their key: open addressing over the numbers, 4 bytes a slot, at most 70 % full.
// An index told how many items to expect holds them without growing, so that the peak of
// a large run is the index itself, not an old and a new one at once.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

class ZipItemIndex {
public:
    explicit ZipItemIndex(std::size_t expected = 0) : slots_(roomFor(expected), 0) {}

    // The first item at hash that matches(item) accepts; nullopt when none does.
    template <typename Matches>
    std::optional<std::uint32_t> find(std::size_t hash, const Matches& matches) const {
        for (std::size_t slot = hash % slots_.size();; slot = next(slot)) {
            if (slots_[slot] == 0) return std::nullopt;
            if (matches(slots_[slot] - 1)) return slots_[slot] - 1;
        }
    }

    // Adds item at hash; hashOf(item) tells the hash of each item already in when the
    // index has to grow.
    template <typename HashOf>
    void add(std::size_t hash, std::uint32_t item, const HashOf& hashOf) {
        if ((count_ + 1) * 10 > slots_.size() * 7) {
            std::vector<std::uint32_t> old(slots_.size() * 2, 0);
            slots_.swap(old);
            for (const std::uint32_t held : old)
                if (held != 0) place(hashOf(held - 1), held);
        }
        place(hash, item + 1);
        ++count_;
    }

private:
    static std::size_t roomFor(std::size_t expected) { return expected * 10 / 7 + 16; }
    std::size_t next(std::size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }
    void place(std::size_t hash, std::uint32_t held) {
        std::size_t slot = hash % slots_.size();
        while (slots_[slot] != 0) slot = next(slot);
        slots_[slot] = held;
    }

    std::vector<std::uint32_t> slots_; // item + 1; 0: empty
    std::size_t count_ = 0;
};

} // namespace orv
