// Readers of the material definition: keys, values, map lines, blocks, encodings.
#include "generator/engine/material/mat_reader.h"

#include <gtest/gtest.h>

#include "foundation/core/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using namespace orv;
using orv::testing::TempDir;
using orv::testing::writeFile;

enum class Op { value, has, image };

struct ReaderCase {
    const char* text; // file content, lines separated by CR LF
    Op op;
    const char* key;
    const char* expected; // "1"/"0" for hasMatKey
};

// Each case overwrites the same file and then runs one reader on it, so no state carries from one
// case to the next except the file path.
TEST(MatReader, EdgeCases) {
    // These cases pin down the rules. A key matches only at the start of a trimmed line and as a
    // whole word. The file's key is compared without regard to case, but the key asked for must be
    // lower case: "SHI 12" answers "shi", while "shi 12" doesn't answer "SHI". Map lines such as
    // "metallic image ..." never count as the value. LF, a lone CR and a missing final line end
    // all end a line.
    const ReaderCase cases[] = {
        {"metallic image png wood_metallic\r\nmetallic 0.8\r\n", Op::value, "metallic", "0.8"},
        {"metallic image png wood_metallic\r\n", Op::value, "metallic", ""},
        {"prjx\r\n", Op::value, "prjx", ""},
        {"prjx\r\n", Op::has, "prjx", "1"},
        {"nscale 2 2\r\n", Op::value, "scale", ""},
        {"rauto xyz\r\n", Op::value, "auto", ""},
        {"tex image png wood\r\n", Op::value, "tex image", "png wood"},
        {"SHI 12\r\n", Op::value, "shi", "12"},
        {"shi 12\r\n", Op::value, "SHI", ""},
        {"  Spe 1.00 0.50 0.25  \r\n", Op::value, "spe", "1.00 0.50 0.25"},
        {"sndabsorb 2\r\nA B\r\nc d\r\n", Op::value, "sndabsorb", "2\r\na b\r\nc d"},
        {"sndabsorb 2\r\nA B\r\n", Op::value, "sndabsorb", ""},
        {"sndabsorb 0.5\r\nx\r\n", Op::value, "sndabsorb", "0.5"},
        {"shi 2\r\nA B\r\n", Op::value, "shi", "2"},
        {"dif 1 0 0\nshi 5\rtra 0.3", Op::value, "tra", "0.3"},
        {"bumps png wood_normal\r\n", Op::image, "bumps", "wood_normal.png"},
        {"bumps wood_normal\r\n", Op::image, "bumps", "wood_normal"},
        {"bumps png wood normal\r\n", Op::image, "bumps", "png wood normal"},
        {"tex image jpg Oak\r\n", Op::image, "tex image", "Oak.jpg"},
        {"bumps png ../../x\r\n", Op::image, "bumps", ""},
        {"bumps png ..\\x\r\n", Op::image, "bumps", ""},
        {"tex image /etc/passwd\r\n", Op::image, "tex image", ""},
        {"bumps png ..\r\n", Op::image, "bumps", "...png"},
        {"dif 1 1 1\r\n", Op::image, "bumps", ""},
        {"auto xyz\r\n", Op::has, "auto xyz", "1"},
        {"auto xyz 1\r\n", Op::has, "auto xyz", "1"},
        {"auto xyzz\r\n", Op::has, "auto xyz", "0"},
        {"rauto xyz\r\n", Op::has, "auto xyz", "0"},
        {"  PRJY 0.5\r\n", Op::has, "prjy", "1"},
        {"", Op::has, "prjx", "0"},
    };
    // The reader is given a path rather than content, so every case writes this one path before it
    // reads.
    TempDir dir;
    const std::string file = dir / "m.mat";
    for (const ReaderCase& c : cases) {
        writeFile(file, c.text);
        // sndabsorb is a block: its integer count reads that many following lines, lower-cased and
        // joined by CR LF. It answers empty when lines are missing, and a count such as 0.5 is
        // just a value. Image answers give "name.ext" from "ext name", or the single word as it
        // stands. Three words come back unchanged, and ".." segments or absolute paths give empty.
        std::string actual;
        switch (c.op) {
        case Op::value: actual = getMatValue(file, c.key); break;
        case Op::has: actual = hasMatKey(file, c.key) ? "1" : "0"; break;
        case Op::image: actual = getMatImageFile(file, c.key); break;
        }
        // The table has no case names, so the text and the key identify a failing case.
        EXPECT_EQ(actual, c.expected) << "text: " << c.text << " key: " << c.key;
    }
    // A missing file gives empty or false rather than throwing, unlike isTextFile below.
    EXPECT_EQ(getMatValue(dir / "missing.mat", "shi"), "");
    EXPECT_FALSE(hasMatKey(dir / "missing.mat", "shi"));
    EXPECT_EQ(getTexImageFile(dir / "missing.mat"), "");
}

TEST(MatReader, FilesWithByteOrderMarkReadLikeAnsiOnes) {
    TempDir dir;
    // The same definition is stored three ways: single-byte, UTF-8 after its byte-order mark, and
    // UTF-16 little-endian after its mark.
    writeFile(dir / "ansi.mat", "type Holz\xE4\r\ntex image png wood\r\nshi 20\r\n");
    writeFile(dir / "utf8.mat", "\xEF\xBB\xBFtype Holz\xC3\xA4\r\ntex image png wood\r\nshi 20\r\n");
    const std::string utf16Text = "type Holz\xE4\r\ntex image png wood\r\nshi 20\r\n";
    std::string utf16 = "\xFF\xFE";
    // Pairing each byte with a zero byte makes the UTF-16 little-endian form of single-byte text.
    for (char c : utf16Text) utf16 += std::string{c, '\0'};
    writeFile(dir / "utf16.mat", utf16);
    for (const char* name : {"ansi.mat", "utf8.mat", "utf16.mat"}) {
        const std::string file = dir / name;
        // All three encodings read back as the same UTF-8 value, so callers see one encoding
        // whatever the file used.
        EXPECT_EQ(getMatValue(file, "type"), "Holz\xC3\xA4") << name;
        EXPECT_EQ(getMatValue(file, "shi"), "20") << name;
        EXPECT_EQ(getTexImageFile(file), "wood.png") << name;
        EXPECT_TRUE(hasMatKey(file, "type")) << name;
    }
}

TEST(MatReader, IsTextFileLooksAtTheFirst1000Bytes) {
    TempDir dir;
    // With 999 plain bytes, the appended byte is the 1000th, the last one examined. A non-ASCII
    // byte there makes the file non-text, while one at byte 1001 is ignored.
    const std::string plain(999, 'a');
    const struct {
        std::string content;
        bool text;
    } cases[] = {
        {"", true},
        {plain + "b", true},
        {plain + "\xE4", false},            // byte 1000
        {plain + "b" + "\xE4", true},       // byte 1001
        {"\xEF\xBB\xBFshi 1\r\n", false},   // byte-order mark
        {"shi 1\x7F\r\n", true},
    };
    for (const auto& c : cases) {
        writeFile(dir / "t.mat", c.content);
        // The streamed size tells the failing case apart, because the contents are too long to
        // print usefully.
        EXPECT_EQ(isTextFile(dir / "t.mat"), c.text) << c.content.size();
    }
    // Unlike the value readers, isTextFile throws EFOpenError on a missing file.
    EXPECT_THROW(isTextFile(dir / "missing.mat"), EFOpenError);
}

} // namespace
