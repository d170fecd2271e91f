#pragma once
// The CRC-32 that ZIP entries carry, computed by libdeflate (faster than zlib's).
#include <cstddef>
#include <cstdint>

#include <libdeflate.h>

namespace orv {

// The CRC of data continued from crc (0 to start).
inline std::uint32_t zipCrc32(std::uint32_t crc, const char* data, std::size_t size) {
    return static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
}

} // namespace orv
