// Encoding conversions through glibc's iconv. iconv stops at every byte it can't
// convert; the callers below decide what takes its place and how much input it eats.
#include "platform/core/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>

namespace orv::platform {

namespace {

// One conversion descriptor per call (iconv_t is not thread-safe). None is kept per thread:
// a thread-local object's destructor would keep a shared library that converted text from
// being unloaded, and the next load would find the old state.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv can't convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Given the unconvertible rest of the input, appends a replacement to out and
    // returns how many input bytes it stands for (at least 1).
    using Replacer = std::function<size_t(std::string_view rest, std::string& out)>;

    std::string convert(std::string_view input, const Replacer& replace) {
        std::string out;
        out.reserve(input.size() + input.size() / 2);
        char buffer[4096];
        auto* in = const_cast<char*>(input.data());
        size_t inLeft = input.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (rc != static_cast<size_t>(-1) || error == E2BIG) continue;
            const size_t skip = std::min(inLeft, replace(std::string_view(in, inLeft), out));
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

// Length of the well-formed UTF-8 sequence at the start of text, or 1 when malformed.
size_t utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    if (length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return length;
}

// Replaces one malformed or unmappable UTF-8 character by the given bytes.
Converter::Replacer replaceUtf8Character(std::string replacement) {
    return [replacement](std::string_view rest, std::string& out) {
        out += replacement;
        return utf8SequenceLength(rest);
    };
}

// Constants, not std::string objects: a shared library's load work may convert text before
// the dynamic initialisers of the objects linked into it have run.
constexpr std::string_view kUtf8Replacement = "\xEF\xBF\xBD";   // U+FFFD
constexpr std::string_view kUtf16Replacement = "\xFD\xFF";      // U+FFFD, little-endian
constexpr std::string_view kUndefinedIn1252 = "\x81\x8D\x8F\x90\x9D";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// UTF-16 big-endian and little-endian differ only in the order of each code unit's bytes.
std::string swapBytePairs(std::string_view bytes) {
    std::string swapped(bytes);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return swapped;
}

// ASCII is the same in Windows-1252 and UTF-8: such text needs no converter.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    if (isAscii(bytes)) return std::string(bytes);
    Converter converter("UTF-8", "WINDOWS-1252");
    return converter.convert(bytes, [](std::string_view rest, std::string& out) {
        // Undefined in 1252: the C1 control character of the same number.
        const auto byte = static_cast<unsigned char>(rest[0]);
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
        return size_t{1};
    });
}

std::string utf8ToCp1252(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    Converter converter("WINDOWS-1252", "UTF-8");
    const auto replaceUnmappable = replaceUtf8Character("?");
    return converter.convert(utf8, [&](std::string_view rest, std::string& out) {
        // The C1 controls standing for 1252's undefined bytes go back to those bytes.
        const auto lead = static_cast<unsigned char>(rest[0]);
        if (lead == 0xC2 && rest.size() >= 2 && kUndefinedIn1252.find(rest[1]) != std::string_view::npos) {
            out += rest[1];
            return size_t{2};
        }
        return replaceUnmappable(rest, out);
    });
}

std::string utf16leToUtf8(std::string_view bytes) {
    Converter converter("UTF-8", "UTF-16LE");
    return converter.convert(bytes, [](std::string_view, std::string& out) {
        out += kUtf8Replacement;
        return size_t{2}; // one code unit: a lone surrogate or the odd last byte
    });
}

std::string utf8ToUtf16le(std::string_view utf8) {
    Converter converter("UTF-16LE", "UTF-8");
    return converter.convert(utf8, replaceUtf8Character(std::string(kUtf16Replacement)));
}

DecodedText decodeText(std::string_view fileBytes) {
    if (fileBytes.starts_with(kUtf8Bom))
        return {std::string(fileBytes.substr(kUtf8Bom.size())), TextEncoding::Utf8Bom};
    if (fileBytes.starts_with(kUtf16LeBom))
        return {utf16leToUtf8(fileBytes.substr(kUtf16LeBom.size())), TextEncoding::Utf16LeBom};
    if (fileBytes.starts_with(kUtf16BeBom))
        return {utf16leToUtf8(swapBytePairs(fileBytes.substr(kUtf16BeBom.size()))), TextEncoding::Utf16BeBom};
    return {cp1252ToUtf8(fileBytes), TextEncoding::Ansi};
}

std::string encodeText(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8Bom: return std::string(kUtf8Bom).append(utf8);
    case TextEncoding::Utf16LeBom: return std::string(kUtf16LeBom) + utf8ToUtf16le(utf8);
    case TextEncoding::Utf16BeBom: return std::string(kUtf16BeBom) + swapBytePairs(utf8ToUtf16le(utf8));
    case TextEncoding::Ansi: break;
    }
    return utf8ToCp1252(utf8);
}

} // namespace orv::platform
