#include "generator/engine/base/working_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "generator/engine/base/engine_state.h"
#include "platform/core/files.h"
#include "platform/core/special_folders.h"

namespace orv {

namespace {

// Tries of numbered names when even the pid names are taken by links or other users.
constexpr int kMaxNameTries = 100;

std::string withoutTrailingSeparator(std::string name) {
    while (!name.empty() && name.back() == '/') name.pop_back();
    return name;
}

// Opens and locks the lock file; -1 when another instance holds it or it isn't ours.
int lockPlainNames(const std::string& lockPath) {
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A folder we may use: missing, or a real folder (not a link) of our own user.
bool usable(const std::string& folder) {
    struct stat info {};
    if (::lstat(withoutTrailingSeparator(folder).c_str(), &info) != 0) return errno == ENOENT;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

WorkingFolderPaths withSuffix(const std::string& base, const WorkingFolderPaths& names, const std::string& suffix) {
    auto folder = [&](const std::string& name) { return base + withoutTrailingSeparator(name) + suffix + "/"; };
    return {folder(names.tempFolder), folder(names.previewTempFolder), folder(names.bumpTempFolder)};
}

} // namespace

WorkingFolders::WorkingFolders(const std::string& base, const WorkingFolderPaths& names, long ownId) {
    const std::string root = platform::withTrailingSeparator(base);
    if (root.empty() || root == "/") return;
    lockFd_ = lockPlainNames(root + withoutTrailingSeparator(names.tempFolder) + ".lock");

    const std::string ownSuffix = "_" + std::to_string(ownId);
    for (int attempt = lockFd_ >= 0 ? 0 : 1; attempt <= kMaxNameTries; ++attempt) {
        const std::string suffix =
            attempt == 0 ? "" : attempt == 1 ? ownSuffix : ownSuffix + "_" + std::to_string(attempt);
        const WorkingFolderPaths candidate = withSuffix(root, names, suffix);
        if (!usable(candidate.tempFolder) || !usable(candidate.previewTempFolder) ||
            !usable(candidate.bumpTempFolder))
            continue;
        paths_ = candidate;
        break;
    }
    // Leftovers of an earlier run; a failure (files in use) leaves the rest to be used.
    for (const std::string* folder : {&paths_.tempFolder, &paths_.previewTempFolder, &paths_.bumpTempFolder}) {
        if (!folder->empty()) platform::deleteTree(withoutTrailingSeparator(*folder), root);
    }
}

WorkingFolders::~WorkingFolders() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::string teskAppDataFolder() { return platform::commonAppDataFolder() + "/Orvelin/TeskGenerator/"; }

void initWorkingFolders() {
    static std::unique_ptr<WorkingFolders> claim;
    std::string base;
    WorkingFolderPaths names{"tesk_tmp", "tesk_preview_tmp", "tesk_bump_tmp"};
    try {
        base = platform::tempFolder();
        if (base.empty()) {
            base = teskAppDataFolder();
            names = {"temp", "temp_preview", "temp_bump"};
        }
    } catch (const std::exception&) {
        return; // no folder at all: the working folders stay empty and every use fails
    }
    claim.reset(); // a second call claims anew, not against itself
    claim = std::make_unique<WorkingFolders>(base, names, static_cast<long>(::getpid()));
    EngineState& state = engineState();
    state.tempFolder = claim->paths().tempFolder;
    state.previewTempFolder = claim->paths().previewTempFolder;
    state.bumpTempFolder = claim->paths().bumpTempFolder;
}

platform::Durability durabilityFor(const std::string& path) {
    const EngineState& state = engineState();
    for (const std::string* folder : {&state.tempFolder, &state.previewTempFolder, &state.bumpTempFolder})
        if (!folder->empty() && path.size() > folder->size() && path.compare(0, folder->size(), *folder) == 0 &&
            folder->back() == '/' && path.find("/../", folder->size() - 1) == std::string::npos)
            return platform::Durability::none;
    return platform::Durability::contentAndName;
}

void writeWholeFile(const std::string& path, std::string_view bytes) {
    if (durabilityFor(path) == platform::Durability::none) platform::writeScratchFileAtomic(path, bytes);
    else platform::writeFileAtomic(path, bytes);
}

} // namespace orv
