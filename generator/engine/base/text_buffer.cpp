/*
 * Keeps the text as one string with CR LF line ends, setText turning every other break into one,
 * so the line methods only search for CR LF. Line positions are recomputed by lineStarts on every
 * call and never cached, so each edit to text_ is seen at once. Loading remembers the file's
 * encoding and saving encodes with it through writeWholeFile.
 */
#include "generator/engine/base/text_buffer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/core/exceptions.h"
#include "generator/engine/base/working_folders.h"
#include "platform/core/files.h"

namespace orv {

namespace {

const std::string kCrLf = "\r\n";

bool endsWithCrLf(const std::string& text) {
    return text.size() >= 2 && text.compare(text.size() - 2, 2, kCrLf) == 0;
}

} // namespace

void TextBuffer::clear() { text_.clear(); }

void TextBuffer::loadFromFile(const std::string& path) {
    // Load and save both resolve the path case-insensitively first; the open and read errors still
    // name the path as passed.
    const std::string resolved = platform::resolveCaseInsensitive(path);
    std::ifstream in(resolved, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + path + "\".");
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Only a stream failure counts here; the end of file that stops the read is not an error.
    if (in.bad()) throw EFOpenError("Cannot read file \"" + path + "\".");
    platform::DecodedText decoded = platform::decodeText(bytes);
    encoding_ = decoded.encoding;
    setText(decoded.utf8);
}

void TextBuffer::saveToFile(const std::string& path) const {
    const std::string resolved = platform::resolveCaseInsensitive(path);
    // The OS lets root write anything, so the read-only attribute is honoured here.
    std::error_code ec;
    if (std::filesystem::exists(resolved, ec) && platform::isReadOnly(resolved))
        throw EFCreateError("Cannot create file \"" + path + "\". Access denied.");
    try {
        writeWholeFile(resolved, platform::encodeText(text_, encoding_));
    } catch (const EInOutError& e) {
        // Write failures are rethrown as EFCreateError with the same message, so callers of saving
        // catch a single type.
        throw EFCreateError(e.what());
    }
}

void TextBuffer::setText(const std::string& text) {
    std::string normalised;
    normalised.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            // Example: "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n"; skipping the LF keeps CR LF one
            // line end.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            normalised += kCrLf;
        } else if (c == '\n') {
            normalised += kCrLf;
        } else {
            normalised += c;
        }
    }
    text_ = std::move(normalised);
}

void TextBuffer::addLine(const std::string& line) {
    // A text that doesn't end in CR LF gets one first, so text "a" plus line "b" gives
    // "a\r\nb\r\n", not "ab\r\n".
    if (!text_.empty() && !endsWithCrLf(text_)) text_ += kCrLf;
    text_ += line;
    text_ += kCrLf;
}

std::vector<std::size_t> TextBuffer::lineStarts() const {
    std::vector<std::size_t> starts;
    std::size_t pos = 0;
    while (pos < text_.size()) {
        starts.push_back(pos);
        const std::size_t end = text_.find(kCrLf, pos);
        // Text after the last CR LF is a line of its own: "a\r\nb" gives starts 0 and 3, "a\r\n"
        // gives only 0, and an empty text gives no lines.
        if (end == std::string::npos) break;
        pos = end + kCrLf.size();
    }
    return starts;
}

std::vector<std::string> TextBuffer::lines() const {
    std::vector<std::string> result;
    for (std::size_t start : lineStarts()) {
        const std::size_t end = text_.find(kCrLf, start);
        result.push_back(text_.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return result;
}

int TextBuffer::lineCount() const { return static_cast<int>(lineStarts().size()); }

int TextBuffer::findEmptyLine() const {
    const std::vector<std::size_t> starts = lineStarts();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // A line is empty when CR LF begins at its start; an unterminated last line is never empty
        // because it starts before the string's end.
        if (text_.compare(starts[i], kCrLf.size(), kCrLf) == 0) return static_cast<int>(i);
    }
    return -1;
}

void TextBuffer::deleteLine(int index) {
    const std::vector<std::size_t> starts = lineStarts();
    if (index < 0 || static_cast<std::size_t>(index) >= starts.size()) return;
    const std::size_t from = starts[static_cast<std::size_t>(index)];
    // The last line runs to the string's end, so its CR LF, if any, is removed with it.
    const std::size_t to = static_cast<std::size_t>(index) + 1 < starts.size()
                               ? starts[static_cast<std::size_t>(index) + 1]
                               : text_.size();
    text_.erase(from, to - from);
}

void TextBuffer::removeEmptyLines() {
    // Same result as deleting the first empty line until none is left, in one pass.
    std::string kept;
    kept.reserve(text_.size());
    for (std::size_t start : lineStarts()) {
        const std::size_t end = text_.find(kCrLf, start);
        // end == start marks an empty line; kept lines are copied with their CR LF, an
        // unterminated last one up to the string's end.
        if (end == start) continue;
        kept.append(text_, start, end == std::string::npos ? std::string::npos : end + kCrLf.size() - start);
    }
    text_ = std::move(kept);
}

} // namespace orv
