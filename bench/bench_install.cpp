// Benchmark of the package engine's archive work on generated data packages: the
// extraction as the installer runs it (archive check, extraction of all entries or none)
// against `unzip -tq` followed by `unzip -oq`, the package test of checkData alone against
// `unzip -tq`, and installPackage of a one-line "init" script through liborvdl.so
// (validation, extraction, host report, series flags, registration, logs) against the same
// unzip pair. Parts:
//   large  10,000 entries in folders, text-like and incompressible data, MB in all
//   small  10,000 entries of about 200 bytes, in the same shape
//   many   65,535 one-byte entries (stored), once in 50 folders and once each file in six
//          folders of its own: installPackage in a host process of its own (this program
//          run again), wall time against `bsdtar -x` and the host's peak memory
//   chain  20,000 one-byte entries below one chain of 1,000 folders, likewise
//   recovery  the 65,535 entries each in six new folders, their install killed at its
//          60,000th move into place: the next installation's recovery of what it left (then
//          a sync of the volume) in a process of its own, against `rm -rf` of what the same
//          killed run left in a second data folder on the same volume (then `sync -f`), each
//          round on its own; and for reference against an uninterrupted install
// Each step takes alternating rounds and prints the medians of wall and CPU time; the
// trees written are compared with unzip's. The install step of large and small also runs
// a one-pass floor of the bench's own (read, inflate with libdeflate, write; one thread)
// for reference, and then the same install again after a child doing it was killed once
// it had staged 5,000 temporaries, against an install that was never interrupted.
// Usage: bench_install [MB of the large package, default 200] [rounds, default 5]
//                      [parts, default large,small,many,chain; recovery on its own]
#include "bench/support.h"
#include "foundation/zip/zip_directory.h"
#include "foundation/zip/zip_staging_record.h"
#include "foundation/zip/zip_writer.h"
#include "installer/engine/base/install_lock.h"
#include "installer/engine/base/edit_lock.h"
#include "installer/engine/base/library_state.h"
#include "installer/engine/packages/package_archives.h"

#include <algorithm>
#include <atomic>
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
#include <string_view>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <signal.h>
#include <sys/statfs.h>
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

// Entries of one byte each, stored (by default the most a package holds): the folder
// entries given, then files named by fileName(i).
void generateOneByteEntries(const fs::path& sources, const fs::path& archive, const std::vector<std::string>& folders,
                            const std::function<std::string(std::size_t)>& fileName, std::size_t entries = 65535) {
    constexpr int kContents = 26;
    fs::create_directories(sources);
    for (int byte = 0; byte < kContents; ++byte) std::ofstream(sources / std::to_string(byte)) << char('a' + byte);
    ZipWriter writer(archive.string());
    writer.setCompressionLevel(0);
    for (const std::string& folder : folders) writer.addFolder(folder);
    for (std::size_t i = 0; i + folders.size() < entries; ++i)
        writer.addFile((sources / std::to_string(i % kContents)).string(), fileName(i));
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
    double atMost; // 0: shown for reference
};

// The contestants `rounds` times, taking turns at going first, each after before(its
// index); stops the benchmark when one fails.
std::vector<Outcome> compare(const std::string& step, int rounds,
                             const std::vector<std::pair<const char*, Contestant>>& contestants,
                             const std::function<void(std::size_t)>& before, const std::vector<Goal>& goals) {
    std::vector<Outcome> outcome(contestants.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < contestants.size(); ++turn) {
            const std::size_t side = (turn + static_cast<std::size_t>(round)) % contestants.size();
            before(side);
            Measure measure;
            if (!contestants[side].second(measure)) {
                std::fprintf(stderr, "%s: %s failed\n", step.c_str(), contestants[side].first);
                std::exit(1);
            }
            outcome[side].seconds.add(measure.seconds);
            outcome[side].cpuSeconds.add(measure.cpuSeconds);
            outcome[side].peakMiB = std::max(outcome[side].peakMiB, measure.peakMiB);
        }
    }
    std::printf("%s\n", step.c_str());
    for (std::size_t side = 0; side < contestants.size(); ++side)
        std::printf("  %-6s wall %s   cpu %s   peak %6.1f MiB\n", contestants[side].first,
                    outcome[side].seconds.text().c_str(), outcome[side].cpuSeconds.text().c_str(),
                    outcome[side].peakMiB);
    for (const Goal& goal : goals) {
        const double ratio = outcome[goal.mine].seconds.median() / outcome[goal.other].seconds.median();
        const double cpuRatio = outcome[goal.mine].cpuSeconds.median() / outcome[goal.other].cpuSeconds.median();
        char verdict[48] = "for reference";
        if (goal.atMost > 0)
            std::snprintf(verdict, sizeof verdict, "goal <= %.2f: %s", goal.atMost,
                          ratio <= goal.atMost ? "met" : "missed");
        std::printf("  %s / %s: wall %.2f (%s), cpu %.2f\n", contestants[goal.mine].first,
                    contestants[goal.other].first, ratio, verdict, cpuRatio);
    }
    std::printf("  %s\n", loadAverage().c_str());
    std::fflush(stdout);
    return outcome;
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

// The trees must be the same but for the lock files every installation leaves in the data
// folder, which no archive holds; stops the benchmark when they differ.
void requireSameTree(const fs::path& a, const fs::path& b) {
    for (const fs::path& tree : {a, b}) {
        fs::remove(tree / orv::installer::kInstallLockFile);
        fs::remove(tree / "profiles" / orv::installer::kEditLockFile);
    }
    if (const std::string difference = treeDifference(a, b); !difference.empty()) {
        std::fprintf(stderr, "the extracted trees differ: %s\n", difference.c_str());
        std::exit(1);
    }
}

void emptyFolder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

// What a package's steps must reach: ratios of our median wall time to the peers'.
struct PackageGoals {
    double extraction; // check + extraction against the unzip pair
    double test;       // the checkData test against unzip -tqq
    double install;    // installPackage against the unzip pair
    double floor;      // installPackage against the one-pass floor; 0: for reference
};

// The steps of one generated package of 10,000 entries, bytes in all, in folder.
void benchPackage(const fs::path& folder, std::uint64_t bytes, int rounds, const InstallerLibrary& library,
                  const PackageGoals& goals) {
    const fs::path sources = folder / "sources";
    const fs::path archive = folder / "abc_init.zip";
    fs::create_directories(sources);
    std::printf("generating %.1f MB in %llu entries ...\n", bytes / 1048576.0,
                static_cast<unsigned long long>(kEntries));
    generatePackage(sources, archive, bytes);
    fs::remove_all(sources);
    std::printf("package: %.1f MB packed; %s\n", fs::file_size(archive) / 1048576.0, loadAverage().c_str());

    const std::string mine = (folder / "ours").string();
    const std::string theirs = (folder / "unzip").string();
    const std::string floor = (folder / "floor").string();
    installer::libraryState().DefaultDataFolder = mine; // its free space is checked as in an install
    const std::string zip = archive.string();
    const Contestant unzipBoth = [&](Measure& m) {
        return programs({{"unzip", "-tqq", zip}, {"unzip", "-oqq", zip, "-d", theirs}}, m);
    };
    const std::vector<std::string> outputs = {mine, theirs, floor};
    const auto emptyOutput = [&](std::size_t side) { emptyFolder(outputs[side]); }; // 0: ours, 1: unzip, 2: floor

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
            emptyOutput, {{0, 1, goals.extraction}});
    requireSameTree(mine, theirs);

    compare("test (the package test of checkData) against unzip -tqq", rounds,
            {{"ours",
              [&](Measure& m) {
                  return ours([&] { return installer::TestZipArchive(zip, installer::ArchiveJobKind::dataTest) == 0; }, m);
              }},
             {"unzip", [&](Measure& m) { return programs({{"unzip", "-tqq", zip}}, m); }}},
            [](std::size_t) {}, {{0, 1, goals.test}});

    // The package's script beside its archive: one "init" of the manufacturer abc.
    std::ofstream(folder / "abc_init.zsk", std::ios::binary) << "1;abc;init\r\n";
    const std::string package = (folder / "abc_init").string();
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
            {{0, 1, goals.install}, {0, 2, goals.floor}});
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
        std::exit(1);
    }
    requireSameTree(mine, theirs);
}

// The host process of the part "many": installs one package through the library and
// ends, so that its peak memory is the installation's. Exit code 0 when it installed.
int hostInstall(const fs::path& root, const std::string& dataFolder, const std::string& package) {
    const InstallerLibrary library(root);
    if (!library.ready()) return 3;
    library.setDefaultFolder(dataFolder.c_str());
    const int32_t code = library.installPackage(package.c_str());
    if (code != 0) std::fprintf(stderr, "installPackage: %d\n", code);
    return code == 0 ? 0 : 1;
}

// The package installed by a host process into mine against `bsdtar -x` of its archive
// into tar, each into an emptied folder: wall time, and ours no slower (ratio <= 1.0).
std::vector<Outcome> installedAgainstBsdtar(const std::string& title, int rounds, const InstallerLibrary& library,
                                            const std::string& package, const std::string& mine,
                                            const std::string& zip, const std::string& tar) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string root = library.root.string();
    return compare(
        title, rounds,
        {{"ours", [&](Measure& m) { return programs({{self, "--host", root, mine, package}}, m); }},
         {"bsdtar", [&](Measure& m) { return programs({{"bsdtar", "-xf", zip, "-C", tar}}, m); }}},
        [&](std::size_t side) {
            emptyFolder(side == 0 ? mine : tar);
            if (side == 0) library.resetMachine();
        },
        {{0, 1, 1.0}});
}

// 65,535 one-byte entries in two shapes, each installed by a host process against
// `bsdtar -x`: wall time and peak memory.
void benchManyEntries(const fs::path& root, int rounds, const InstallerLibrary& library) {
    constexpr double kMostPeakMiB = 64;
    const fs::path folder = root / "many";
    const std::string mine = (folder / "ours").string();
    const std::string tar = (folder / "bsdtar").string();
    const std::string theirs = (folder / "unzip").string();
    struct Shape {
        const char* name;
        std::vector<std::string> folders; // their entries
        std::function<std::string(std::size_t)> fileName;
    };
    std::vector<std::string> series = {"abc/"};
    for (int i = 0; i < 50; ++i) series.push_back("abc/series" + std::to_string(i) + "/");
    const std::vector<Shape> shapes = {
        {"in 50 folders", series,
         [](std::size_t i) { return "abc/series" + std::to_string(i % 50) + "/part" + std::to_string(i) + ".geo"; }},
        {"each in six new folders (abc/q<i>/r/s/t/u/v/x.txt)", {},
         [](std::size_t i) { return "abc/q" + std::to_string(i) + "/r/s/t/u/v/x.txt"; }},
    };
    for (const Shape& shape : shapes) {
        fs::remove_all(folder);
        const fs::path archive = folder / "abc_init.zip";
        generateOneByteEntries(folder / "sources", archive, shape.folders, shape.fileName);
        fs::remove_all(folder / "sources");
        std::ofstream(folder / "abc_init.zsk", std::ios::binary) << "1;abc;init\r\n";
        const std::string zip = archive.string();
        const std::string package = (folder / "abc_init").string();
        const std::vector<Outcome> outcome = installedAgainstBsdtar(
            std::string("installPackage of 65,535 one-byte entries ") + shape.name + " in a host process against bsdtar -x",
            rounds, library, package, mine, zip, tar);
        std::printf("  ours peak %.1f MiB (goal <= %.0f MiB: %s)\n", outcome[0].peakMiB, kMostPeakMiB,
                    outcome[0].peakMiB <= kMostPeakMiB ? "met" : "missed");
        emptyFolder(tar);
        emptyFolder(theirs);
        if (runProgram({"unzip", "-oqq", zip, "-d", theirs}) != 0) {
            std::fprintf(stderr, "unzip failed on %s\n", zip.c_str());
            std::exit(1);
        }
        requireSameTree(mine, theirs);
    }
    fs::remove_all(folder);
}

// 20,000 one-byte entries below one chain of 1,000 folders (abc/a/a/.../a/f<i>.txt),
// installed by a host process against `bsdtar -x`: wall time, and the host's peak beyond
// the archive's central directory, which the listing holds.
void benchFolderChain(const fs::path& root, int rounds, const InstallerLibrary& library) {
    constexpr std::size_t kEntries = 20000, kFolders = 1000;
    constexpr double kMostPeakMiB = 64;
    const fs::path folder = root / "chain";
    const std::string mine = (folder / "ours").string();
    const std::string tar = (folder / "bsdtar").string();
    std::string chain = "abc";
    for (std::size_t i = 1; i < kFolders; ++i) chain += "/a";
    const fs::path archive = folder / "abc_init.zip";
    generateOneByteEntries(
        folder / "sources", archive, {}, [&](std::size_t i) { return chain + "/f" + std::to_string(i) + ".txt"; },
        kEntries);
    fs::remove_all(folder / "sources");
    std::ofstream(folder / "abc_init.zsk", std::ios::binary) << "1;abc;init\r\n";
    const std::string zip = archive.string();
    const std::string package = (folder / "abc_init").string();
    ZipFileBytes bytes(zip);
    const ZipDirectory directory = readZipDirectory(bytes, kEntries);
    const double directoryMiB = static_cast<double>(directory.archiveSize - directory.directoryOffset) / 1048576.0;
    std::printf("package: %.1f MB packed, central directory %.1f MiB; %s\n", fs::file_size(archive) / 1048576.0,
                directoryMiB, loadAverage().c_str());
    const std::vector<Outcome> outcome = installedAgainstBsdtar(
        "installPackage of 20,000 one-byte entries below a chain of 1,000 folders in a host process against "
        "bsdtar -x",
        rounds, library, package, mine, zip, tar);
    const double beyond = outcome[0].peakMiB - directoryMiB;
    std::printf("  ours peak %.1f MiB, %.1f MiB beyond the central directory (goal <= %.0f MiB: %s)\n",
                outcome[0].peakMiB, beyond, kMostPeakMiB, beyond <= kMostPeakMiB ? "met" : "missed");
    requireSameTree(mine, tar);
    fs::remove_all(folder);
}

// The move into place at which a killed host dies (--host-killed-at); 0: never.
std::atomic<long> movesBeforeKill{0};

} // namespace

// The library's turn at its named steps (exported to it): the host kills itself at the
// chosen move into place, as a power cut or the OOM killer would stop an install.
extern "C" __attribute__((visibility("default"))) void orvStepReached(const char* step) {
    if (movesBeforeKill.load() > 0 && std::string_view(step) == "staged file moved" && --movesBeforeKill == 0)
        ::raise(SIGKILL);
}

namespace {

// What a run left below data: its entries, of which files and folders.
struct LeftEntries {
    std::size_t files = 0;
    std::size_t folders = 0;
};
LeftEntries entriesBelow(const fs::path& data) {
    LeftEntries left;
    for (const auto& item : fs::recursive_directory_iterator(data))
        ++(item.is_directory() ? left.folders : left.files);
    return left;
}

// The next installation's recovery, in a process of its own: what the installer does first
// (recoverInterruptedRuns of the data folder), then a sync of the volume. Exit code 0 when
// nothing was left for later.
int hostRecover(const std::string& dataFolder) {
    const ZipRecovery recovery = recoverInterruptedRuns(dataFolder);
    const int fd = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0) ::close(fd);
    std::printf("restored %zu, temporaries %zu, kept records %zu\n", recovery.restored, recovery.temporaries,
                recovery.kept.size());
    return synced && recovery.kept.empty() ? 0 : 1;
}

// An install of 65,535 entries each in six new folders killed at its 60,000th move into
// place; the next installation's recovery against `rm -rf` of the same leftovers (then a
// sync), on the volume of the benchmark's folder (not tmpfs: its removals cost nothing).
void benchRecovery(const fs::path& root, int rounds, const InstallerLibrary& library) {
    constexpr double kMostPeakMiB = 64;
    constexpr double kMostOfTheRemoval = 1.0;
    constexpr long kKilledAtMove = 60000;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path folder = root / "recovery";
    fs::remove_all(folder);
    const fs::path archive = folder / "abc_init.zip";
    generateOneByteEntries(folder / "sources", archive, {},
                           [](std::size_t i) { return "abc/q" + std::to_string(i) + "/r/s/t/u/v/x.txt"; });
    fs::remove_all(folder / "sources");
    std::ofstream(folder / "abc_init.zsk", std::ios::binary) << "1;abc;init\r\n";
    const std::string package = (folder / "abc_init").string();
    const std::string recovered = (folder / "recovered").string();
    const std::string removed = (folder / "removed").string();
    const std::string fresh = (folder / "fresh").string();
    struct statfs volume {};
    ::statfs(folder.c_str(), &volume);
    std::printf("volume of %s: %s\n", folder.c_str(),
                volume.f_type == 0x01021994 ? "tmpfs (removals are free here: not what this step measures)"
                                            : volume.f_type == 0xEF53 ? "ext2/3/4" : "another file system");

    const auto killedInstall = [&](const std::string& data) {
        emptyFolder(data);
        library.resetMachine();
        const std::string move = std::to_string(kKilledAtMove);
        if (runProgram({self, "--host-killed-at", move, root.string(), data, package}) == 0 ||
            stagingFilesBelow(data) == 0) {
            std::fprintf(stderr, "recovery: the install wasn't killed at its %s-th move\n", move.c_str());
            std::exit(1);
        }
        return entriesBelow(data);
    };
    const auto failedStep = [](const char* what) {
        std::fprintf(stderr, "recovery: %s failed\n", what);
        std::exit(1);
    };
    std::printf("recovery of an install of 65,535 entries each in six new folders killed at its %ld-th move, "
                "then a sync, against rm -rf, then sync -f, of what the same killed run left\n",
                kKilledAtMove);
    Samples ours, removal, install;
    double peakMiB = 0;
    bool allMet = true;
    for (int round = 0; round < rounds; ++round) {
        const LeftEntries leftHere = killedInstall(recovered);
        const LeftEntries leftThere = killedInstall(removed);
        const auto recover = [&] {
            const ProgramRun run = runMeasured({self, "--recover", recovered}, {}, true);
            if (run.exitCode != 0) failedStep("the recovery");
            ours.add(run.seconds);
            peakMiB = std::max(peakMiB, run.peakMiB);
            return run.seconds;
        };
        const auto remove = [&] {
            Measure measure;
            if (!programs({{"rm", "-rf", removed}, {"sync", "-f", folder.string()}}, measure)) failedStep("rm -rf");
            removal.add(measure.seconds);
            return measure.seconds;
        };
        // Taking turns at going first.
        double mine = 0, theirs = 0;
        if (round % 2 == 0) {
            mine = recover();
            theirs = remove();
        } else {
            theirs = remove();
            mine = recover();
        }
        if (fs::exists(fs::path(recovered) / "abc") || stagingFilesBelow(recovered) != 0)
            failedStep("the recovery (the tree isn't as before the killed install)");
        const bool met = mine <= kMostOfTheRemoval * theirs;
        allMet = allMet && met;
        std::printf("  round %d: recovery %.3f s, rm -rf %.3f s of %zu files and %zu folders (ours left %zu and "
                    "%zu): %.2f (goal <= %.2f: %s)\n",
                    round + 1, mine, theirs, leftThere.files, leftThere.folders, leftHere.files, leftHere.folders,
                    mine / theirs, kMostOfTheRemoval, met ? "met" : "missed");
        std::fflush(stdout);
        emptyFolder(fresh);
        library.resetMachine();
        Measure measure;
        if (!programs({{self, "--host", root.string(), fresh, package}}, measure)) failedStep("the fresh install");
        install.add(measure.seconds);
    }
    std::printf("  recovery wall %s, peak %.1f MiB (goal <= %.0f MiB: %s)\n", ours.text().c_str(), peakMiB,
                kMostPeakMiB, peakMiB <= kMostPeakMiB ? "met" : "missed");
    std::printf("  rm -rf   wall %s\n", removal.text().c_str());
    std::printf("  install  wall %s (uninterrupted, in a host process)\n", install.text().c_str());
    std::printf("  recovery / rm -rf: %s in every round; recovery / install: %.2f (for reference)\n",
                allMet ? "met" : "missed", ours.median() / install.median());
    std::printf("  %s\n", loadAverage().c_str());
    std::fflush(stdout);
    fs::remove_all(folder);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--host") return hostInstall(argv[2], argv[3], argv[4]);
    if (argc == 6 && std::string(argv[1]) == "--host-killed-at") {
        movesBeforeKill = std::atol(argv[2]);
        return hostInstall(argv[3], argv[4], argv[5]);
    }
    if (argc == 3 && std::string(argv[1]) == "--recover") return hostRecover(argv[2]);
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string parts = argc > 3 ? argv[3] : "large,small,many,chain";
    if (megabytes < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_install [MB >= 1] [rounds >= 1] [parts: large,small,many,chain,recovery]\n");
        return 2;
    }
    const auto wanted = [&](const std::string& part) {
        return ("," + parts + ",").find("," + part + ",") != std::string::npos;
    };
    const fs::path root = fs::temp_directory_path() / ("bench_install_" + std::to_string(::getpid()));
    fs::create_directories(root);
    const InstallerLibrary library(root);
    if (!library.ready()) {
        std::fprintf(stderr, "liborvdl.so could not be loaded: %s\n", ORVDL_LIBRARY);
        return 1;
    }
    if (wanted("large")) {
        std::printf("== large: %llu MB\n", static_cast<unsigned long long>(megabytes));
        benchPackage(root / "large", megabytes << 20, rounds, library, {0.80, 0.70, 0.30, 1.5});
    }
    if (wanted("small")) {
        std::printf("== small: entries of about 200 bytes\n");
        benchPackage(root / "small", std::uint64_t{2} << 20, rounds, library, {0.50, 1.0, 0.80, 0});
    }
    if (wanted("many")) {
        std::printf("== many: the most entries a package holds\n");
        benchManyEntries(root, rounds, library);
    }
    if (wanted("chain")) {
        std::printf("== chain: entries below a chain of folders\n");
        benchFolderChain(root, rounds, library);
    }
    if (wanted("recovery")) {
        std::printf("== recovery: an install of many new folders killed late\n");
        benchRecovery(root, rounds, library);
    }
    fs::remove_all(root);
    return 0;
}
