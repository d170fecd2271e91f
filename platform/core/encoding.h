#pragma once
// Text encodings of the files the system exchanges with Windows programs. Inside the
// program text is UTF-8; "ANSI" files are Windows-1252.
#include <string>
#include <string_view>

namespace orv::platform {

// Windows-1252 bytes to UTF-8. The five bytes 1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the control characters of the same number, as Windows maps them.
std::string cp1252ToUtf8(std::string_view bytes);

// UTF-8 to Windows-1252. A character 1252 can't hold, and every malformed byte,
// becomes '?'.
std::string utf8ToCp1252(std::string_view utf8);

// UTF-16LE bytes (without byte-order mark) to UTF-8 and back. Malformed input (odd
// length, lone surrogates, bad UTF-8) becomes U+FFFD.
std::string utf16leToUtf8(std::string_view bytes);
std::string utf8ToUtf16le(std::string_view utf8);

// How a text file is stored: ANSI without a mark, or UTF-8 / UTF-16 (either byte order)
// with their byte-order mark.
enum class TextEncoding { Ansi, Utf8Bom, Utf16LeBom, Utf16BeBom };

struct DecodedText {
    std::string utf8;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Decodes a file's bytes by their byte-order mark (ANSI when there is none).
DecodedText decodeText(std::string_view fileBytes);
// Encodes UTF-8 text for a file of the given kind, with its byte-order mark.
std::string encodeText(std::string_view utf8, TextEncoding encoding);

} // namespace orv::platform
