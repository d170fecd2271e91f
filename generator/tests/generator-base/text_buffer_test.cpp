// The text buffer: encodings round-trip byte for byte, and its line rules.
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/text_buffer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "foundation/core/exceptions.h"
#include "testing/temp_dir.h"

namespace {

using namespace orv;
using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// Checks that TextBuffer detects a file's encoding on load, holds its text as UTF-8 and writes it
// back in the same encoding byte for byte, then pins how it splits, joins and deletes lines and
// what it keeps when a load or save fails. EncodedFile pairs a sample's raw bytes with the
// encoding the load must report.
struct EncodedFile {
    const char* label;
    std::string bytes;
    TextBuffer::Encoding encoding;
};

TEST(TextBuffer, FilesRoundTripByteForByteInTheirEncoding) {
    const std::string bom8 = "\xEF\xBB\xBF";
    // The UTF-16 sample is given length 12 because its bytes hold zeros that would end a plain
    // literal; the last sample has no final line end and must come back without one.
    const EncodedFile files[] = {
        {"utf-8 bom", bom8 + "tex image B\xC3\xA4r\r\nspe 1 1 1\r\n", TextBuffer::Encoding::Utf8Bom},
        {"utf-16le bom", std::string("\xFF\xFE" "a\0\xE4\0\r\0\n\0b\0", 12), TextBuffer::Encoding::Utf16LeBom},
        {"windows-1252", "B\xE4r \x80\r\nline\r\n", TextBuffer::Encoding::Ansi},
        {"1252, no final line end", "x\xE4\r\ny", TextBuffer::Encoding::Ansi},
    };
    TempDir dir;
    for (const EncodedFile& file : files) {
        SCOPED_TRACE(file.label);
        const std::string in = dir / "in.mat", out = dir / "out.mat";
        writeFile(in, file.bytes);
        TextBuffer buffer;
        buffer.loadFromFile(in);
        EXPECT_EQ(buffer.encoding(), file.encoding);
        // Every sample holds the a-umlaut, which must appear as its UTF-8 bytes whatever the
        // file's encoding.
        EXPECT_NE(buffer.text().find("\xC3\xA4"), std::string::npos) << "the a-umlaut is decoded";
        buffer.saveToFile(out);
        EXPECT_EQ(readFile(out), file.bytes);
    }
}

TEST(TextBuffer, LineEndsAndLines) {
    TextBuffer buffer;
    // A bare LF and then a bare CR count as two line ends, so the middle line is empty.
    buffer.setText("x\n\ry");
    EXPECT_EQ(buffer.lines(), (std::vector<std::string>{"x", "", "y"}));
    // setText turns CR, LF and CRLF into CRLF and adds none after the last line.
    buffer.setText("a\r\nb\rc\nd");
    EXPECT_EQ(buffer.text(), "a\r\nb\r\nc\r\nd");

    buffer.clear();
    buffer.addLine("x\n\ry");
    buffer.addLine("z");
    // addLine keeps breaks inside its argument, and lines() splits at CRLF only, so the added x,
    // LF, CR, y stays one line.
    EXPECT_EQ(buffer.text(), "x\n\ry\r\nz\r\n");
    EXPECT_EQ(buffer.lines(), (std::vector<std::string>{"x\n\ry", "z"}));

    buffer.setText("no end");
    buffer.addLine("next");
    // A missing final line end is supplied before the appended line.
    EXPECT_EQ(buffer.text(), "no end\r\nnext\r\n");
}

TEST(TextBuffer, RemoveEmptyLinesAndDeleteLine) {
    // Memo1 returns the shared buffer that removeEmptyMemoLines works on.
    TextBuffer& memo = Memo1();
    memo.setText("a\r\n\r\n\r\nb\r\n\r\n");
    // The final CRLF ends the last empty line rather than starting a sixth.
    EXPECT_EQ(memo.lineCount(), 5); // a, "", "", b, ""
    // Index of the first empty line, or -1 when there is none.
    EXPECT_EQ(memo.findEmptyLine(), 1);
    removeEmptyMemoLines();
    EXPECT_EQ(memo.lines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(memo.findEmptyLine(), -1);

    memo.setText("\r\nfirst\r\nlast");
    // Deleting the last line leaves the one before it ending in CRLF.
    memo.deleteLine(2);
    memo.deleteLine(7); // out of range: nothing
    EXPECT_EQ(memo.text(), "\r\nfirst\r\n");
    memo.deleteLine(0);
    EXPECT_EQ(memo.text(), "first\r\n");
}

TEST(TextBuffer, FailuresKeepFilesAndContent) {
    TempDir dir;
    TextBuffer buffer;
    buffer.setText("kept");
    EXPECT_THROW(buffer.loadFromFile(dir / "missing.mat"), EFOpenError);
    // A failed load throws and leaves the text as it was.
    EXPECT_EQ(buffer.text(), "kept");

    // Before any load the buffer saves Windows-1252.
    buffer.setText("\xC3\xA4\r\n");
    buffer.saveToFile(dir / "new.mat");
    // The a-umlaut given as UTF-8 is stored as one byte.
    EXPECT_EQ(readFile(dir / "new.mat"), "\xE4\r\n");

    const std::string readOnly = dir / "ro.mat";
    writeFile(readOnly, "old");
    ::chmod(readOnly.c_str(), 0444);
    EXPECT_THROW(buffer.saveToFile(readOnly), EFCreateError);
    // The read-only file is refused and left unchanged, and a missing folder is not created.
    EXPECT_EQ(readFile(readOnly), "old");
    EXPECT_THROW(buffer.saveToFile(dir / "no/such/folder/x.mat"), EFCreateError);
}

} // namespace
