// Benchmark of libplinset.so's tree copy and masked delete, loaded as a setup loads it:
// plinset_AddFiles against `cp -r` and plinset_DeleteFiles ("*.*", recursive) against
// `rm -rf`, on 1,000 small files in one folder and on a tree of 5,000 entries, in rounds
// that take turns at going first; medians, and the copies compared byte for byte. The
// plug-in runs with its log (a line per file, as a setup has it) and once more without,
// and one look at the files other processes hold is timed alone, so the rest shows.
// Usage: bench_plugin [rounds, default 5]
#include "bench/support.h"
#include "platform/core/held_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "setup_plugin/include/plinset.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::bench;

namespace {

// Small files of 100 to 4,000 bytes.
void writeSmallFile(const fs::path& path, XorShift& random) {
    std::string bytes(100 + random.next() % 3900, '\0');
    for (char& c : bytes) c = static_cast<char>('a' + random.next() % 26);
    std::ofstream(path, std::ios::binary) << bytes;
}

void flatFolder(const fs::path& root) {
    XorShift random;
    fs::create_directories(root);
    for (int i = 0; i < 1000; ++i) writeSmallFile(root / ("file" + std::to_string(i) + ".dat"), random);
}

// 10 folders of 10 subfolders each (110 folders) and 4,890 files spread over them.
void deepTree(const fs::path& root) {
    XorShift random;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) fs::create_directories(root / ("f" + std::to_string(i)) / ("s" + std::to_string(j)));
    for (int n = 0; n < 4890; ++n) {
        const fs::path folder = root / ("f" + std::to_string(n % 10)) / ("s" + std::to_string(n / 10 % 10));
        writeSmallFile(folder / ("file" + std::to_string(n) + ".dat"), random);
    }
}

struct Plugin {
    void* handle = nullptr;
    int32_t(PLINSET_CALL* addFiles)(const char*, const char*, const char*) = nullptr;
    int32_t(PLINSET_CALL* deleteFiles)(const char*, const char*, int32_t, const char*) = nullptr;
};

double timed(const std::function<bool()>& work) {
    const Clock::time_point start = Clock::now();
    if (!work()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return secondsSince(start);
}

double program(const std::vector<std::string>& argv) {
    const ProgramRun run = runMeasured(argv, {}, true);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "%s failed\n", argv.front().c_str());
        std::exit(1);
    }
    return run.seconds;
}

// The three contestants `rounds` times, taking turns at going first, each after
// prepare(side); then the ratios of the plug-in's medians to the tool's.
void compare(const char* step, const char* tool, int rounds, const std::function<void(int side)>& prepare,
             const std::function<double(int side)>& run) {
    const char* names[] = {"plug-in, logged", "plug-in, no log", tool};
    Samples samples[3];
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < 3; ++turn) {
            const int side = (turn + round) % 3;
            prepare(side);
            samples[side].add(run(side));
        }
    std::printf("%s\n", step);
    for (int side = 0; side < 3; ++side) std::printf("  %-16s %s\n", names[side], samples[side].text().c_str());
    const double logged = samples[0].median() / samples[2].median(), quiet = samples[1].median() / samples[2].median();
    std::printf("  ratio %.2f logged, %.2f without log (goal <= 3: %s)\n", logged, quiet, logged <= 3 ? "met" : "missed");
    std::fflush(stdout);
}

void copyAndDelete(const char* what, const fs::path& root, const std::function<void(const fs::path&)>& make,
                   const Plugin& plugin, int rounds) {
    const fs::path source = root / "source";
    make(source);
    const fs::path copies[3] = {root / "logged", root / "quiet", root / "tool"};
    const std::string log = (root / "setup.log").string();
    auto fresh = [&](int side) {
        fs::remove_all(copies[side]);
        fs::remove(log);
        fs::create_directories(copies[side]);
    };
    compare((std::string("copy of ") + what + ": plinset_AddFiles against cp -r").c_str(), "cp -r", rounds, fresh,
            [&](int side) {
                if (side == 2) return program({"cp", "-r", source.string() + "/.", copies[2].string()});
                const std::string to = copies[side].string();
                return timed([&] { return plugin.addFiles(source.c_str(), to.c_str(), side == 0 ? log.c_str() : "") == 0; });
            });
    for (int side = 0; side < 2; ++side) {
        const std::string difference = treeDifference(copies[side], copies[2]);
        if (!difference.empty()) {
            std::fprintf(stderr, "the copies differ: %s\n", difference.c_str());
            std::exit(1);
        }
    }
    compare((std::string("delete of ") + what + ": plinset_DeleteFiles *.* recursive against rm -rf").c_str(), "rm -rf",
            rounds,
            [&](int side) {
                fresh(side);
                if (program({"cp", "-r", source.string() + "/.", copies[side].string()}) < 0) std::exit(1);
            },
            [&](int side) {
                if (side == 2) return program({"rm", "-rf", copies[2].string()});
                const std::string folder = copies[side].string();
                return timed([&] {
                    return plugin.deleteFiles(folder.c_str(), "*.*", 1, side == 0 ? log.c_str() : "") == 0 &&
                           fs::is_empty(folder);
                });
            });
    if (fs::exists(copies[2])) {
        std::fprintf(stderr, "rm -rf left %s\n", copies[2].c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: bench_plugin [rounds >= 1]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bench_plugin_" + std::to_string(::getpid()));
    // Loading the plug-in loads liborvdl.so, whose detection reads the registry: an empty one here.
    ::setenv("ORV_REGISTRY_DIR", (root / "registry").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "appdata").c_str(), 1);
    fs::create_directories(root / "registry");
    Plugin plugin;
    plugin.handle = ::dlopen(PLINSET_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (plugin.handle) {
        plugin.addFiles = reinterpret_cast<decltype(plugin.addFiles)>(::dlsym(plugin.handle, "plinset_AddFiles"));
        plugin.deleteFiles = reinterpret_cast<decltype(plugin.deleteFiles)>(::dlsym(plugin.handle, "plinset_DeleteFiles"));
    }
    if (!plugin.addFiles || !plugin.deleteFiles) {
        std::fprintf(stderr, "libplinset.so could not be loaded: %s\n", PLINSET_LIBRARY);
        return 1;
    }
    std::printf("%s\n", loadAverage().c_str());
    Samples look;
    for (int i = 0; i < rounds; ++i) {
        struct stat self {};
        ::stat("/proc/self/exe", &self);
        look.add(timed([&] {
            platform::HeldFiles held;
            held.holds(self);
            return true;
        }));
    }
    std::printf("one look at the files other processes hold (once per call): %s\n", look.text().c_str());

    copyAndDelete("1,000 small files in one folder", root / "flat", flatFolder, plugin, rounds);
    copyAndDelete("a tree of 5,000 entries", root / "tree", deepTree, plugin, rounds);
    fs::remove_all(root);
    ::dlclose(plugin.handle);
    return 0;
}
