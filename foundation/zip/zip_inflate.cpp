// Decoding an entry's packed data (see zip_inflate.h).
#include "foundation/zip/zip_inflate.h"

#include "foundation/zip/zip_crc.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <new>

namespace orv {

namespace {

// Hands bytes to the sink in blocks, so progress is told as it goes.
bool giveInBlocks(const char* data, std::uint64_t size, const ZipDataDecoder::Sink& sink) {
    // Cuts size into pieces of kBlockSize, the last one holding the rest, and stops at the first
    // piece the sink refuses. With size 2.5 blocks the sink gets one block, one block, then half a
    // block. An empty buffer makes no call and gives true.
    for (std::uint64_t at = 0; at < size; at += ZipDataDecoder::kBlockSize) {
        const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(ZipDataDecoder::kBlockSize, size - at));
        if (!sink(data + at, block)) return false;
    }
    return true;
}

} // namespace

// The zlib state is ended before the struct is deleted, so the memory inflate allocated goes with
// it.
void ZipDataDecoder::StreamDeleter::operator()(z_stream_s* stream) const {
    inflateEnd(stream);
    delete stream;
}

// The buffer only grows. A request that fits the current capacity reuses the block as it is, with
// whatever an earlier decode left in it.
char* ZipDataDecoder::Buffer::reserve(std::size_t size) {
    if (size > capacity_ || !block_) {
        block_.reset(); // the old block goes first: the peak stays one block
        // A request for zero still allocates one byte, so callers always get a usable pointer.
        capacity_ = std::max<std::size_t>(size, 1);
        block_.reset(new char[capacity_]);
    }
    return block_.get();
}

// One libdeflate decompressor serves every inflateWhole call of this decoder. Failing to allocate
// it throws.
ZipDataDecoder::ZipDataDecoder() : whole_(libdeflate_alloc_decompressor()) {
    if (!whole_) throw std::bad_alloc();
}

ZipDataDecoder::~ZipDataDecoder() { libdeflate_free_decompressor(whole_); }

// All three paths read through window_, which is set over archive for this call.
ZipDataOutcome ZipDataDecoder::decode(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink) {
    window_.over(archive);
    if (!data.deflated) return copyStored(window_, data, sink);
    // Both sizes must be within kWholeLimit to inflate in one call in memory. Anything larger
    // streams through zlib one block at a time.
    if (data.size <= kWholeLimit && data.packedSize <= kWholeLimit) return inflateWhole(window_, data, sink);
    return inflateStream(window_, data, sink);
}

ZipDataOutcome ZipDataDecoder::inflateWhole(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink) {
    // Only entries with both sizes at most kWholeLimit come here, which decode checks.
    const auto packedSize = static_cast<std::size_t>(data.packedSize);
    const auto size = static_cast<std::size_t>(data.size);
    char* packed = packed_.reserve(packedSize);
    if (!archive.read(data.offset, packed, packedSize)) return ZipDataOutcome::unreadable;
    char* unpacked = unpacked_.reserve(size);
    std::size_t produced = 0;
    // The output buffer is exactly data.size bytes. A stream needing more gives
    // INSUFFICIENT_SPACE, which is read as tooLong. Because &produced is passed, a shorter stream
    // still succeeds and is caught below as tooShort.
    switch (libdeflate_deflate_decompress(whole_, packed, packedSize, unpacked, size, &produced)) {
    case LIBDEFLATE_SUCCESS: break;
    case LIBDEFLATE_INSUFFICIENT_SPACE: return ZipDataOutcome::tooLong;
    default: return ZipDataOutcome::badData;
    }
    if (produced != data.size) return ZipDataOutcome::tooShort;
    // The CRC is checked before any byte reaches the sink, so a bad entry delivers nothing.
    if (zipCrc32(0, unpacked, produced) != data.crc) return ZipDataOutcome::crcMismatch;
    return giveInBlocks(unpacked, produced, sink) ? ZipDataOutcome::ok : ZipDataOutcome::sinkRefused;
}

ZipDataOutcome ZipDataDecoder::inflateStream(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink) {
    // The zlib stream is made on first use and reset for each later entry. A failed reset counts
    // as badData.
    if (!stream_) {
        auto stream = std::make_unique<z_stream_s>();
        if (inflateInit2(stream.get(), -MAX_WBITS) != Z_OK) throw std::bad_alloc(); // raw deflate, as ZIP stores it
        stream_.reset(stream.release());
    } else if (inflateReset(stream_.get()) != Z_OK) {
        return ZipDataOutcome::badData;
    }
    z_stream& z = *stream_;
    char* packed = packed_.reserve(kBlockSize);
    char* unpacked = unpacked_.reserve(kBlockSize);
    std::uint64_t offset = data.offset, packedLeft = data.packedSize, produced = 0;
    std::uint32_t crc = 0;
    z.avail_in = 0;
    for (int status = Z_OK; status != Z_STREAM_END;) {
        // Input is refilled only after zlib has used all of it.
        if (z.avail_in == 0) {
            // The input ran out before the stream ended. Output short of data.size means tooShort.
            // Full output without an end means the data is malformed.
            if (packedLeft == 0) return produced < data.size ? ZipDataOutcome::tooShort : ZipDataOutcome::badData;
            const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, packedLeft));
            if (!archive.read(offset, packed, block)) return ZipDataOutcome::unreadable;
            offset += block;
            packedLeft -= block;
            z.next_in = reinterpret_cast<Bytef*>(packed);
            z.avail_in = static_cast<uInt>(block);
        }
        z.next_out = reinterpret_cast<Bytef*>(unpacked);
        z.avail_out = static_cast<uInt>(kBlockSize);
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return ZipDataOutcome::badData;
        const std::size_t block = kBlockSize - z.avail_out;
        // This is checked before counting. For example, with data.size 100, produced 90 and a
        // 20-byte block, 20 > 10 gives tooLong.
        if (block > data.size - produced) return ZipDataOutcome::tooLong;
        produced += block;
        crc = zipCrc32(crc, unpacked, block);
        // Bytes reach the sink before the CRC is known, so a crcMismatch can follow data already
        // delivered.
        if (block > 0 && !sink(unpacked, block)) return ZipDataOutcome::sinkRefused;
    }
    if (produced != data.size) return ZipDataOutcome::tooShort;
    return crc == data.crc ? ZipDataOutcome::ok : ZipDataOutcome::crcMismatch;
}

ZipDataOutcome ZipDataDecoder::copyStored(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink) {
    // A stored entry must have equal packed and unpacked sizes, and this is checked before
    // anything is read.
    if (data.packedSize > data.size) return ZipDataOutcome::tooLong;
    if (data.packedSize < data.size) return ZipDataOutcome::tooShort;
    // An empty entry reserves one byte and skips the loop. Its crc of 0 is then compared with
    // data.crc.
    char* packed = packed_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, data.size)));
    std::uint32_t crc = 0;
    for (std::uint64_t at = 0; at < data.size;) {
        const auto block = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, data.size - at));
        if (!archive.read(data.offset + at, packed, block)) return ZipDataOutcome::unreadable;
        crc = zipCrc32(crc, packed, block);
        if (!sink(packed, block)) return ZipDataOutcome::sinkRefused;
        at += block;
    }
    return crc == data.crc ? ZipDataOutcome::ok : ZipDataOutcome::crcMismatch;
}

} // namespace orv
