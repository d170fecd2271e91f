// Benchmark of the package engine's archive work on a generated data package (about
// 10,000 entries in folders, text-like and incompressible data): the extraction as the
// installer runs it (archive check, extraction of all entries or none) against `unzip -tq` followed by
// `unzip -oq`, the package test of checkData alone against `unzip -tq`, and installPackage
// of a one-line "init" script through liborvdl.so (validation, extraction, host report,
// series flags, registration, logs) against the same unzip pair.
// Each step takes alternating rounds and prints the medians of wall and CPU time; the
// trees written are compared with unzip's. The install step also runs a one-pass floor
// of the bench's own (read, inflate with libdeflate, write; one thread) for reference.
// Last, the same install run again after a child doing it was killed once it had staged
// 5,000 temporaries, against an install that was never interrupted.
// Usage: bench_install [total size in MB, default 200] [rounds, default 5]
#include "bench/support.h"
#include "foundation/zip/zip_directory.h"
#include "foundation/zip/zip_staging_record.h"
#include "foundation/zip/zip_writer.h"
#include "installer/engine/base/install_lock.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/packages/package_archives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "installer/include/orvdl.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::bench;

namespace {

constexpr std::uint64_t kEntries = 10000;

// Entries of 0.1 to 1.9 times the mean size, a third of them incompressible, in 50
// series folders below the manufacturer's folder.
void generatePackage(const fs::path& sources, const fs::path& archive, std::uint64_t totalBytes) {
    XorShift random;
    ZipWriter writer(archive.string());
    const std::uint64_t mean = std::max<std::uint64_t>(totalBytes / kEntries, 10);
    writer.addFolder("abc/");
    for (int series = 0; series < 50; ++series) writer.addFolder("abc/series" + std::to_string(series) + "/");
    for (std::uint64_t i = 0; i < kEntries; ++i) {
        const std::uint64_t size = mean / 10 + random.next() % (mean * 18 / 10);
        const fs::path file = sources / ("f" + std::to_string(i));
        writeContent(file, size, i % 3 != 0, random);
        writer.addFile(file.string(), "abc/series" + std::to_string(i % 50) + "/part" + std::to_string(i) + ".geo");
    }
    writer.commit();
}

orvdl_bool ORVDL_CALL acceptList(const char*, TManuPkgFileList) { return 1; }
orvdl_bool ORVDL_CALL noList(const char*, TManuPkgFileList* list, int32_t) {
    *list = nullptr;
    return 1;
}
void ORVDL_CALL keepList(TManuPkgFileList) {}
void* ORVDL_CALL resolveCallback(const char* name) {
    const std::string wanted(name);
    if (wanted == "setManuPkgFileList") return reinterpret_cast<void*>(&acceptList);
    if (wanted == "getManuPkgFileList") return reinterpret_cast<void*>(&noList);
    if (wanted == "deleteList") return reinterpret_cast<void*>(&keepList);
    return nullptr;
}

// The library as a host loads it, with its registry and logs in the benchmark's folder.
struct InstallerLibrary {
    explicit InstallerLibrary(const fs::path& root) : root(root) {
        ::setenv("ORV_REGISTRY_DIR", (root / "registry").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "appdata").c_str(), 1);
        ::unsetenv("HICAD");
        fs::create_directories(root / "registry");
        fs::create_directories(root / "appdata");
        handle = ::dlopen(ORVDL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        initCallbacks = reinterpret_cast<decltype(initCallbacks)>(::dlsym(handle, "initCallbacks"));
        setDefaultFolder = reinterpret_cast<decltype(setDefaultFolder)>(::dlsym(handle, "SetDefaultFolder"));
        installPackage = reinterpret_cast<decltype(installPackage)>(::dlsym(handle, "installPackage"));
        if (initCallbacks) initCallbacks(resolveCallback);
    }
    ~InstallerLibrary() {
        if (handle) ::dlclose(handle);
    }
    bool ready() const { return handle && initCallbacks && setDefaultFolder && installPackage; }
    // The machine as it was before the first install: empty registry, no engine log.
    void resetMachine() const {
        for (const fs::path& folder : {root / "registry", root / "appdata/Orvelin/Lumo.refresh/MIG"})
            for (const auto& file : fs::directory_iterator(folder))
                if (file.is_regular_file()) fs::remove(file.path());
    }

    fs::path root;

    void* handle = nullptr;
    orvdl_bool(ORVDL_CALL* initCallbacks)(TCallbackResolver) = nullptr;
    int32_t(ORVDL_CALL* setDefaultFolder)(const char*) = nullptr;
    int32_t(ORVDL_CALL* installPackage)(const char*) = nullptr;
};

// One contestant's run: wall time, CPU time (all threads), peak memory.
struct Measure {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};
using Contestant = std::function<bool(Measure&)>;

// Work in this process.
bool ours(const std::function<bool()>& work, Measure& measure) {
    const double cpuBefore = cpuSecondsUsed();
    const bool ok = inProcess(work, measure.seconds, measure.peakMiB);
    measure.cpuSeconds = cpuSecondsUsed() - cpuBefore;
    return ok;
}

// A program beside this process, or several one after the other: their times and largest
// peak. False: one failed.
bool programs(const std::vector<std::vector<std::string>>& commands, Measure& measure) {
    measure = {};
    for (const auto& argv : commands) {
        const ProgramRun run = runMeasured(argv, {}, true);
        if (run.exitCode != 0) return false;
        measure.seconds += run.seconds;
        measure.cpuSeconds += run.cpuSeconds;
        measure.peakMiB = std::max(measure.peakMiB, run.peakMiB);
    }
    return true;
}

struct Outcome {
    Samples seconds;
    Samples cpuSeconds;
    double peakMiB = 0;
};

// A ratio of two contestants' median wall times against its goal.
struct Goal {
    std::size_t mine;
    std::size_t other;
    double atMost;
};

// The contestants `rounds` times, taking turns at going first, each after before(its
// index); stops the benchmark when one fails.
void compare(const char* step, int rounds, const std::vector<std::pair<const char*, Contestant>>& contestants,
             const std::function<void(std::size_t)>& before, const std::vector<Goal>& goals) {
    std::vector<Outcome> outcome(contestants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < contestants.size(); ++turn) {
            const std::size_t side = (turn + static_cast<std::size_t>(round)) % contestants.size();
            before(side);
            Measure measure;
            if (!contestants[side].second(measure)) {
                std::fprintf(stderr, "%s: %s failed\n", step, contestants[side].first);
                std::exit(1);
            }
            outcome[side].seconds.add(measure.seconds);
            outcome[side].cpuSeconds.add(measure.cpuSeconds);
            outcome[side].peakMiB = std::max(outcome[side].peakMiB, measure.peakMiB);
        }
    }
    std::printf("%s\n", step);
    for (std::size_t side = 0; side < contestants.size(); ++side)
        std::printf("  %-6s wall %s   cpu %s   peak %6.1f MiB\n", contestants[side].first,
                    outcome[side].seconds.text().c_str(), outcome[side].cpuSeconds.text().c_str(),
                    outcome[side].peakMiB);
    for (const Goal& goal : goals) {
        const double ratio = outcome[goal.mine].seconds.median() / outcome[goal.other].seconds.median();
        const double cpuRatio = outcome[goal.mine].cpuSeconds.median() / outcome[goal.other].cpuSeconds.median();
        std::printf("  %s / %s: wall %.2f (goal <= %.2f: %s), cpu %.2f\n", contestants[goal.mine].first,
                    contestants[goal.other].first, ratio, goal.atMost, ratio <= goal.atMost ? "met" : "missed",
                    cpuRatio);
    }
    std::fflush(stdout);
}

// The one-pass floor of an extraction: every entry read, inflated with libdeflate, its
// CRC checked and its file written, on one thread, with no safety checks at all.
bool onePassFloor(const std::string& zip, const fs::path& target) {
    ZipFileBytes bytes(zip);
    const ZipDirectory directory = readZipDirectory(bytes, 65535);
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::vector<char> packed, plain;
    std::set<fs::path> folders;
    for (const ZipDirectoryRecord& record : directory.records) {
        const fs::path path = target / record.rawName;
        if (!record.rawName.empty() && record.rawName.back() == '/') {
            if (folders.insert(path.parent_path()).second) fs::create_directories(path);
            continue;
        }
        packed.resize(record.compressedSize);
        if (!bytes.read(record.dataOffset, packed.data(), packed.size())) return false;
        const char* data = packed.data();
        if (record.method == 8) {
            plain.resize(record.size);
            if (libdeflate_deflate_decompress(inflater.get(), packed.data(), packed.size(), plain.data(), plain.size(),
                                              nullptr) != LIBDEFLATE_SUCCESS)
                return false;
            data = plain.data();
        }
        if (libdeflate_crc32(0, data, record.size) != record.crc) return false;
        if (folders.insert(path.parent_path()).second) fs::create_directories(path.parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool written = ::write(fd, data, record.size) == static_cast<ssize_t>(record.size);
        if (::close(fd) != 0 || !written) return false;
    }
    return true;
}

bool isStagingName(const fs::path& path) { return path.filename().string().starts_with(".~orvzip"); }

// The files a run records (temporaries and backups) in the record it keeps in data's root.
std::size_t recordedFiles(const fs::path& data) {
    constexpr std::uintmax_t kShortestItem = 24; // kind, "abc/seriesN/.~orvzipP_N.tmp", end
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(data, ec)) {
        if (!isStagingName(item.path()) || item.path().extension() != ".run") continue;
        if (item.file_size(ec) < 1000 * kShortestItem) return 0; // not worth reading yet
        std::ifstream in(item.path(), std::ios::binary);
        const std::string items((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return static_cast<std::size_t>(std::count(items.begin(), items.end(), '\0'));
    }
    return 0;
}

// Temporaries, backups and records below data.
std::size_t stagingFilesBelow(const fs::path& data) {
    std::size_t count = 0;
    for (const auto& item : fs::recursive_directory_iterator(data)) count += isStagingName(item.path()) ? 1 : 0;
    return count;
}

// Runs install in a child of this process and kills it (SIGKILL) once its extraction has
// recorded `files` files; false when it ended first.
bool killedOnceStaged(const std::function<bool()>& install, const fs::path& data, std::size_t files) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(install() ? 0 : 1);
    int status = 0;
    while (recordedFiles(data) < files)
        if (::waitpid(child, &status, WNOHANG) == child) return false;
        else ::usleep(500);
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (megabytes < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_install [MB >= 1] [rounds >= 1]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bench_install_" + std::to_string(::getpid()));
    const fs::path sources = root / "sources";
    const fs::path archive = root / "abc_init.zip";
    fs::create_directories(sources);

    std::printf("generating %llu MB in %llu entries ...\n", static_cast<unsigned long long>(megabytes),
                static_cast<unsigned long long>(kEntries));
    generatePackage(sources, archive, megabytes << 20);
    fs::remove_all(sources);
    std::printf("package: %.1f MB packed; %s\n", fs::file_size(archive) / 1048576.0, loadAverage().c_str());

    const std::string mine = (root / "ours").string();
    const std::string theirs = (root / "unzip").string();
    const std::string floor = (root / "floor").string();
    installer::libraryState().DefaultDataFolder = mine; // its free space is checked as in an install
    const std::string zip = archive.string();
    const Contestant unzipBoth = [&](Measure& m) {
        return programs({{"unzip", "-tqq", zip}, {"unzip", "-oqq", zip, "-d", theirs}}, m);
    };
    const auto requireSameTree = [&](const std::string& a, const std::string& b) {
        // Every installation leaves its lock files in the data folder; no archive holds them.
        for (const std::string& tree : {a, b}) {
            fs::remove(fs::path(tree) / orv::installer::kInstallLockFile);
            fs::remove(fs::path(tree) / "profiles" / orv::installer::kEditLockFile);
        }
        if (const std::string difference = treeDifference(a, b); !difference.empty()) {
            std::fprintf(stderr, "the extracted trees differ: %s\n", difference.c_str());
            std::exit(1);
        }
    };
    const std::vector<std::string> outputs = {mine, theirs, floor};
    const auto emptyOutput = [&](std::size_t side) { // 0: ours, 1: unzip, 2: floor
        fs::remove_all(outputs[side]);
        fs::create_directories(outputs[side]);
    };

    compare("check + extraction (ExtractZipArchive) against unzip -tqq, then unzip -oqq", rounds,
            {{"ours",
              [&](Measure& m) {
                  return ours(
                      [&] {
                          std::vector<std::string> names;
                          return installer::ExtractZipArchive(zip, mine, names) == 0 && names.size() > kEntries;
                      },
                      m);
              }},
             {"unzip", unzipBoth}},
            emptyOutput, {{0, 1, 0.8}});
    requireSameTree(mine, theirs);

    compare("test (the package test of checkData) against unzip -tqq", rounds,
            {{"ours",
              [&](Measure& m) {
                  return ours([&] { return installer::TestZipArchive(zip, installer::ArchiveJobKind::dataTest) == 0; }, m);
              }},
             {"unzip", [&](Measure& m) { return programs({{"unzip", "-tqq", zip}}, m); }}},
            [](std::size_t) {}, {{0, 1, 0.7}});

    // The package's script beside its archive: one "init" of the manufacturer abc.
    std::ofstream(root / "abc_init.zsk", std::ios::binary) << "1;abc;init\r\n";
    InstallerLibrary library(root);
    if (!library.ready()) {
        std::fprintf(stderr, "liborvdl.so could not be loaded: %s\n", ORVDL_LIBRARY);
        return 1;
    }
    const std::string package = (root / "abc_init").string();
    compare("installPackage (one init) through liborvdl.so against unzip -tqq, then unzip -oqq, and the one-pass "
            "floor (read, libdeflate, write; one thread)",
            rounds,
            {{"ours", [&](Measure& m) { return ours([&] { return library.installPackage(package.c_str()) == 0; }, m); }},
             {"unzip", unzipBoth},
             {"floor", [&](Measure& m) { return ours([&] { return onePassFloor(zip, floor); }, m); }}},
            [&](std::size_t side) {
                emptyOutput(side);
                if (side != 0) return;
                // Every round installs on the same machine: no engine log, no registrations yet.
                library.resetMachine();
                library.setDefaultFolder(mine.c_str());
            },
            {{0, 1, 0.30}, {0, 2, 1.5}});
    requireSameTree(mine, theirs);
    requireSameTree(floor, theirs);

    // The state a kill leaves: a child doing the install killed with 5,000 temporaries staged.
    constexpr std::size_t kStaged = 5000;
    const auto install = [&] { return library.installPackage(package.c_str()) == 0; };
    Samples leftovers;
    compare("installPackage again after a kill that left ~5,000 temporaries, against an uninterrupted one", rounds,
            {{"rerun", [&](Measure& m) { return ours(install, m); }},
             {"fresh", [&](Measure& m) { return ours(install, m); }}},
            [&](std::size_t side) {
                emptyOutput(0);
                library.resetMachine();
                library.setDefaultFolder(mine.c_str());
                if (side != 0) return;
                if (!killedOnceStaged(install, mine, kStaged)) {
                    std::fprintf(stderr, "the install ended before it staged %zu files\n", kStaged);
                    std::exit(1);
                }
                leftovers.add(static_cast<double>(stagingFilesBelow(mine)));
            },
            {{0, 1, 2.0}});
    std::printf("  files of the killed run before each rerun: %.0f (%.0f .. %.0f); after: %zu\n", leftovers.median(),
                leftovers.min(), leftovers.max(), stagingFilesBelow(mine));
    // Of that, the removal alone (what installPackage does first).
    emptyOutput(0);
    library.resetMachine();
    if (killedOnceStaged(install, mine, kStaged)) {
        const Clock::time_point started = Clock::now();
        const ZipRecovery recovery = recoverInterruptedRuns(mine);
        std::printf("  removing the %zu files of a killed run alone: %.3f s\n",
                    recovery.temporaries + recovery.restored, secondsSince(started));
    }
    emptyOutput(0);
    library.resetMachine();
    if (!install()) { // the tree compared below
        std::fprintf(stderr, "the install after the removal failed\n");
        return 1;
    }
    requireSameTree(mine, theirs);
    fs::remove_all(root);
    return 0;
}
