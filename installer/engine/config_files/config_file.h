#pragma once
// The line list of an application configuration file ("default.cfg" and the
// registration file): key "=" value lines in 8-bit text. Lines end in CR, LF or CR LF;
// a zero byte ends the text; no byte-order mark is recognised. Saving writes every
// line back followed by CR LF, the lines not changed byte for byte as they were read.
// Only a regular file of at most platform::kMaxSettingsFileBytes is read; anything else
// counts as missing, and a larger file is refused with an engine log line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// Command scripts hold a few lines; a larger one is refused.
inline constexpr std::uint64_t kMaxScriptBytes = std::uint64_t{64} << 10;

// The engine log line for a file refused for its size.
void logFileTooLarge(const std::string& path, std::uint64_t maxBytes);

// The bytes of a regular file of at most maxBytes (its name resolved ignoring case).
// Throws orv::EFOpenError when it is missing, no regular file, larger or unreadable.
std::string readConfigBytes(const std::string& path, std::uint64_t maxBytes);

// The lines of a file's bytes, by the rules above.
std::vector<std::string> splitConfigLines(std::string_view bytes);

class ConfigFile {
public:
    // Reads the file (its name resolved ignoring case). Throws orv::EFOpenError when it
    // is missing, no regular file, too large or can't be read.
    explicit ConfigFile(const std::string& path);

    const std::string& path() const { return path_; }
    // The lines as read (Windows-1252 bytes).
    const std::vector<std::string>& lines() const { return lines_; }

    // Index of the first line equal to line ignoring ASCII case.
    std::optional<std::size_t> find(std::string_view line) const;
    void replace(std::size_t index, std::string line);
    void append(std::string line);

    // Writes all lines back atomically. Throws orv::EFCreateError when the file is
    // read-only, orv::EInOutError when writing fails; the file is then unchanged.
    void save() const;

private:
    std::string path_;
    std::vector<std::string> lines_;
};

// The value of the first entry named key (ASCII case ignored, blanks around the name
// ignored): with removeBlanks every blank of the line is ignored when the name is
// taken and the value comes back trimmed; without it the value is exactly the text
// after the first "=". Empty when no line matches. Bytes as in the file.
std::string findConfigValue(const std::vector<std::string>& lines, std::string_view key, bool removeBlanks);

} // namespace orv::installer
