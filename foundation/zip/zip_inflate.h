#pragma once
// Whole-entry inflation with libdeflate (about twice as fast as zlib's streaming inflate)
// for entries small enough to hold at once; larger entries are streamed by libzip, so
// memory stays bounded whatever an entry's size.
#include <cstddef>
#include <cstdint>
#include <vector>

struct libdeflate_decompressor;

namespace orv {

class ZipWholeInflater {
public:
    // Entries up to this size, packed and unpacked, are inflated at once.
    static constexpr std::uint64_t kLimit = std::uint64_t{4} << 20;

    ZipWholeInflater();
    ~ZipWholeInflater();
    ZipWholeInflater(const ZipWholeInflater&) = delete;
    ZipWholeInflater& operator=(const ZipWholeInflater&) = delete;

    enum class Outcome { ok, badData, tooLong, tooShort, crcMismatch };
    // Inflates raw deflate data into exactly `size` bytes (size <= kLimit) and checks their CRC.
    Outcome inflate(const char* packed, std::size_t packedSize, std::uint64_t size, std::uint32_t crc);
    // The bytes of the last inflate that succeeded.
    const char* data() const { return unpacked_.data(); }

private:
    libdeflate_decompressor* decompressor_;
    std::vector<char> unpacked_;
};

} // namespace orv
