#pragma once
// The archive's own record of its entries, read straight from its bytes: the end record
// (Zip64 included), every central directory record and the local header each one points
// to. The archive check needs what libzip keeps to itself: where each entry's data lies.
#include "platform/core/plain_file.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Random access to an archive's bytes.
class ZipByteSource {
public:
    virtual ~ZipByteSource() = default;
    virtual std::uint64_t size() = 0;
    // Exactly size bytes from offset; false when they can't all be read.
    virtual bool read(std::uint64_t offset, char* data, std::size_t size) = 0;
    // Up to size bytes from offset, fewer only at the end; -1 when they can't be read.
    virtual std::int64_t readSome(std::uint64_t offset, char* data, std::size_t size) = 0;
};

// Over a seekable stream; its read position is left where it was.
class ZipStreamBytes : public ZipByteSource {
public:
    explicit ZipStreamBytes(std::istream& stream) : stream_(stream) {}
    std::uint64_t size() override;
    bool read(std::uint64_t offset, char* data, std::size_t size) override;
    std::int64_t readSome(std::uint64_t offset, char* data, std::size_t size) override;

private:
    std::istream& stream_;
};

// Over a file of its own, read at offsets.
class ZipFileBytes : public ZipByteSource {
public:
    // Throws EFOpenError when the file can't be opened.
    explicit ZipFileBytes(const std::string& path) : file_(path) {}
    std::uint64_t size() override { return file_.size(); }
    bool read(std::uint64_t offset, char* data, std::size_t size) override { return file_.readAt(offset, data, size); }
    std::int64_t readSome(std::uint64_t offset, char* data, std::size_t size) override {
        return file_.readSomeAt(offset, data, size);
    }

private:
    platform::FileReader file_;
};

// Reads of another source through a block of it held here: neighbouring small reads (the
// local headers one after another, the data of a run of small entries) cost one system
// call a block, not one each. For one thread.
class ZipReadWindow : public ZipByteSource {
public:
    static constexpr std::size_t kBlock = 256 * 1024;

    // Reads source from now on; the block held goes when the source is another.
    void over(ZipByteSource& source);
    std::uint64_t size() override { return source_->size(); }
    bool read(std::uint64_t offset, char* data, std::size_t size) override;
    std::int64_t readSome(std::uint64_t offset, char* data, std::size_t size) override;

private:
    ZipByteSource* source_ = nullptr;
    std::unique_ptr<char[]> block_; // made on first use
    std::uint64_t start_ = 0;       // the block's offset in the source
    std::size_t held_ = 0;          // its bytes
};

struct ZipDirectoryRecord {
    std::string rawName; // the stored bytes, no encoding applied
    // The UTF-8 name of a Unicode path extra field made for rawName; empty where none
    // applies, so that a directory of long names holds each name once.
    std::string unicodeName;
    std::uint16_t versionMadeBy = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0; // of the last change, local time
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t dataOffset = 0; // first byte of the data, behind the local header

    bool encrypted() const { return (flags & 0x0001) != 0; }
    // The name the entry is written under.
    const std::string& name() const { return unicodeName.empty() ? rawName : unicodeName; }
};

struct ZipDirectory {
    std::uint64_t archiveSize = 0;
    std::uint64_t directoryOffset = 0; // where the central directory starts
    std::uint64_t entryCount = 0;      // as the end record declares it
    // Whether libzip, looking for end records where it does, finds this one and no other
    // signature of one: with more, it picks among them by rules of its own.
    bool libzipFindsThisEndAlone = false;
    // Every entry in directory order; left empty when entryCount is above the limit the
    // reader was given, so a huge directory costs nothing more.
    std::vector<ZipDirectoryRecord> records;
};

// Throws EZipError (refused) naming what is wrong when the directory can't be read as
// one consistent whole: no end record or more than one that could be meant, records
// outside the file or not where the end record says, records that don't fill the size it
// declares, extra fields that don't fill their record's extra area, a name or comment
// flagged UTF-8 that isn't, a local header missing or telling its entry otherwise than
// the directory. (What libzip refuses when it opens an archive is refused here too.)
ZipDirectory readZipDirectory(ZipByteSource& bytes, std::uint64_t maxEntries);

// Whether libzip takes this stored text for UTF-8 (plain ASCII included): printable ASCII,
// tab, line breaks and well-formed UTF-8 sequences. Any other byte makes it take the text
// for code page 437.
bool libzipTakesForUtf8(std::string_view text);

// The bytes standing before an archive whose offsets don't count them (a self-extracting
// program or padding put in front of it): its directory lies that far behind where the
// end record places it. 0 when that isn't so.
std::uint64_t bytesBeforeArchive(ZipByteSource& bytes);

} // namespace orv
