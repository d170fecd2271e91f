/*
 * Runs the C host against the fixture machine and reads back what it did. SetUp lays out three
 * applications, their maker keys in the hive and the package folder, and archive and script write
 * packages into that folder. startHost launches the host with the library, record file, default
 * folder and host list: directly for the same user, or forked and dropped to hostUser after the
 * private home was opened to everyone. install waits for the host and splits its record into
 * codes, report and calls. The stop and wait helpers hold a host stopped at a step and watch the
 * engine log through inotify and a pidfd, and tree fingerprints the machine folder and hive so
 * that installations can be compared.
 */
#include "install_fixture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <grp.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <filesystem>

#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/install_lock.h"
#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/config_files/config_text.h"
#include "platform/core/text_case.h"
#include "testing/temp_dir.h"

// Hosts receive this process's environment, so variables set with setenv or ScopedEnv, such as
// ORVDL_HOST_STOP_AT, reach them.
extern char** environ;

namespace orv::installer::testing {

namespace fs = std::filesystem;
using orv::testing::makerKey;

namespace {

// Short stand-in for a file's bytes, so a failed comparison prints readably.
std::string fingerprint(const std::string& bytes) {
    // Equal bytes give equal fingerprints within one run, and the size makes a difference in
    // length visible at once.
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Whether the log's bytes hold the line whole. A log read while the library writes to it
// may end inside a line.
bool holdsLine(const std::string& bytes, const std::string& line) {
    // A match counts only at the very start or right after a CRLF, and only with its own CRLF. For
    // bytes "xxa\r\na\r\n" and line "a", the hit at 2 follows "xx" and is skipped; the hit at 5
    // follows "\r\n" and counts. A line cut off before its CRLF is not counted.
    const std::string whole = line + "\r\n";
    for (std::size_t at = 0; (at = bytes.find(whole, at)) != std::string::npos; ++at)
        if (at == 0 || bytes.compare(at - 2, 2, "\r\n") == 0) return true;
    return false;
}

// Whatever the test's hosts made so far, written and passed by every user, so that a host
// of another user may go on with it.
void openPrivateHomeToEveryone() {
    // Files gain read and write for everyone but no execute bits. Folders gain every bit, so
    // another user may enter them and create entries in them.
    constexpr fs::perms kEveryoneWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
    // The opened root is HOME's parent. perm_options::add only adds bits and never removes any.
    const fs::path root = fs::path(std::getenv("HOME")).parent_path();
    fs::permissions(root, fs::perms::all, fs::perm_options::add);
    // Links are skipped because fs::permissions follows a link by default and would change its
    // target instead.
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (!item.is_symlink())
            fs::permissions(item.path(), item.is_directory() ? fs::perms::all : kEveryoneWrites, fs::perm_options::add);
}

} // namespace

// The profile key's value is split by listItems, and empty items are dropped. The rest are
// upper-cased in ASCII so case doesn't matter, and duplicates merge in the set.
std::set<std::string> registeredIn(const std::string& cfgFile) {
    std::set<std::string> ids;
    for (const std::string& item : listItems(ReadCfgValue(cfgFile, kProfileKey)))
        if (!item.empty()) ids.insert(platform::asciiUpper(item));
    return ids;
}

std::map<std::string, std::string> contentBelow(const fs::path& root) {
    std::map<std::string, std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(root))
        items[item.path().lexically_relative(root).string()] =
            item.is_directory() ? std::string("<folder>") : orv::testing::readFile(item.path());
    return items;
}

// Matched by the ".~orvzip" file-name prefix at any depth; this includes the extraction's record
// file.
std::vector<fs::path> stagingFilesBelow(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.path().filename().string().starts_with(".~orvzip")) found.push_back(item.path());
    return found;
}

// The base detection setup runs first. prepareMachine runs last, after the application files and
// the hive keys are in place.
void InstallTest::SetUp() {
    DetectionTest::SetUp();
    fs::create_directories(packages());
    data.profilesFolder();
    ld.file("bin/tablo.exe").web10("", "");
    shs.file("bin/shaper.exe").web10("", "");
    interio.file("bin/interio.exe").web11(data.registrationPath());
    // Each maker key's Path names its application's folder.
    hive.text(makerKey("Lumo.tablo"), "Path", ld.folder())
        .text(makerKey("SHS"), "Path", shs.folder())
        .text(makerKey("Norvik Interio"), "Path", interio.folder());
    prepareMachine();
}

void InstallTest::archive(const std::string& name, const std::vector<orv::testing::RawEntry>& entries) const {
    orv::testing::writeRawArchive(packages() + name, entries);
}

std::string InstallTest::script(const std::string& package, const std::vector<std::string>& lines) const {
    std::string text;
    // Every line gains the leading field "1;" and a CRLF, so {"abc;init"} becomes
    // "1;abc;init\r\n". The returned path has no ".zsk".
    for (const std::string& line : lines) text += "1;" + line + "\r\n";
    orv::testing::writeFile(packages() + package + ".zsk", text);
    return packages() + package;
}

int InstallTest::startHost(const std::vector<std::string>& packages, const std::string& defaultFolder) const {
    // The host's arguments, in order: library, record file, default folder, host-list path, then
    // the packages. argv points into args' strings, so args must outlive the spawn.
    std::vector<std::string> args{ORVDL_INSTALL_HOST, ORVDL_LIBRARY, recordFile(), defaultFolder, home / "host-list.txt"};
    args.insert(args.end(), packages.begin(), packages.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // For the same user the host is spawned directly; a spawn failure gives -1.
    if (hostUser == ::geteuid()) {
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }
    // The child drops supplementary groups, then the group, then the user. Once the user id is no
    // longer root, the other two calls would fail. hostUser serves as both uid and gid. Any
    // failure, including a failed execve, ends the child with 127.
    openPrivateHomeToEveryone();
    pid = ::fork();
    if (pid == 0) {
        ::umask(0); // what it writes, everyone may replace
        if (::setgroups(0, nullptr) == 0 && ::setgid(hostUser) == 0 && ::setuid(hostUser) == 0)
            ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    return pid;
}

// The ids are dropped in a forked child so that this process keeps its own. access then checks the
// host and library with the dropped ids. A failed fork gives false.
bool InstallTest::userMayRunHost(uid_t user) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool may = ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0 &&
                         ::access(ORVDL_INSTALL_HOST, X_OK) == 0 && ::access(ORVDL_LIBRARY, R_OK) == 0;
        ::_exit(may ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int InstallTest::startHostStoppedAt(const std::string& step, const std::vector<std::string>& packages,
                                    const std::string& defaultFolder, std::size_t times) const {
    int pid;
    {
        // The variable's value is "<step>:<times>". It is set only while this one host is spawned,
        // so later hosts don't stop.
        const orv::testing::ScopedEnv stop("ORVDL_HOST_STOP_AT", (step + ":" + std::to_string(times)).c_str());
        pid = startHost(packages, defaultFolder);
    }
    int status = 0;
    // With WUNTRACED, waitpid also returns when the child stops. A host that ended instead is
    // reaped, and the result is -1.
    if (pid <= 0 || ::waitpid(pid, &status, WUNTRACED) != pid) return -1;
    return WIFSTOPPED(status) ? pid : -1;
}

bool InstallTest::secondWaitsForFirst(const std::string& step, const Installation& first, const Installation& second,
                                      const std::string& waitingLine, int firstId) const {
    const int held = startHostStoppedAt(step, first.packages, first.defaultFolder);
    if (held <= 0) {
        ADD_FAILURE() << "the first installation ended before it reached the step " << step;
        return false;
    }
    // A held first host with the wrong id is killed and reaped before the failure is reported.
    if (firstId > 0 && held != firstId) {
        endOfHost(held, true);
        ADD_FAILURE() << "the first installation has the process id " << held << ", not " << firstId
                      << ": this proves nothing";
        return false;
    }
    const int other = startHost(second.packages, second.defaultFolder);
    // This blocks while the first host stays stopped. SIGCONT then lets it go on, and both hosts
    // are reaped whatever waited holds.
    const bool waited = waitForLogLine(other, waitingLine);
    ::kill(held, SIGCONT);
    EXPECT_EQ(endOfHost(held), 0);
    EXPECT_EQ(endOfHost(other), 0);
    return waited;
}

bool InstallTest::waitForLogLine(int process, const std::string& line) const {
    // The log's folder is watched with IN_CREATE as well, so a log created after the start is
    // seen. The pidfd becomes readable when the process ends. The log is checked before each wait,
    // so a line already written returns at once. If either descriptor or the watch can't be set
    // up, the result is false without waiting.
    const int changes = ::inotify_init1(IN_CLOEXEC);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
    bool seen = false;
    if (changes >= 0 && ended >= 0 &&
        ::inotify_add_watch(changes, fs::path(logFile).parent_path().c_str(), IN_MODIFY | IN_CREATE) >= 0) {
        while (!(seen = holdsLine(logBytes(), line))) {
            pollfd events[] = {{changes, POLLIN, 0}, {ended, POLLIN, 0}};
            // An interrupted poll just goes round again.
            if (::poll(events, 2, -1) < 0 && errno != EINTR) break;
            // After the process has ended, the log is read once more, which catches a line written
            // just before the exit.
            if (events[1].revents) {
                seen = holdsLine(logBytes(), line);
                break;
            }
            // Draining the inotify events lets the next poll block until new changes arrive.
            char buffer[4096];
            (void)!::read(changes, buffer, sizeof buffer);
        }
    }
    if (changes >= 0) ::close(changes);
    if (ended >= 0) ::close(ended);
    return seen;
}

int InstallTest::endOfHost(int process, bool kill) {
    if (process <= 0) return -1;
    if (kill) ::kill(process, SIGKILL);
    int status = 0;
    if (::waitpid(process, &status, 0) != process) return -1;
    // For example, SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status); // as a shell tells it: which signal ended it
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

InstallTest::HostRun InstallTest::install(const std::vector<std::string>& packages, const std::string& defaultFolder,
                                          const std::string& hostList) const {
    // The old record and host list are removed first, so a host that writes nothing leaves run
    // empty rather than stale. With "-" no host-list file exists, though its path is still passed.
    fs::remove(recordFile());
    fs::remove(home / "host-list.txt");
    if (hostList != "-") orv::testing::writeFile(home / "host-list.txt", hostList);
    HostRun run;
    const int pid = startHost(packages, defaultFolder);
    int status = 0;
    // status stays -1 when the host didn't start, or a signal ended it.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    const std::string record = fs::exists(recordFile()) ? orv::testing::readFile(recordFile()) : "";
    std::size_t start = 0;
    // Only lines ended by '\n' are taken, so an unfinished last line is dropped. "installPackage "
    // is 15 characters and "report " is 7, so "installPackage -12" yields the code -12.
    for (std::size_t end; (end = record.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = record.substr(start, end - start);
        if (line.starts_with("installPackage ")) run.codes.push_back(std::stoi(line.substr(15)));
        else if (line.starts_with("report ")) run.report.push_back(line.substr(7));
        else run.calls.push_back(line);
    }
    return run;
}

std::map<std::string, std::string> InstallTest::tree() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home / "machine")) {
        // Every installation leaves them, whatever it ends with.
        if (entry.path().filename() == kInstallLockFile || entry.path().filename() == kEditLockFile) continue;
        const std::string path = entry.path().string();
        files[path] = entry.is_regular_file() ? fingerprint(orv::testing::readFile(path)) : std::string("<folder>");
    }
    // Keyed "machine.reg" rather than by a path, so the hive is compared alongside the files.
    files["machine.reg"] = fingerprint(orv::testing::machineHiveText());
    return files;
}

} // namespace orv::installer::testing
