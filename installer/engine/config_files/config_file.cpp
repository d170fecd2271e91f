// Line lists of configuration files (see config_file.h).
#include "installer/engine/config_files/config_file.h"

#include <cerrno>
#include <cstring>

#include "foundation/core/exceptions.h"
#include "installer/engine/config_files/config_text.h"
#include "installer/engine/base/engine_log.h"
#include "platform/core/files.h"
#include "platform/core/input_file.h"
#include "platform/core/text_case.h"

namespace orv::installer {

std::vector<std::string> splitConfigLines(std::string_view bytes) {
    // find returns npos when there is no zero byte, and substr(0, npos) then keeps the whole text;
    // with one, the zero byte and all bytes after it are dropped.
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, end - start));
        // A CR LF pair is taken as one break and a lone CR or LF as one, so "a\r\nb\n" gives {"a",
        // "b"} but "a\n\rb" gives {"a", "", "b"}; a final break adds no empty line.
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

namespace {

// Maps each outcome of the platform read to one result: the bytes, or orv::EFOpenError with a
// reason; only a file that is too large also gets an engine log line.
std::string readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    platform::InputFile file = platform::readInputFile(path, maxBytes);
    const auto fail = [&](const std::string& reason) {
        return EFOpenError("Cannot open file \"" + path + "\". " + reason);
    };
    switch (file.outcome) {
    case platform::InputOutcome::Read: return std::move(file.bytes);
    case platform::InputOutcome::Missing: throw fail(std::strerror(ENOENT));
    case platform::InputOutcome::TooLarge:
        logFileTooLarge(path, maxBytes);
        throw fail("The file is larger than " + std::to_string(maxBytes) + " bytes");
    case platform::InputOutcome::Unreadable: break;
    }
    // Only the Unreadable outcome reaches here; its reason is the text of the platform's error
    // code.
    throw fail(std::strerror(file.error));
}

} // namespace

void logFileTooLarge(const std::string& path, std::uint64_t maxBytes) {
    WriteEngineLog("*** ERROR! - File " + path + " is not read: it is larger than " + std::to_string(maxBytes) +
                   " bytes");
}

std::string readConfigBytes(const std::string& path, std::uint64_t maxBytes) {
    return readWholeFile(platform::resolveCaseInsensitive(path), maxBytes);
}

// path_ is declared before lines_, so it is initialised first and the file is read under its
// case-resolved name; swapping the members would read an empty path.
ConfigFile::ConfigFile(const std::string& path)
    : path_(platform::resolveCaseInsensitive(path)),
      lines_(splitConfigLines(readWholeFile(path_, platform::kMaxSettingsFileBytes))) {}

// Linear search for the first match, so a duplicate line later in the file is never found.
std::optional<std::size_t> ConfigFile::find(std::string_view line) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (platform::equalsIgnoreCase(lines_[i], line)) return i;
    return std::nullopt;
}

void ConfigFile::replace(std::size_t index, std::string line) {
    // at() throws std::out_of_range for an index past the end instead of writing outside the list.
    lines_.at(index) = std::move(line);
}

void ConfigFile::append(std::string line) {
    lines_.push_back(std::move(line));
}

void ConfigFile::save() const {
    // The attribute is checked here: the system doesn't enforce it for root.
    if (platform::isReadOnly(path_))
        throw EFCreateError("Cannot create file \"" + path_ + "\". The file is read-only");
    std::string bytes;
    // Every line, the last included, gets CR LF, so an empty list writes an empty file and a file
    // without a final break gains one.
    for (const std::string& line : lines_) bytes += line + "\r\n";
    platform::writeFileAtomic(path_, bytes);
}

// The name is matched on a lower-cased copy, so key must be given in lower case, but the value is
// cut from the original line and keeps its case; the original line's first "=" is searched anew
// because removing blanks shifts positions. "App.Qz.Data.Profile = ABC ;x" gives "ABC ;x" with
// removeBlanks and " ABC ;x" without.
std::string findConfigValue(const std::vector<std::string>& lines, std::string_view key, bool removeBlanks) {
    for (const std::string& line : lines) {
        std::string folded = platform::asciiLower(line);
        if (removeBlanks) std::erase(folded, ' ');
        const std::size_t equals = folded.find('=');
        if (equals == std::string::npos || trimmed(std::string_view(folded).substr(0, equals)) != key) continue;
        const std::string_view value = std::string_view(line).substr(line.find('=') + 1);
        return std::string(removeBlanks ? trimmed(value) : value);
    }
    // An absent key and an empty value both give "", so callers can't tell them apart.
    return {};
}

} // namespace orv::installer
