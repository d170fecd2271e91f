// Benchmark of the package engine's archive work on a generated data package (about
// 10,000 entries in folders, text-like and incompressible data): the extraction as the
// installer runs it (archive check, test, extraction) against `unzip -tq` followed by
// `unzip -oq`, the package test of checkData alone against `unzip -tq`, and installPackage
// of a one-line "init" script through liborvdl.so (validation, extraction, host report,
// series flags, registration, logs) against the same unzip pair.
// Usage: bench_install [total size in MB, default 200] [rounds, default 3]
#include "bench/support.h"
#include "foundation/zip/zip_writer.h"
#include "installer/engine/library_state.h"
#include "installer/engine/package_archives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <dlfcn.h>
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
    explicit InstallerLibrary(const fs::path& root) {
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

    void* handle = nullptr;
    orvdl_bool(ORVDL_CALL* initCallbacks)(TCallbackResolver) = nullptr;
    int32_t(ORVDL_CALL* setDefaultFolder)(const char*) = nullptr;
    int32_t(ORVDL_CALL* installPackage)(const char*) = nullptr;
};

// A program beside this process, or several one after the other: their time and largest
// peak. False: one failed.
bool programs(const std::vector<std::vector<std::string>>& commands, double& seconds, double& peakMiB) {
    seconds = 0;
    for (const auto& argv : commands) {
        const ProgramRun run = runMeasured(argv, {}, true);
        if (run.exitCode != 0) return false;
        seconds += run.seconds;
        peakMiB = std::max(peakMiB, run.peakMiB);
    }
    return true;
}

struct Outcome {
    Samples seconds;
    double peakMiB = 0;
};

// Both sides `rounds` times, taking turns at going first, each after before(its side);
// stops the benchmark when one fails.
void compare(const char* step, int rounds, const std::function<bool(double&, double&)>& mine,
             const std::function<bool(double&, double&)>& unzip, const std::function<void(int side)>& before,
             double goal) {
    Outcome outcome[2];
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn + round) % 2;
            before(side);
            double seconds = 0, peak = 0;
            if (!(side == 0 ? mine : unzip)(seconds, peak)) {
                std::fprintf(stderr, "%s: %s failed\n", step, side == 0 ? "ours" : "unzip");
                std::exit(1);
            }
            outcome[side].seconds.add(seconds);
            outcome[side].peakMiB = std::max(outcome[side].peakMiB, peak);
        }
    }
    const double ratio = outcome[0].seconds.median() / outcome[1].seconds.median();
    std::printf("%s\n  ours   %s   peak %6.1f MiB\n  unzip  %s   peak %6.1f MiB\n  ratio %.2f (goal <= %.1f: %s)\n",
                step, outcome[0].seconds.text().c_str(), outcome[0].peakMiB, outcome[1].seconds.text().c_str(),
                outcome[1].peakMiB, ratio, goal, ratio <= goal ? "met" : "missed");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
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
    installer::libraryState().DefaultDataFolder = mine; // its free space is checked as in an install
    const std::string zip = archive.string();

    compare(
        "check + test + extract (ExtractZipArchive) against unzip -tqq, then unzip -oqq", rounds,
        [&](double& s, double& p) {
            return inProcess(
                [&] {
                    std::vector<std::string> names;
                    return installer::ExtractZipArchive(zip, mine, names) == 0 && names.size() > kEntries;
                },
                s, p);
        },
        [&](double& s, double& p) {
            return programs({{"unzip", "-tqq", zip}, {"unzip", "-oqq", zip, "-d", theirs}}, s, p);
        },
        [&](int side) { // 0: ours, 1: unzip
            fs::remove_all(side == 0 ? mine : theirs);
            fs::create_directories(mine);
        },
        0.8);
    const std::string difference = treeDifference(mine, theirs);
    if (!difference.empty()) {
        std::fprintf(stderr, "the extracted trees differ: %s\n", difference.c_str());
        return 1;
    }

    compare(
        "test (the package test of checkData) against unzip -tqq", rounds,
        [&](double& s, double& p) {
            return inProcess([&] { return installer::TestZipArchive(zip, installer::ArchiveJobKind::dataTest) == 0; }, s, p);
        },
        [&](double& s, double& p) { return programs({{"unzip", "-tqq", zip}}, s, p); }, [](int) {}, 0.7);

    // The package's script beside its archive: one "init" of the manufacturer abc.
    std::ofstream(root / "abc_init.zsk", std::ios::binary) << "1;abc;init\r\n";
    InstallerLibrary library(root);
    if (!library.ready()) {
        std::fprintf(stderr, "liborvdl.so could not be loaded: %s\n", ORVDL_LIBRARY);
        return 1;
    }
    const std::string package = (root / "abc_init").string();
    compare(
        "installPackage (one init) through liborvdl.so against unzip -tqq, then unzip -oqq", rounds,
        [&](double& s, double& p) { return inProcess([&] { return library.installPackage(package.c_str()) == 0; }, s, p); },
        [&](double& s, double& p) {
            return programs({{"unzip", "-tqq", zip}, {"unzip", "-oqq", zip, "-d", theirs}}, s, p);
        },
        [&](int side) {
            fs::remove_all(side == 0 ? mine : theirs);
            fs::create_directories(mine);
            library.setDefaultFolder(mine.c_str());
        },
        0.9);
    fs::remove_all(root);
    return 0;
}
