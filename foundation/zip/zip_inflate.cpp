// Whole-entry inflation (see zip_inflate.h).
#include "foundation/zip/zip_inflate.h"

#include <libdeflate.h>

#include <new>

namespace orv {

ZipWholeInflater::ZipWholeInflater() : decompressor_(libdeflate_alloc_decompressor()) {
    if (!decompressor_) throw std::bad_alloc();
}

ZipWholeInflater::~ZipWholeInflater() { libdeflate_free_decompressor(decompressor_); }

ZipWholeInflater::Outcome ZipWholeInflater::inflate(const char* packed, std::size_t packedSize, std::uint64_t size,
                                                    std::uint32_t crc) {
    unpacked_.resize(static_cast<std::size_t>(size));
    std::size_t produced = 0;
    switch (libdeflate_deflate_decompress(decompressor_, packed, packedSize, unpacked_.data(), unpacked_.size(),
                                          &produced)) {
    case LIBDEFLATE_SUCCESS: break;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return Outcome::tooLong;
    default: return Outcome::badData;
    }
    if (produced != size) return Outcome::tooShort;
    if (libdeflate_crc32(0, unpacked_.data(), produced) != crc) return Outcome::crcMismatch;
    return Outcome::ok;
}

} // namespace orv
