#pragma once
// The packed data of one stored or deflated entry turned back into its bytes, checked
// against the declared size and CRC. Memory stays bounded whatever an entry's size: small
// deflated entries are inflated at once with libdeflate (about twice zlib's speed), larger
// ones streamed through zlib and stored ones copied, block by block.
#include "foundation/zip/zip_directory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct libdeflate_decompressor;
struct z_stream_s;

namespace orv {

// Where an entry's data lies in the archive and what it must turn into.
struct ZipPackedData {
    std::uint64_t offset = 0; // of the first packed byte
    std::uint64_t packedSize = 0;
    std::uint64_t size = 0; // declared, unpacked
    std::uint32_t crc = 0;
    bool deflated = false; // else stored
};

enum class ZipDataOutcome {
    ok,
    unreadable,  // the packed bytes can't be read from the archive
    badData,     // not a deflate stream, or one that doesn't end within the packed bytes
    tooLong,     // more data than the declared size
    tooShort,    // less data than the declared size
    crcMismatch,
    sinkRefused, // the sink didn't take a block
};

class ZipDataDecoder {
public:
    // Deflated entries up to this size, packed and unpacked, are inflated at once.
    static constexpr std::uint64_t kWholeLimit = std::uint64_t{4} << 20;
    // Blocks handed to the sink, and read from the archive when streaming.
    static constexpr std::size_t kBlockSize = 256 * 1024;

    // Receives the bytes in order; returns false when it can't take them.
    using Sink = std::function<bool(const char* data, std::size_t size)>;

    ZipDataDecoder();
    ~ZipDataDecoder();
    ZipDataDecoder(const ZipDataDecoder&) = delete;
    ZipDataDecoder& operator=(const ZipDataDecoder&) = delete;

    // Hands the entry's bytes to sink. A whole-inflated entry reaches the sink only once
    // it is known good; a streamed one may have given blocks before its fault shows.
    // Small entries are read through a block of the archive the decoder holds, so that
    // entries that lie one after another are read with one system call.
    ZipDataOutcome decode(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink);

private:
    ZipDataOutcome inflateWhole(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink);
    ZipDataOutcome inflateStream(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink);
    ZipDataOutcome copyStored(ZipByteSource& archive, const ZipPackedData& data, const Sink& sink);

    struct StreamDeleter {
        void operator()(z_stream_s* stream) const;
    };
    // Memory that only grows, its bytes not cleared: each entry overwrites what it uses.
    class Buffer {
    public:
        char* reserve(std::size_t size);

    private:
        std::unique_ptr<char[]> block_;
        std::size_t capacity_ = 0;
    };

    ZipReadWindow window_;
    libdeflate_decompressor* whole_;
    std::unique_ptr<z_stream_s, StreamDeleter> stream_; // made on first use
    Buffer packed_;
    Buffer unpacked_;
};

} // namespace orv
