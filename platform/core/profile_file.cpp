// Profile (INI) files (see profile_file.h). The file is kept as its original lines, each
// with its own line end, so that a write can change one line and leave every other
// byte as it was.
#include "platform/core/profile_file.h"

#include "platform/core/encoding.h"
#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/folder_lock.h"
#include "platform/core/input_file.h"
#include "platform/core/text_case.h"

#include <sys/stat.h>

#include <mutex>
#include <optional>

namespace orv::platform {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kNewLine = "\r\n";

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The whole file, or nothing when there is no regular file. Throws when it can't be read
// or is larger than profile files are.
std::optional<std::string> readExistingFile(const std::string& path) {
    InputFile file = readInputFile(path, kMaxSettingsFileBytes);
    switch (file.outcome) {
    case InputOutcome::Read: return std::move(file.bytes);
    case InputOutcome::Missing: return std::nullopt;
    case InputOutcome::TooLarge:
        throw EInOutError("File \"" + path + "\" is larger than " + std::to_string(kMaxSettingsFileBytes) +
                          " bytes");
    case InputOutcome::Unreadable: break;
    }
    throw EFOpenError("Cannot open file \"" + path + "\"");
}

struct Line {
    std::string text; // without its line end
    std::string end;  // "\r\n", "\n" or "" (last line without one)
};

struct KeyLine {
    std::string_view key;
    std::string_view value; // trimmed, quotes still on
};

// The name of a "[section]" line (text up to the last ']', blanks trimmed).
std::optional<std::string_view> sectionOf(std::string_view text) {
    text = trimmed(text);
    if (!text.starts_with('[')) return std::nullopt;
    const size_t close = text.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimmed(text.substr(1, close - 1));
}

// A "key=value" line; a line without '=' is a key without value. Blank lines,
// comments (';') and section headers are none.
std::optional<KeyLine> keyOf(std::string_view text) {
    text = trimmed(text);
    if (text.empty() || text.starts_with(';') || sectionOf(text)) return std::nullopt;
    const size_t equals = text.find('=');
    KeyLine line{trimmed(text.substr(0, equals)), {}};
    if (equals != std::string_view::npos) line.value = trimmed(text.substr(equals + 1));
    if (line.key.empty()) return std::nullopt;
    return line;
}

std::string withoutQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// One profile file in memory. Names given to it are in the file's encoding.
class ProfileText {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit ProfileText(std::string_view bytes) {
        while (!bytes.empty()) {
            const size_t newline = bytes.find('\n');
            std::string_view text = bytes.substr(0, newline);
            std::string end;
            if (newline != std::string_view::npos) {
                end = "\n";
                if (text.ends_with('\r')) {
                    text.remove_suffix(1);
                    end = std::string(kNewLine);
                }
            }
            lines_.push_back({std::string(text), std::move(end)});
            bytes.remove_prefix(newline == std::string_view::npos ? bytes.size() : newline + 1);
        }
    }

    std::string bytes() const {
        std::string result;
        for (const auto& line : lines_) result += line.text + line.end;
        return result;
    }

    std::vector<std::string> sectionNames() const {
        std::vector<std::string> names;
        for (const auto& line : lines_)
            if (auto name = sectionOf(line.text)) names.emplace_back(*name);
        return names;
    }

    // Index of the first header of the section.
    size_t findSection(std::string_view section) const {
        for (size_t i = 0; i < lines_.size(); ++i) {
            auto name = sectionOf(lines_[i].text);
            if (name && equalsIgnoreCase(*name, section)) return i;
        }
        return npos;
    }

    // Index of the line after the section's last line (the next header or the end).
    size_t sectionEnd(size_t header) const {
        size_t i = header + 1;
        while (i < lines_.size() && !sectionOf(lines_[i].text)) ++i;
        return i;
    }

    size_t findKey(size_t header, std::string_view key) const {
        for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i) {
            auto line = keyOf(lines_[i].text);
            if (line && equalsIgnoreCase(line->key, key)) return i;
        }
        return npos;
    }

    std::vector<std::string> keyNames(size_t header) const {
        std::vector<std::string> names;
        for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i)
            if (auto line = keyOf(lines_[i].text)) names.emplace_back(line->key);
        return names;
    }

    KeyLine keyLine(size_t index) const { return *keyOf(lines_[index].text); }

    void replaceLine(size_t index, std::string text) { lines_[index].text = std::move(text); }

    // Inserts a CR LF line; a line before it that ends the file gets its line end first.
    void insertLine(size_t index, std::string text) {
        if (index > 0 && lines_[index - 1].end.empty()) lines_[index - 1].end = kNewLine;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), {std::move(text), std::string(kNewLine)});
    }

    void eraseLines(size_t first, size_t last) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(first), lines_.begin() + static_cast<std::ptrdiff_t>(last));
    }

    size_t lineCount() const { return lines_.size(); }

    // Where a new key of the section goes: after its last key line, else after the header.
    size_t newKeyPosition(size_t header) const {
        size_t position = header + 1;
        for (size_t i = header + 1, end = sectionEnd(header); i < end; ++i)
            if (keyOf(lines_[i].text)) position = i + 1;
        return position;
    }

private:
    std::vector<Line> lines_;
};

// A name or value as it is looked up / stored in the file.
std::string fileText(std::string_view utf8) { return utf8ToCp1252(trimmed(utf8)); }

bool breaksLine(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool isStorable(std::string_view section, std::string_view key, std::string_view value) {
    return !section.empty() && !key.empty() && !breaksLine(section) && !breaksLine(key) && !breaksLine(value) &&
           key.find('=') == std::string_view::npos && !key.starts_with('[') && !key.starts_with(';');
}

// Loads the file, lets change edit it and saves it when change returns true.
// False when the file can't be read or written; changes nothing then.
template <typename Change>
bool editFile(const std::string& path, bool createMissing, Change change) {
    // Two threads or processes editing the same file must not lose each other's change.
    static std::mutex editing;
    const std::lock_guard lock(editing);
    try {
        const FolderLock folderLock = FolderLock::forFileIn(path);
        const std::string resolved = resolveCaseInsensitive(path);
        const auto bytes = readExistingFile(resolved);
        // A folder, FIFO or device at the name is never replaced by a file.
        struct stat st;
        if (!bytes && ::stat(resolved.c_str(), &st) == 0) return false;
        if (!bytes && !createMissing) return true;
        ProfileText text(bytes.value_or(""));
        if (!change(text)) return true;
        if (isReadOnly(resolved)) return false;
        writeFileAtomic(resolved, text.bytes());
        return true;
    } catch (const Exception&) {
        return false;
    }
}

std::vector<std::string> toUtf8(const std::vector<std::string>& names) {
    std::vector<std::string> result;
    result.reserve(names.size());
    for (const auto& name : names) result.push_back(cp1252ToUtf8(name));
    return result;
}

} // namespace

struct ProfileSnapshot::Contents {
    ProfileText text;
};

ProfileSnapshot::ProfileSnapshot(const std::string& path) {
    InputFile file = readInputFile(resolveCaseInsensitive(path), kMaxSettingsFileBytes);
    outcome_ = file.outcome;
    contents_ = std::make_unique<const Contents>(Contents{ProfileText(file.bytes)});
}

ProfileSnapshot::~ProfileSnapshot() = default;

std::string ProfileSnapshot::readString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) const {
    const ProfileText& text = contents_->text;
    const size_t header = text.findSection(fileText(section));
    if (header == ProfileText::npos) return std::string(defaultValue);
    const size_t line = text.findKey(header, fileText(key));
    if (line == ProfileText::npos) return std::string(defaultValue);
    return cp1252ToUtf8(withoutQuotes(text.keyLine(line).value));
}

std::vector<std::string> ProfileSnapshot::sectionNames() const { return toUtf8(contents_->text.sectionNames()); }

std::vector<std::string> ProfileSnapshot::keyNames(std::string_view section) const {
    const ProfileText& text = contents_->text;
    const size_t header = text.findSection(fileText(section));
    if (header == ProfileText::npos) return {};
    return toUtf8(text.keyNames(header));
}

ProfileFile::ProfileFile(std::string path) : path_(std::move(path)) {}

std::string ProfileFile::readString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    return ProfileSnapshot(path_).readString(section, key, defaultValue);
}

bool ProfileFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string fileSection = fileText(section), fileKey = fileText(key);
    const std::string fileValue = utf8ToCp1252(value);
    if (!isStorable(fileSection, fileKey, fileValue)) return false;
    return editFile(path_, true, [&](ProfileText& text) {
        const size_t header = text.findSection(fileSection);
        if (header == ProfileText::npos) {
            text.insertLine(text.lineCount(), "[" + fileSection + "]");
            text.insertLine(text.lineCount(), fileKey + "=" + fileValue);
            return true;
        }
        const size_t line = text.findKey(header, fileKey);
        if (line == ProfileText::npos) {
            text.insertLine(text.newKeyPosition(header), fileKey + "=" + fileValue);
            return true;
        }
        const KeyLine existing = text.keyLine(line);
        if (existing.value == fileValue) return false;
        text.replaceLine(line, std::string(existing.key) + "=" + fileValue);
        return true;
    });
}

bool ProfileFile::deleteKey(std::string_view section, std::string_view key) {
    return editFile(path_, false, [&](ProfileText& text) {
        const size_t header = text.findSection(fileText(section));
        if (header == ProfileText::npos) return false;
        const size_t line = text.findKey(header, fileText(key));
        if (line == ProfileText::npos) return false;
        text.eraseLines(line, line + 1);
        return true;
    });
}

bool ProfileFile::deleteSection(std::string_view section) {
    return editFile(path_, false, [&](ProfileText& text) {
        const size_t header = text.findSection(fileText(section));
        if (header == ProfileText::npos) return false;
        text.eraseLines(header, text.sectionEnd(header));
        return true;
    });
}

std::vector<std::string> ProfileFile::sectionNames() const { return ProfileSnapshot(path_).sectionNames(); }

std::vector<std::string> ProfileFile::keyNames(std::string_view section) const {
    return ProfileSnapshot(path_).keyNames(section);
}

} // namespace orv::platform
