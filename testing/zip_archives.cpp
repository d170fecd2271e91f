// Test support: archives made to measure (see zip_archives.h).
#include "testing/zip_archives.h"

#include "testing/temp_dir.h"

#include "foundation/zip/zip_listing.h"

#include <stdexcept>

#include <zip.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace orv::testing {

namespace {

// Appends value's low `bytes` bytes, least significant first, as ZIP stores numbers: put(out,
// 0x0102, 2) appends 0x02 then 0x01; higher bytes are dropped.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Declared sizes, when set, replace the real ones wherever these two are used.
std::uint64_t sizeOf(const CraftedEntry& entry) { return entry.declaredSize.value_or(entry.data.size); }
std::uint64_t packedSizeOf(const CraftedEntry& entry) {
    return entry.declaredPackedSize.value_or(entry.data.bytes.size());
}

} // namespace

void writeRawArchive(const fs::path& archive, const std::vector<RawEntry>& entries) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw std::runtime_error("cannot create " + archive.string());
    for (const RawEntry& entry : entries) {
        // With freep 0 libzip borrows the buffer, so each entry's data must live until zip_close
        // writes the archive; the const reference keeps it alive that long.
        zip_source_t* source = zip_source_buffer(za, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index = zip_file_add(za, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(za));
        const auto i = static_cast<zip_uint64_t>(index);
        // An explicit libzip method wins; otherwise deflate picks deflate or store.
        const std::int32_t method = entry.method >= 0 ? entry.method : entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE;
        if (zip_set_file_compression(za, i, method, 0) != 0 ||
            (entry.encryption != ZIP_EM_NONE &&
             zip_file_set_encryption(za, i, entry.encryption, entry.password.c_str()) != 0))
            throw std::runtime_error("cannot pack " + entry.name + ": " + zip_strerror(za));
        // The Unix mode sits in the upper 16 bits of the external attributes, as Unix-made
        // archives keep it.
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, entry.unixMode << 16);
    }
    // Nothing is written to disk before zip_close.
    if (zip_close(za) != 0) throw std::runtime_error(std::string("cannot write archive: ") + zip_strerror(za));
}

void damageBytes(const fs::path& file, const std::string& marker) {
    std::string bytes = readFile(file);
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos) throw std::runtime_error("marker not found in " + file.string());
    // Each byte is complemented in place, so the file keeps its length and only that stretch
    // changes.
    for (std::size_t i = 0; i < marker.size(); ++i) bytes[at + i] = static_cast<char>(~bytes[at + i]);
    writeFile(file, bytes);
}

// libzip compresses the data into a one-entry archive in a temporary folder; the entry is then
// read back still compressed (ZIP_FL_COMPRESSED) along with its method, CRC and size, so crafted
// archives can carry genuine packed data.
PackedData packData(const std::string& data, bool deflate) {
    TempDir dir;
    const fs::path archive = dir.path() / "pack.zip";
    writeRawArchive(archive, {{"d", data, 0100644, deflate}});
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    zip_stat_t st;
    zip_stat_index(za, 0, 0, &st);
    PackedData packed{std::string(st.comp_size, '\0'), static_cast<std::uint16_t>(st.comp_method), st.crc, st.size};
    zip_file_t* raw = zip_fopen_index(za, 0, ZIP_FL_COMPRESSED);
    const zip_int64_t got = raw ? zip_fread(raw, packed.bytes.data(), packed.bytes.size()) : -1;
    if (raw) zip_fclose(raw);
    zip_discard(za);
    // A short read, or an entry that couldn't be opened, gives an exception, never a partial
    // result.
    if (got != static_cast<zip_int64_t>(packed.bytes.size())) throw std::runtime_error("cannot read packed data");
    return packed;
}

namespace {

// The extra fields of a header: the Zip64 one when the entry uses it (the sizes, and in the
// directory also the offset), then the entry's own.
std::string extraFieldsOf(const CraftedEntry& entry, std::optional<std::uint64_t> offset) {
    std::string extra;
    if (entry.zip64) {
        put(extra, 0x0001, 2);
        // The field's data length: two 8-byte sizes make 16, plus 8 for the offset in the
        // directory, 24.
        put(extra, offset ? 24 : 16, 2);
        put(extra, sizeOf(entry), 8);
        put(extra, packedSizeOf(entry), 8);
        if (offset) put(extra, *offset, 8);
    }
    return extra + entry.extra;
}

} // namespace

std::string localHeader(const CraftedEntry& entry) {
    const std::string extra = extraFieldsOf(entry, std::nullopt);
    const std::uint64_t saturated = 0xFFFFFFFF;
    std::string out;
    put(out, 0x04034b50, 4);
    // Version needed: 45 when Zip64 is used, else 20.
    put(out, entry.zip64 ? 45 : 20, 2);
    put(out, entry.flags, 2);
    put(out, entry.data.method, 2);
    put(out, entry.dosTime, 4);
    put(out, entry.data.crc, 4);
    // With zip64 both sizes are saturated, so a reader must take them from the extra field;
    // without it, only an uncompressed size above 0xFFFFFFFE is saturated.
    put(out, entry.zip64 ? saturated : packedSizeOf(entry), 4);
    put(out, entry.zip64 || sizeOf(entry) > 0xFFFFFFFE ? saturated : sizeOf(entry), 4);
    put(out, entry.name.size(), 2);
    put(out, extra.size(), 2);
    return out + entry.name + extra;
}

std::string unicodePathField(const std::string& storedName, const std::string& utf8Name) {
    std::string field;
    put(field, 0x7075, 2);
    // Data length: a version byte and a 4-byte CRC-32 of the stored name, then the UTF-8 name; a
    // 3-byte utf8Name gives 8.
    put(field, 5 + utf8Name.size(), 2);
    put(field, 1, 1); // version
    put(field, crc32(0, reinterpret_cast<const Bytef*>(storedName.data()), static_cast<uInt>(storedName.size())), 4);
    return field + utf8Name;
}

std::string assembleArchive(const std::vector<CraftedEntry>& entries, const std::string& comment, ArchiveEnd layout) {
    std::string body;
    std::vector<std::uint64_t> offsets;
    for (const CraftedEntry& entry : entries) {
        // Such an entry adds no header or data; its directory record points at the given offset,
        // so records can share one local header.
        if (entry.recordOnlyAt) {
            offsets.push_back(*entry.recordOnlyAt);
            continue;
        }
        // Offsets count from the start of body, which is also the start of the archive.
        offsets.push_back(body.size());
        body += localHeader(entry) + entry.data.bytes;
    }
    std::string directory;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CraftedEntry& entry = entries[i];
        const std::string extra = extraFieldsOf(entry, offsets[i]);
        const std::uint64_t saturated = 0xFFFFFFFF;
        put(directory, 0x02014b50, 4);
        put(directory, entry.madeBy, 2);
        put(directory, entry.zip64 ? 45 : 20, 2);
        put(directory, entry.flags, 2);
        put(directory, entry.data.method, 2);
        put(directory, entry.dosTime, 4);
        put(directory, entry.data.crc, 4);
        put(directory, entry.zip64 ? saturated : packedSizeOf(entry), 4);
        put(directory, entry.zip64 ? saturated : sizeOf(entry), 4);
        put(directory, entry.name.size(), 2);
        put(directory, extra.size(), 2);
        put(directory, 0, 2); // comment
        put(directory, 0, 2); // disk
        put(directory, 0, 2); // internal attributes
        put(directory, entry.attributes.value_or(std::uint64_t{entry.unixMode} << 16), 4);
        // Without zip64, put keeps only the offset's low 4 bytes.
        put(directory, entry.zip64 ? saturated : offsets[i], 4);
        directory += entry.name + extra;
    }
    // More entries than the end record can count: Zip64 end record and locator before it.
    const bool zip64End = layout != ArchiveEnd::classic || entries.size() > 0xFFFF;
    const bool allSaturated = layout == ArchiveEnd::zip64Saturated;
    std::string end;
    if (zip64End) {
        // The Zip64 end record starts right after the directory; the locator written after it
        // points there.
        const std::uint64_t at = body.size() + directory.size();
        put(end, 0x06064b50, 4);
        // The record's size after its signature and this field: 44 bytes.
        put(end, 44, 8);
        put(end, 0x031E, 2);
        put(end, 45, 2);
        put(end, 0, 8); // disks
        put(end, entries.size(), 8);
        put(end, entries.size(), 8);
        put(end, directory.size(), 8);
        put(end, body.size(), 8);
        put(end, 0x07064b50, 4);
        put(end, 0, 4);
        put(end, at, 8);
        put(end, 1, 4);
    }
    // The end record's 2-byte counts hold at most 0xFFFF, so larger counts and the saturated
    // layout write 0xFFFF, leaving the real count to the Zip64 record.
    const std::uint64_t count = allSaturated || entries.size() > 0xFFFF ? 0xFFFF : entries.size();
    put(end, 0x06054b50, 4);
    put(end, allSaturated ? 0xFFFFFFFF : 0, 4); // disk numbers
    put(end, count, 2);
    put(end, count, 2);
    put(end, allSaturated ? 0xFFFFFFFF : directory.size(), 4);
    // The directory follows the body directly, so body.size() is its offset.
    put(end, allSaturated ? 0xFFFFFFFF : body.size(), 4);
    // Only the comment length's low 2 bytes are stored.
    put(end, comment.size(), 2);
    return body + directory + end + comment;
}

std::optional<std::vector<ZipEntry>> libzipListing(const std::string& archiveBytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The source borrows archiveBytes, which must outlive the zip handle; both end before this
    // returns.
    zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // A failed open leaves the source with the caller, so it is freed here.
        if (source) zip_source_free(source);
        return std::nullopt;
    }
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_uint8_t madeOn = 0;
        zip_uint32_t attributes = 0;
        if (zip_stat_index(zip, i, 0, &st) != 0) {
            zip_discard(zip);
            return std::nullopt;
        }
        // Attributes that can't be read go to zipEntryKind as zero, with zero for the made-on
        // system too.
        if (zip_file_get_external_attributes(zip, i, 0, &madeOn, &attributes) != 0) madeOn = 0, attributes = 0;
        const std::string name = (st.valid & ZIP_STAT_NAME) ? st.name : "";
        entries.push_back({i, name, st.size, st.comp_size, st.crc, st.mtime, zipEntryKind(madeOn, attributes, name)});
    }
    // zip_discard closes the handle without writing anything back.
    zip_discard(zip);
    return entries;
}

} // namespace orv::testing
