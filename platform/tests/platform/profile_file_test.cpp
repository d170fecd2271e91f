// Profile files: reads against a hand-written file, and writes checked byte for byte.
#include "platform/core/files.h"
#include "platform/core/profile_file.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>

namespace orv::platform {
namespace {

using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// The sample mixes CRLF and LF endings, a line before any section, two sections differing only in
// case, keys differing only in case, a line without '=', comment lines, and a final byte 0x80 that
// reads as the euro sign.
const std::string kSample =
    "; comment=1\r\n"
    "top=before any section\r\n"
    "[General]\r\n"
    "  Name =  Plain value  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"x'\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    ";Hidden=1\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "\r\n"
    "[general]\r\n"
    "Other=shadowed\r\n"
    "[ Euro ]\n"
    "Price=10 \x80\n";

// Every lookup falls back to "default" only when the key is absent. A key that is present but
// empty, or a line with no '=', yields "".
TEST(ProfileFileRead, FollowsWindowsLookupRules) {
    TempDir dir;
    writeFile(dir / "sample.ini", kSample);
    const ProfileFile ini(dir / "sample.ini");

    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"General", "Name", "Plain value"},     // blanks around key and value trimmed
        {" GENERAL ", " name ", "Plain value"}, // names compared ignoring case and blanks
        {"General", "Quoted", "  spaced  "},    // one pair of quotes stripped
        {"General", "Single", "x"},
        {"General", "Mismatch", "\"x'"},        // unmatched quotes stay
        {"General", "Empty", ""},               // present but empty: not the default
        {"General", "NoEquals", ""},
        {"General", ";Hidden", "default"},      // comment lines are no keys
        {"General", "dup", "first"},            // first key wins
        {"General", "Other", "default"},        // first section wins
        {"General", "Missing", "default"},
        {"Missing", "Name", "default"},
        {"", "top", "default"},                 // lines before the first section belong to none
        {"Euro", "Price", "10 \u20AC"},         // LF lines; Windows-1252 read as UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;

    // The section list keeps both "General" and "general" in file order, even though lookups only
    // ever reach the first. The blanks inside "[ Euro ]" are trimmed.
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"General", "general", "Euro"}));
    // The keys come from the first section whose name matches ignoring case, so "Other" from the
    // shadowed section is absent. Both "dup" and "DUP" are listed, and ";Hidden" is not.
    EXPECT_EQ(ini.keyNames("general"),
              (std::vector<std::string>{"Name", "Quoted", "Single", "Mismatch", "Empty", "NoEquals", "dup", "DUP"}));
    EXPECT_TRUE(ini.keyNames("Missing").empty());

    // A missing file behaves like an empty one: defaults come back and no sections are listed.
    const ProfileFile missing(dir / "missing.ini");
    EXPECT_EQ(missing.readString("General", "Name", "default"), "default");
    EXPECT_TRUE(missing.sectionNames().empty());
}

// The file exists only as "HCSYS.INI". Asking for "hcsys.ini" must still find it, and a write must
// go into that file rather than create a second one under the lower-case name.
TEST(ProfileFileRead, FindsTheFileIgnoringCase) {
    TempDir dir;
    writeFile(dir / "HCSYS.INI", "[PFADE]\r\n/HICAD/ABC/=d:\\abc\\\r\n");
    ProfileFile ini(dir / "hcsys.ini");
    EXPECT_EQ(ini.readString("pfade", "/hicad/abc/"), "d:\\abc\\");
    EXPECT_TRUE(ini.writeString("PFADE", "/HICAD/BC/08/", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "hcsys.ini"));
    // The new key lands after the section's last key line, with CRLF, and the backslashes stay
    // literal.
    EXPECT_EQ(readFile(dir / "HCSYS.INI"), "[PFADE]\r\n/HICAD/ABC/=d:\\abc\\\r\n/HICAD/BC/08/=x\r\n");
}

// A missing "before" means no file exists at the start. A missing "after" means the file must
// still not exist at the end.
struct WriteCase {
    const char* name;
    std::optional<std::string> before; // nothing: the file doesn't exist
    std::function<bool(ProfileFile&)> change;
    bool result;
    std::optional<std::string> after;
};

// Lets gtest name each parameter by its case name instead of dumping the bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class ProfileFileWrite : public ::testing::TestWithParam<WriteCase> {};

// Each case runs in a fresh folder. The final check counts every entry in the folder, so a
// temporary file left behind by a write fails the case.
TEST_P(ProfileFileWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "file.ini";
    if (c.before) writeFile(path, *c.before);
    ProfileFile ini(path);
    EXPECT_EQ(c.change(ini), c.result);
    if (c.after)
        EXPECT_EQ(readFile(path), *c.after);
    else
        EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(listFolder(dir.path().string(), EntryKinds::All).size(), c.after ? 1u : 0u) << "temporary left";
}

// Captures the pointers by value; they point at string literals, which outlive the lambda.
auto write(const char* section, const char* key, const char* value) {
    return [=](ProfileFile& ini) { return ini.writeString(section, key, value); };
}

// "A = 1" has blanks, and a comment and a blank line separate the sections, so the cases can show
// where new lines are placed and which existing lines are kept as they are.
const std::string kTwoSections = "; top\r\n[Main]\r\nA = 1\r\nB=2\r\n; trailing comment\r\n\r\n[Other]\r\nA=9\r\n";

// Traced: an update rewrites "A = 1" as "A=5" without the blanks, while writing the same value
// leaves the line untouched. A new key follows the section's last key and goes before its trailing
// comment. A new section uses CRLF even in an LF file. Characters missing from Windows-1252 become
// '?'. deleteSection removes everything up to the next header, including the comment and the blank
// line. Refused keys and values return false and leave the file as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileFileWrite,
    ::testing::Values(
        WriteCase{"UpdateInPlace", kTwoSections, write("main", "a", "5"), true,
                  "; top\r\n[Main]\r\nA=5\r\nB=2\r\n; trailing comment\r\n\r\n[Other]\r\nA=9\r\n"},
        WriteCase{"SameValueLeavesTheLine", kTwoSections, write("Main", "A", "1"), true, kTwoSections},
        WriteCase{"NewKeyAfterLastKeyLine", kTwoSections, write("Main", "C", "3"), true,
                  "; top\r\n[Main]\r\nA = 1\r\nB=2\r\nC=3\r\n; trailing comment\r\n\r\n[Other]\r\nA=9\r\n"},
        WriteCase{"NewKeyInSectionWithoutKeys", std::string("[A]\r\n\r\n[B]\r\n"), write("a", "k", "v"), true,
                  "[A]\r\nk=v\r\n\r\n[B]\r\n"},
        WriteCase{"NewKeyAfterUnterminatedLastLine", std::string("[A]\r\nx=1"), write("A", "k", "v"), true,
                  "[A]\r\nx=1\r\nk=v\r\n"},
        WriteCase{"NewSectionAtEndKeepsLfLines", std::string("[Main]\nA=1\n"), write("New", "k", "v"), true,
                  "[Main]\nA=1\n[New]\r\nk=v\r\n"},
        WriteCase{"FirstMatchWins", std::string("[S]\r\nk=1\r\nK=2\r\n[s]\r\nk=3\r\n"), write("s", "K", "x"), true,
                  "[S]\r\nk=x\r\nK=2\r\n[s]\r\nk=3\r\n"},
        WriteCase{"CreatesMissingFile", std::nullopt, write("S", "k", "v"), true, "[S]\r\nk=v\r\n"},
        WriteCase{"WritesWindows1252", std::nullopt, write("S", "k", "\u20AC \u00E4 \u0142"), true,
                  "[S]\r\nk=\x80 \xE4 ?\r\n"},
        WriteCase{"DeleteKey", kTwoSections, [](ProfileFile& ini) { return ini.deleteKey("MAIN", "b"); }, true,
                  "; top\r\n[Main]\r\nA = 1\r\n; trailing comment\r\n\r\n[Other]\r\nA=9\r\n"},
        WriteCase{"DeleteMissingKey", kTwoSections, [](ProfileFile& ini) { return ini.deleteKey("Main", "Z"); },
                  true, kTwoSections},
        WriteCase{"DeleteSection", kTwoSections, [](ProfileFile& ini) { return ini.deleteSection("main"); }, true,
                  "; top\r\n[Other]\r\nA=9\r\n"},
        WriteCase{"DeleteInMissingFileCreatesNothing", std::nullopt,
                  [](ProfileFile& ini) { return ini.deleteSection("Main"); }, true, std::nullopt},
        WriteCase{"KeyWithEqualsRefused", kTwoSections, write("Main", "a=b", "1"), false, kTwoSections},
        WriteCase{"ValueWithLineBreakRefused", kTwoSections, write("Main", "A", "1\r\n[Evil]"), false,
                  kTwoSections},
        WriteCase{"EmptyKeyRefused", std::nullopt, write("Main", " ", "1"), false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A write into a missing folder fails without creating the folder. A read-only file refuses both
// writing and section deletion and keeps its bytes.
TEST(ProfileFileWriteFailure, MissingFolderAndReadOnlyFileFail) {
    TempDir dir;
    ProfileFile inMissingFolder(dir / "missing/file.ini");
    EXPECT_FALSE(inMissingFolder.writeString("S", "k", "v"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));

    const std::string path = dir / "locked.ini";
    writeFile(path, "[S]\r\nk=1\r\n");
    ASSERT_TRUE(setReadOnly(path, true));
    ProfileFile locked(path);
    EXPECT_FALSE(locked.writeString("S", "k", "2"));
    EXPECT_FALSE(locked.deleteSection("S"));
    EXPECT_EQ(readFile(path), "[S]\r\nk=1\r\n");
}

// A FIFO, a device behind a link and an oversized file all read as empty and refuse writes.
// symlink_status checks that the entry itself, including a link, is still there.
TEST(ProfileFileWriteFailure, SpecialAndOversizedFilesReadAsEmptyAndAreNotWritten) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "device.ini");
    // The header "[S]\r\nk=1\r\n" is 10 bytes, so the file exceeds kMaxSettingsFileBytes by 10
    // bytes.
    writeFile(dir / "large.ini", "[S]\r\nk=1\r\n" + std::string(kMaxSettingsFileBytes, ';'));
    for (const char* name : {"fifo.ini", "device.ini", "large.ini"}) {
        SCOPED_TRACE(name);
        ProfileFile ini(dir / name);
        EXPECT_EQ(ini.readString("S", "k", "none"), "none");
        EXPECT_FALSE(ini.writeString("S", "k", "2"));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / name)));
    }
    // Oversize is reported as TooLarge rather than Missing, even though reads through ProfileFile
    // treat both as an empty file.
    EXPECT_EQ(ProfileSnapshot(dir / "large.ini").outcome(), InputOutcome::TooLarge);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.ini"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "device.ini"));
}

} // namespace
} // namespace orv::platform
