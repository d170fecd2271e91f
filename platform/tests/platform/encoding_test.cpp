// Encodings: Windows-1252 and UTF-16LE against UTF-8, and text files by their byte-order mark.
#include "platform/core/encoding.h"

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

// Each row must convert exactly in both directions; the lossy rows below are checked from UTF-8
// only, since a '?' can't turn back into the letter it replaced.
TEST(Encoding, Windows1252ConvertsBothWays) {
    struct Case {
        const char* utf8;
        const char* cp1252;
    };
    const Case roundTrips[] = {
        {"plain ASCII", "plain ASCII"},
        {"\u00E4\u00F6\u00FC\u00DF", "\xE4\xF6\xFC\xDF"},
        {"\u20AC 5", "\x80 5"},
        {"\u201Equote\u201C", "\x84quote\x93"},
    };
    for (const auto& c : roundTrips) {
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
        EXPECT_EQ(cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
    }

    const Case lossy[] = {
        {"\u0142\u00F3d\u017A", "?\xF3" "d?"}, // letters 1252 can't hold
        {"\u65E5\u672C", "??"},
        {"\xF0\x9F\x98\x80!", "?!"},           // a character outside the BMP is one '?'
        {"a\xFF" "b\xC3", "a?b?"},               // malformed and truncated UTF-8
    };
    for (const auto& c : lossy) EXPECT_EQ(utf8ToCp1252(c.utf8), c.cp1252) << c.cp1252;
}

TEST(Encoding, EveryWindows1252ByteSurvivesARoundTrip) {
    std::string all;
    // Bytes 1 to 255, so the round trip also covers the bytes Windows-1252 leaves undefined, which
    // must map to a character and back again rather than to '?'.
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string utf8 = cp1252ToUtf8(all);
    EXPECT_EQ(cp1252ToUtf8("\x81"), "\xC2\x81"); // undefined byte: the control character of its number
    EXPECT_EQ(utf8ToCp1252(utf8), all);
}

TEST(Encoding, Utf16AndByteOrderMarks) {
    const std::string text = "a\u00E4\u20AC\U0001F600";
    // Ten bytes, low byte first: two each for 'a', the umlaut and the euro sign, and four for the
    // character beyond the BMP as a surrogate pair; the explicit length keeps the embedded zeros.
    const std::string utf16("a\0\xE4\0\xAC\x20\x3D\xD8\x00\xDE", 10);
    EXPECT_EQ(utf8ToUtf16le(text), utf16);
    EXPECT_EQ(utf16leToUtf8(utf16), text);
    EXPECT_EQ(utf16leToUtf8(std::string("\x00\xD8" "b\0", 4)), "\uFFFD" "b"); // lone surrogate

    struct Case {
        std::string bytes;
        TextEncoding encoding;
    };
    const Case files[] = {
        {"\xEF\xBB\xBF" + text, TextEncoding::Utf8Bom},
        {"\xFF\xFE" + utf16, TextEncoding::Utf16LeBom},
        {std::string("\xFE\xFF\0a\0\xE4\x20\xAC\xD8\x3D\xDE\x00", 12), TextEncoding::Utf16BeBom},
        {"a\xE4\x80?", TextEncoding::Ansi},
    };
    // The mark picks the encoding and encodeText writes it back, so each file must come back byte
    // for byte; bytes with no mark decode as Windows-1252.
    for (const auto& c : files) {
        const DecodedText decoded = decodeText(c.bytes);
        EXPECT_EQ(decoded.encoding, c.encoding);
        EXPECT_EQ(decoded.utf8, c.encoding == TextEncoding::Ansi ? "a\u00E4\u20AC?" : text);
        EXPECT_EQ(encodeText(decoded.utf8, decoded.encoding), c.bytes);
    }
}

} // namespace
} // namespace orv::platform
