// Test support: damaged central directories (see zip_damaged_directories.h).
#include "testing/zip_damaged_directories.h"

#include "testing/zip_archives.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

#include <zlib.h>

namespace orv::testing {

namespace {

// Bit 11 of the general-purpose flags: the name is declared to be UTF-8.
constexpr std::uint16_t kUtf8Flag = 0x0800;
const std::string kEndSignature("PK\x05\x06", 4);

// Appends value little-endian, low byte first. For example, put(out, 0x0102, 2) appends 0x02 and
// then 0x01.
void put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string field(std::uint64_t value, int bytes) {
    std::string out;
    put(out, value, bytes);
    return out;
}

// Overwrites bytes in place, so the archive keeps its length and every later offset stays valid.
void setField(std::string& archive, std::size_t at, std::uint64_t value, int bytes) {
    archive.replace(at, static_cast<std::size_t>(bytes), field(value, bytes));
}

std::uint64_t fieldAt(const std::string& archive, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    // Reads from the highest byte down, shifting each one in, so the little-endian field comes
    // back as a number.
    for (int i = bytes; i-- > 0;) value = value << 8 | static_cast<unsigned char>(archive[at + static_cast<std::size_t>(i)]);
    return value;
}

// The end record of an archive assembled without a comment.
std::size_t endOf(const std::string& archive) {
    // rfind takes the last signature. This is correct only while no later bytes, such as a
    // comment, contain one.
    const std::size_t at = archive.rfind(kEndSignature);
    if (at == std::string::npos) throw std::runtime_error("no end record");
    return at;
}

// An extra field of its own id holding data.
std::string extraField(std::uint16_t id, const std::string& data, std::uint64_t declaredLength) {
    // The declared length is written apart from data's size, so a field can claim more or fewer
    // bytes than it holds.
    return field(id, 2) + field(declaredLength, 2) + data;
}
std::string extraField(const std::string& data) { return extraField(0xCAFE, data, data.size()); }

CraftedEntry entry(const std::string& name) {
    CraftedEntry e;
    e.name = name;
    // Every entry is stored, not deflated, and holds "data of " plus its name.
    e.data = packData("data of " + name, false);
    e.dosTime = 0x58D2'4A00; // 2024-06-18 09:16:00
    return e;
}

// The undamaged base that every damaged archive changes in one way.
std::vector<CraftedEntry> sound() { return {entry("abc/a.geo"), entry("abc/b.geo"), entry("abc/c.geo")}; }

// The sound entries, the middle one changed.
std::string withMiddle(const std::function<void(CraftedEntry&)>& change, const std::string& comment = {},
                       ArchiveEnd end = ArchiveEnd::classic) {
    std::vector<CraftedEntry> entries = sound();
    change(entries[1]);
    return assembleArchive(entries, comment, end);
}

// The sound archive with its end record changed.
std::string withEnd(const std::function<void(std::string& archive, std::size_t end)>& change,
                    ArchiveEnd layout = ArchiveEnd::classic) {
    std::string archive = assembleArchive(sound(), {}, layout);
    change(archive, endOf(archive));
    return archive;
}

// The sound archive with bytes put between its directory's records and its end record,
// counted in the directory's size.
std::string withBytesAfterRecords(const std::string& bytes) {
    return withEnd([&](std::string& archive, std::size_t end) {
        // Offset 12 of the end record is the directory size. The size grows by bytes.size() before
        // the bytes go in at the end record, so the directory's start offset is untouched. For
        // example, 10 zero bytes raise the size by 10.
        setField(archive, end + 12, fieldAt(archive, end + 12, 4) + bytes.size(), 4);
        archive.insert(end, bytes);
    });
}

std::uint32_t crcOf(const std::string& bytes) {
    // zlib's crc32 starting from 0, the CRC a ZIP header carries for these bytes.
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string unicodePath(std::uint8_t version, std::uint32_t crc, const std::string& name) {
    // An Info-ZIP Unicode Path field: one version byte, the CRC of the header's name and the new
    // name. Its length 5 + name.size() matches the data.
    return extraField(0x7075, field(version, 1) + field(crc, 4) + name, 5 + name.size());
}

} // namespace

std::vector<DamagedDirectory> makeDamagedDirectories() {
    const std::string cp437Name = "abc/caf\x82.geo";
    const std::string utf8Name = "abc/caf\xC3\xA9.geo";
    const CraftedEntry first = entry("abc/a.geo");
    // The middle entry's local header begins right after the first entry's header and data, when
    // entries are laid from offset 0.
    const std::uint64_t middleOffset = localHeader(first).size() + first.data.bytes.size();
    return {
        {"sound", assembleArchive(sound()), true},
        {"count_too_low", withEnd([](std::string& a, std::size_t end) {
             // Offsets 8 and 10 hold the entry counts on this disk and in all. Both say 2 while
             // three records follow.
             setField(a, end + 8, 2, 2);
             setField(a, end + 10, 2, 2);
         }), false},
        {"count_too_high", withEnd([](std::string& a, std::size_t end) {
             setField(a, end + 8, 4, 2);
             setField(a, end + 10, 4, 2);
         }), false},
        {"records_short_of_the_size", withBytesAfterRecords(std::string(10, '\0')), false},
        {"a_record_size_of_junk_after_the_records", withBytesAfterRecords(std::string(60, 'j')), false},
        {"records_past_the_size", withEnd([](std::string& a, std::size_t end) {
             // The directory size is cut by 10, so the last record runs 10 bytes past what the end
             // record covers.
             setField(a, end + 12, fieldAt(a, end + 12, 4) - 10, 4);
         }), false},
        {"extra_field_longer_than_its_area",
         withMiddle([](CraftedEntry& e) { e.extra = extraField(0xCAFE, "12345", 20); }), false},
        {"extra_field_header_cut", withMiddle([](CraftedEntry& e) { e.extra = extraField("12345") + "\xFE\xCA"; }),
         false},
        {"extra_area_with_bytes_left_over",
         withMiddle([](CraftedEntry& e) { e.extra = extraField("12345") + std::string("\x01\0\0", 3); }), false},
        {"extra_area_padded_with_three_zero_bytes",
         withMiddle([](CraftedEntry& e) { e.extra = extraField("12345") + std::string(3, '\0'); }), true},
        {"extra_area_ending_in_an_empty_field",
         withMiddle([](CraftedEntry& e) { e.extra = extraField("12345") + std::string(4, '\0'); }), true},
        {"zip64_field_with_bytes_left_over", withMiddle([](CraftedEntry& e) {
             // The field holds the real size followed by eight bytes of filler where the twin
             // below carries the packed size.
             e.extra = extraField(0x0001, field(e.data.size, 8) + std::string(8, '\x11'), 16);
             e.declaredSize = 0xFFFFFFFF;
         }), false},
        {"zip64_field_of_all_three_values_agreeing", withMiddle([&](CraftedEntry& e) {
             e.extra = extraField(0x0001, field(e.data.size, 8) + field(e.data.bytes.size(), 8) + field(middleOffset, 8),
                                  24);
             e.declaredSize = 0xFFFFFFFF;
         }), true},
        {"zip64_field_of_all_three_values_disagreeing", withMiddle([&](CraftedEntry& e) {
             // The packed size is one byte more than the entry really has.
             e.extra = extraField(0x0001, field(e.data.size, 8) + field(e.data.bytes.size() + 1, 8) +
                                              field(middleOffset, 8), 24);
             e.declaredSize = 0xFFFFFFFF;
         }), false},
        {"comment_past_the_end", withEnd([](std::string& a, std::size_t end) { setField(a, end + 20, 5, 2); }),
         false},
        {"second_end_record_in_the_comment", [] {
             std::string archive = assembleArchive(sound());
             const std::string end = archive.substr(endOf(archive));
             // The comment length becomes 22 before the copy is appended, while the copy itself
             // still declares no comment.
             setField(archive, endOf(archive) + 20, end.size(), 2);
             return archive + end;
         }(), true},
        {"end_record_before_where_libzip_looks", assembleArchive(sound()) + std::string(65555, 'x'), false},
        {"zip64_locator_on_another_disk",
         withEnd([](std::string& a, std::size_t end) { setField(a, end - 20 + 4, 1, 4); }, ArchiveEnd::zip64), false},
        {"utf8_flag_on_a_name_that_is_not_utf8", withMiddle([&](CraftedEntry& e) {
             e.name = cp437Name;
             e.flags = kUtf8Flag;
             e.extra = unicodePathField(cp437Name, utf8Name);
         }), false},
        {"unicode_path_field_of_another_version", withMiddle([&](CraftedEntry& e) {
             e.name = cp437Name;
             // Version 2 instead of 1, with a CRC that matches the header name.
             e.extra = unicodePath(2, crcOf(cp437Name), utf8Name);
         }), true},
        {"unicode_path_field_of_another_name", withMiddle([&](CraftedEntry& e) {
             e.name = cp437Name;
             // The CRC is of another name, so it no longer matches the header name.
             e.extra = unicodePath(1, crcOf("abc/other.geo"), utf8Name);
         }), true},
        {"unicode_path_field_naming_nothing", withMiddle([&](CraftedEntry& e) {
             e.name = cp437Name;
             // An empty new name with a matching CRC.
             e.extra = unicodePath(1, crcOf(cp437Name), "");
         }), true},
        {"unicode_path_field_not_utf8", withMiddle([&](CraftedEntry& e) {
             e.name = cp437Name;
             e.extra = unicodePath(1, crcOf(cp437Name), "abc/\xFF.geo");
         }), true},
        {"unicode_path_field_for_a_name_with_a_nul", withMiddle([&](CraftedEntry& e) {
             // The explicit length 10 keeps the NUL inside the name.
             e.name = std::string("abc/a\0.geo", 10);
             e.extra = unicodePath(1, crcOf(e.name), "abc/n.geo");
         }), true},
        {"winzip_aes_method_without_its_field", withMiddle([](CraftedEntry& e) {
             // Method 99 with the encryption flag set, but no AES extra field to describe it.
             e.data.method = 99;
             e.flags = 0x0001;
         }), false},
    };
}

} // namespace orv::testing
