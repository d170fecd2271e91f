// Records of what extraction runs stage, and the removal of what killed runs left (see
// zip_staging_record.h).
#include "foundation/zip/zip_staging_record.h"

#include "foundation/zip/zip_types.h"
#include "platform/core/files.h"
#include "platform/core/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace orv {

namespace {

constexpr std::string_view kPrefix = ".~orvzip";
constexpr std::string_view kRecordSuffix = ".run";
// Items of a record: the kind, the path relative to the root, NUL; a backup adds the name
// of the file it keeps, NUL. Entry names never hold a NUL.
constexpr char kTemporaryItem = 't';
constexpr char kBackupItem = 'b';

std::atomic<unsigned long long> serial{0};

std::string_view suffixOf(ZipStagingKind kind) { return kind == ZipStagingKind::temporary ? ".tmp" : ".bak"; }

// The numbers between the prefix and the suffix, separated by '_'; nullopt when the name
// isn't made so or holds another count of them.
std::optional<std::vector<unsigned long long>> numbersIn(std::string_view name, std::string_view suffix,
                                                         std::size_t count) {
    if (!name.starts_with(kPrefix) || !name.ends_with(suffix)) return std::nullopt;
    name = name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
    std::vector<unsigned long long> numbers;
    while (numbers.size() < count) {
        unsigned long long number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error != std::errc() || end == name.data()) return std::nullopt;
        numbers.push_back(number);
        name.remove_prefix(static_cast<std::size_t>(end - name.data()));
        if (numbers.size() < count) {
            if (!name.starts_with('_')) return std::nullopt;
            name.remove_prefix(1);
        }
    }
    if (!name.empty()) return std::nullopt;
    return numbers;
}

std::string numberedName(std::initializer_list<unsigned long long> numbers, std::string_view suffix) {
    std::string name(kPrefix);
    for (const unsigned long long number : numbers) {
        if (name.size() > kPrefix.size()) name += '_';
        name += std::to_string(number);
    }
    return name += suffix;
}

// The writer a record's name gives.
std::optional<platform::ProcessIdentity> writerOf(std::string_view recordName) {
    const auto numbers = numbersIn(recordName, kRecordSuffix, 3);
    if (!numbers) return std::nullopt;
    return platform::ProcessIdentity{static_cast<pid_t>((*numbers)[0]), (*numbers)[1]};
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// A relative path of plain names whose last one has the kind's naming.
bool isRecordablePath(std::string_view path, ZipStagingKind kind) {
    if (path.empty() || path.starts_with('/')) return false;
    std::size_t start = 0;
    for (std::size_t end; (end = path.find('/', start)) != std::string_view::npos; start = end + 1)
        if (!isPlainName(path.substr(start, end - start))) return false;
    return isStagingName(path.substr(start), kind);
}

// Removes (or for a backup whose file is missing, puts back) what one record names.
std::size_t removeRecorded(const fs::path& root, const fs::path& record) {
    std::ifstream in(record, std::ios::binary);
    const std::string items((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t removed = 0;
    const auto field = [&](std::size_t& at) -> std::optional<std::string_view> {
        const std::size_t end = items.find('\0', at);
        if (end == std::string::npos) return std::nullopt; // the write a kill cut short
        const std::string_view text = std::string_view(items).substr(at, end - at);
        at = end + 1;
        return text;
    };
    for (std::size_t at = 0; at < items.size();) {
        const char kind = items[at++];
        if (kind != kTemporaryItem && kind != kBackupItem) break;
        const auto path = field(at);
        const auto target = kind == kBackupItem ? field(at) : std::optional<std::string_view>("");
        if (!path || !target) break;
        if (!isRecordablePath(*path, kind == kBackupItem ? ZipStagingKind::backup : ZipStagingKind::temporary))
            continue;
        const std::string file = (root / *path).string();
        // A backup whose file is missing was moved aside and never put back: it is the file.
        if (kind == kBackupItem && isPlainName(*target) &&
            platform::renameRegularFileBelow(file, std::string(*target), root.string())) {
            ++removed;
            continue;
        }
        if (platform::deleteRegularFileBelow(file, root.string())) ++removed;
    }
    return removed;
}

fs::path normalRoot(const fs::path& root) {
    fs::path normal = root.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path(); // no trailing separator: paths below it are relative to its name
    return normal;
}

} // namespace

std::string newStagingName(ZipStagingKind kind) {
    return numberedName({static_cast<unsigned long long>(platform::thisProcessId()), serial++}, suffixOf(kind));
}

bool isStagingName(std::string_view name, ZipStagingKind kind) {
    return numbersIn(name, suffixOf(kind), 2).has_value();
}

ZipStagingRecord::ZipStagingRecord(const fs::path& root) : root_(normalRoot(root)) {
    const platform::ProcessIdentity writer = platform::thisProcess();
    int error = 0;
    for (int attempt = 0; attempt < 100 && !out_.isOpen(); ++attempt) {
        file_ = root_ / numberedName({static_cast<unsigned long long>(writer.pid), writer.startTime, serial++},
                                     kRecordSuffix);
        if (!out_.create(file_.string(), error) && error != EEXIST) break;
    }
    if (!out_.isOpen())
        throw EZipError(ZipResult::writeFailed, "Cannot create file \"" + file_.string() + "\". " +
                                                    std::generic_category().message(error));
}

ZipStagingRecord::~ZipStagingRecord() {
    out_.close();
    std::error_code ec;
    fs::remove(file_, ec);
}

bool ZipStagingRecord::addTemporary(const fs::path& path, std::string* reason) {
    return append(kTemporaryItem, path, {}, reason);
}

bool ZipStagingRecord::addBackup(const fs::path& path, const std::string& target, std::string* reason) {
    return append(kBackupItem, path, target, reason);
}

bool ZipStagingRecord::append(char kind, const fs::path& path, const std::string& target, std::string* reason) {
    std::string item(1, kind);
    item += path.lexically_relative(root_).string();
    item += '\0';
    if (kind == kBackupItem) {
        item += target;
        item += '\0';
    }
    const std::lock_guard lock(mutex_);
    errno = 0;
    if (out_.write(item.data(), item.size())) return true;
    if (reason) *reason = std::generic_category().message(errno != 0 ? errno : ENOSPC);
    return false;
}

std::size_t removeLeftoversOfInterruptedRuns(const std::string& root) {
    if (root.empty()) return 0;
    const fs::path folder = normalRoot(root);
    std::vector<fs::path> records;
    std::error_code ec;
    for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
        const auto writer = writerOf(entry->path().filename().string());
        std::error_code statusError;
        if (writer && fs::is_regular_file(entry->symlink_status(statusError)) && !platform::isRunning(*writer))
            records.push_back(entry->path());
    }
    std::size_t removed = 0;
    for (const fs::path& record : records) {
        removed += removeRecorded(folder, record);
        fs::remove(record, ec);
    }
    return removed;
}

bool isStagingRecordName(std::string_view name) { return writerOf(name).has_value(); }

} // namespace orv
