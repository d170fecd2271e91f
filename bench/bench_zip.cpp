// Benchmark of the ZIP layer against Info-ZIP (`zip`, `unzip`), libarchive's `bsdtar` and
// 7-Zip's multi-threaded `7zz` on the same generated tree (many files, one large entry, text
// and incompressible data): write (deflate level 6; 7zz at -mx=1, which packs to about the
// same size), list, test and extract. A second, small tree of 10,000 small files is written
// by ZipWriter, TOrvZip::addDirectory, `zip` and `7zz`.
// Write, test and extract are measured again with both sides on one core (core 0: `taskset`
// for the programs, the thread's affinity, which the threads it starts inherit, for ours).
//
// The contestants of one step run one after another, in a rotated order each round; each
// time printed is the median of the rounds with the fastest and slowest. Opening the
// archive counts on every side. Wall and CPU time (all threads; a program's with its
// children) are printed. Outputs are checked: written archives are tested by `unzip -t`,
// read whole by `bsdtar` and extracted by `unzip` into a tree compared with the source
// tree, as extracted trees are; ours is also tested by `7zz t`.
// Peak memory is each program's own; ours is the benchmark process while the step runs.
// Usage: bench_zip [total size in MB, default 300] [rounds, default 5]
#include "bench/support.h"
#include "platform/core/memory.h"
#include "foundation/zip/orv_zip.h"
#include "foundation/zip/zip_reader.h"
#include "foundation/zip/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::bench;

namespace {

// root/data: about a quarter of the bytes in one file, the rest in files of 4 KB to
// 200 KB spread over 40 folders.
void generateLargeTree(const fs::path& root, std::uint64_t totalBytes) {
    XorShift random;
    const fs::path data = root / "data";
    for (int i = 0; i < 40; ++i) fs::create_directories(data / ("folder" + std::to_string(i)));
    const std::uint64_t big = totalBytes / 4;
    writeContent(data / "big.bin", big, true, random);
    std::uint64_t left = totalBytes - big;
    for (int i = 0; left > 0; ++i) {
        const std::uint64_t size = std::min<std::uint64_t>(left, 4096 + random.next() % 200000);
        writeContent(data / ("folder" + std::to_string(i % 40)) / ("file" + std::to_string(i) + ".dat"), size,
                     i % 2 == 0, random);
        left -= size;
    }
}

// root/data: 10,000 text files of 200 bytes to 4 KB in 100 folders.
void generateSmallTree(const fs::path& root) {
    XorShift random;
    const fs::path data = root / "data";
    for (int i = 0; i < 10000; ++i) {
        const fs::path folder = data / ("folder" + std::to_string(i % 100));
        if (i < 100) fs::create_directories(folder);
        writeContent(folder / ("file" + std::to_string(i) + ".txt"), 200 + random.next() % 3900, true, random);
    }
}

// Every folder and file below root/data as ZipWriter entries, in a stable order.
void addTree(ZipWriter& writer, const fs::path& root) {
    std::vector<std::pair<std::string, bool>> entries; // path, is a folder
    for (const auto& entry : fs::recursive_directory_iterator(root / "data"))
        entries.emplace_back(entry.path().string(), entry.is_directory());
    std::sort(entries.begin(), entries.end());
    const std::size_t prefix = root.string().size() + 1;
    writer.addFolder("data");
    for (const auto& [path, folder] : entries) {
        if (folder) writer.addFolder(path.substr(prefix));
        else writer.addFile(path, path.substr(prefix));
    }
}

// One contestant of a step: its name and one timed run (false: it failed).
struct Contestant {
    std::string name;
    std::function<bool(double& seconds, double& peakMiB)> run;
    std::function<void()> before = [] {}; // not timed: clears what the last run left
};

struct Outcome {
    Samples seconds;
    Samples cpuSeconds; // all threads, and the program's children
    double peakMiB = 0;
};

// Set while a step is measured on one core.
bool oneCore = false;

bool program(const std::vector<std::string>& argv, double& seconds, double& peakMiB, const std::string& folder = {}) {
    std::vector<std::string> command = argv;
    if (oneCore) command.insert(command.begin(), {"taskset", "-c", "0"});
    const ProgramRun run = runMeasured(command, folder, true);
    seconds = run.seconds;
    peakMiB = run.peakMiB;
    return run.exitCode == 0;
}

// Runs work in this process, on core 0 alone while oneCore is set: the threads it starts
// inherit this thread's affinity.
bool ours(const std::function<bool()>& work, double& seconds, double& peakMiB) {
    cpu_set_t before;
    const bool pin = oneCore && sched_getaffinity(0, sizeof before, &before) == 0;
    if (pin) {
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(0, &first);
        if (sched_setaffinity(0, sizeof first, &first) != 0) return false;
    }
    const bool ok = inProcess(work, seconds, peakMiB);
    if (pin) sched_setaffinity(0, sizeof before, &before);
    return ok;
}

// Runs every contestant `rounds` times, the order rotated each round; stops the whole
// benchmark when one fails.
std::map<std::string, Outcome> measure(const char* step, std::vector<Contestant>& contestants, int rounds) {
    const std::string stepName = std::string(step) + (oneCore ? ", one core" : "");
    std::map<std::string, Outcome> outcomes;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < contestants.size(); ++i) {
            Contestant& c = contestants[(i + round) % contestants.size()];
            c.before();
            double seconds = 0, peak = 0;
            const double cpuBefore = cpuSecondsWithChildren();
            if (!c.run(seconds, peak)) {
                std::fprintf(stderr, "%s: %s failed\n", stepName.c_str(), c.name.c_str());
                std::exit(1);
            }
            Outcome& outcome = outcomes[c.name];
            outcome.cpuSeconds.add(cpuSecondsWithChildren() - cpuBefore);
            outcome.seconds.add(seconds);
            outcome.peakMiB = std::max(outcome.peakMiB, peak);
        }
    }
    std::printf("%s\n", stepName.c_str());
    for (const Contestant& c : contestants) {
        const Outcome& o = outcomes[c.name];
        std::printf("  %-27s wall %s   cpu %s   peak %6.1f MiB\n", c.name.c_str(), o.seconds.text().c_str(),
                    o.cpuSeconds.text().c_str(), o.peakMiB);
    }
    std::fflush(stdout);
    return outcomes;
}

void ratio(const char* what, const Outcome& ours, const Outcome& peer, const char* goal) {
    std::printf("  ratio %-34s %.2f%s, cpu %.2f\n", what, ours.seconds.median() / peer.seconds.median(), goal,
                ours.cpuSeconds.median() / peer.cpuSeconds.median());
}

void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "output check failed: %s\n", what.c_str());
    std::exit(1);
}

// The written archive is read whole by the peers, and what unzip extracts from it is the
// source tree (root/data).
void checkArchive(const fs::path& archive, const fs::path& root) {
    require(runMeasured({"unzip", "-tqq", archive.string()}, {}, true).exitCode == 0, "unzip -t " + archive.string());
    require(runMeasured({"bsdtar", "-xOf", archive.string()}, {}, true).exitCode == 0, "bsdtar -xO " + archive.string());
    require(runMeasured({"7zz", "t", "-bd", archive.string()}, {}, true).exitCode == 0, "7zz t " + archive.string());
    const fs::path out = archive.string() + ".content";
    fs::remove_all(out);
    require(runMeasured({"unzip", "-oqq", archive.string(), "-d", out.string()}, {}, true).exitCode == 0,
            "unzip -o " + archive.string());
    const std::string difference = treeDifference(root, out);
    require(difference.empty(), archive.string() + " holds other content than the source: " + difference);
    fs::remove_all(out);
}

void removeFile(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
}

ZipLimits generousLimits(std::uint64_t bytes) {
    ZipLimits limits;
    limits.maxEntries = 1000000;
    limits.maxTotalSize = bytes * 2 + (1 << 20);
    return limits;
}

constexpr const char* kSevenZipWrite = "7zz a -mx=1 -mmt";

Contestant zipWriterContestant(const fs::path& root, const fs::path& archive) {
    return {"ZipWriter",
            [=](double& s, double& p) {
                return ours(
                    [&] {
                        ZipWriter writer(archive.string());
                        writer.setCompressionLevel(6);
                        addTree(writer, root);
                        writer.commit();
                        return true;
                    },
                    s, p);
            },
            [=] { removeFile(archive); }};
}

Contestant sevenZipWriteContestant(const fs::path& root, const fs::path& archive) {
    return {kSevenZipWrite,
            [=](double& s, double& p) {
                return program({"7zz", "a", "-tzip", "-mx=1", "-mmt", "-bd", archive.string(), "data"}, s, p,
                               root.string());
            },
            [=] { removeFile(archive); }};
}

void printSizes(const std::vector<std::pair<const char*, fs::path>>& archives) {
    std::printf("  archive sizes:");
    for (const auto& [name, archive] : archives) std::printf(" %s %.1f MB,", name, fs::file_size(archive) / 1e6);
    const double ours = static_cast<double>(fs::file_size(archives.front().second));
    const double sevenZip = static_cast<double>(fs::file_size(archives.back().second));
    std::printf(" %s / %s %+.1f %%\n", archives.front().first, archives.back().first, (ours / sevenZip - 1) * 100);
}

// The write step over root/data.
void benchmarkWrite(const fs::path& root, const fs::path& work, const char* step, int rounds, bool withBsdtar) {
    const fs::path oursZip = work / "ours.zip", orvZip = work / "orvzip.zip", zip = work / "zip.zip",
                   bsdtar = work / "bsdtar.zip", sevenZip = work / "7zz.zip";
    std::vector<Contestant> contestants{
        zipWriterContestant(root, oursZip),
        {"TOrvZip::addDirectory",
         [&](double& s, double& p) {
             return ours(
                 [&] {
                     TOrvZip component;
                     component.SetZipFileName(orvZip.string());
                     component.SetCompressionLevel(6);
                     return component.addDirectory((root / "data").string(), "data");
                 },
                 s, p);
         },
         [&] { removeFile(orvZip); }},
        {"zip -r -6", [&](double& s, double& p) { return program({"zip", "-q", "-r", "-6", zip.string(), "data"}, s, p, root.string()); },
         [&] { removeFile(zip); }},
        sevenZipWriteContestant(root, sevenZip),
    };
    if (withBsdtar)
        contestants.push_back(
            {"bsdtar --format zip",
             [&](double& s, double& p) {
                 return program({"bsdtar", "--format", "zip", "-cf", bsdtar.string(), "-C", root.string(), "data"}, s, p);
             },
             [&] { removeFile(bsdtar); }});
    const auto outcomes = measure(step, contestants, rounds);
    for (const fs::path& archive : {oursZip, orvZip, zip, sevenZip}) checkArchive(archive, root);
    if (withBsdtar) checkArchive(bsdtar, root);
    std::vector<std::pair<const char*, fs::path>> sizes{{"ZipWriter", oursZip}, {"addDirectory", orvZip}, {"zip", zip}};
    if (withBsdtar) sizes.emplace_back("bsdtar", bsdtar);
    sizes.emplace_back("7zz", sevenZip);
    printSizes(sizes);
    ratio("ZipWriter / zip -r -6", outcomes.at("ZipWriter"), outcomes.at("zip -r -6"), " (goal <= 0.70)");
    ratio("ZipWriter / 7zz -mx=1 -mmt", outcomes.at("ZipWriter"), outcomes.at(kSevenZipWrite), " (goal <= 0.80)");
    ratio("addDirectory / ZipWriter", outcomes.at("TOrvZip::addDirectory"), outcomes.at("ZipWriter"),
          " (goal <= 1.10)");
}

// ZipWriter and 7zz write root/data on one core.
void benchmarkWriteOnOneCore(const fs::path& root, const fs::path& work, int rounds) {
    const fs::path oursZip = work / "ours1.zip", sevenZip = work / "7zz1.zip";
    std::vector<Contestant> contestants{zipWriterContestant(root, oursZip), sevenZipWriteContestant(root, sevenZip)};
    const auto outcomes = measure("write", contestants, rounds);
    for (const fs::path& archive : {oursZip, sevenZip}) checkArchive(archive, root);
    printSizes({{"ZipWriter", oursZip}, {"7zz", sevenZip}});
    ratio("ZipWriter / 7zz -mx=1 -mmt", outcomes.at("ZipWriter"), outcomes.at(kSevenZipWrite), " (goal <= 1.00)");
}

// Our test or extraction of archive (into `out`), the whole archive checked first.
Contestant zipReaderRun(const char* name, const fs::path& archive, const ZipLimits& limits, ZipRunMode mode,
                        const fs::path& out) {
    return {name, [=](double& s, double& p) {
                return ours(
                    [&] {
                        const auto reader = ZipReader::openFile(archive.string());
                        reader->setLimits(limits);
                        return reader->run(mode, out.string(), nullptr).ok();
                    },
                    s, p);
            }};
}

// `goal` applies to the ratios to every peer but unzip.
void benchmarkTest(const fs::path& archive, const ZipLimits& limits, int rounds, bool withAll, const char* goal) {
    std::vector<Contestant> test{
        zipReaderRun("ZipReader (check + test)", archive, limits, ZipRunMode::test, {}),
        {"7zz t", [&](double& s, double& p) { return program({"7zz", "t", "-bd", archive.string()}, s, p); }},
    };
    if (withAll) {
        test.push_back({"unzip -t", [&](double& s, double& p) { return program({"unzip", "-tqq", archive.string()}, s, p); }});
        test.push_back({"bsdtar -xO", [&](double& s, double& p) { return program({"bsdtar", "-xOf", archive.string()}, s, p); }});
    }
    const auto tested = measure("test", test, rounds);
    const Outcome& oursTest = tested.at("ZipReader (check + test)");
    ratio("ZipReader / 7zz t", oursTest, tested.at("7zz t"), goal);
    if (!withAll) return;
    ratio("ZipReader / bsdtar", oursTest, tested.at("bsdtar -xO"), goal);
    ratio("ZipReader / unzip", oursTest, tested.at("unzip -t"), "");
}

void benchmarkExtract(const fs::path& archive, const fs::path& source, const fs::path& work, const ZipLimits& limits,
                      int rounds, bool withAll, const char* goal) {
    const fs::path oursOut = work / "x-ours", unzipOut = work / "x-unzip", bsdtarOut = work / "x-bsdtar",
                   sevenZipOut = work / "x-7zz";
    auto fresh = [](const fs::path& folder) {
        return [folder] {
            fs::remove_all(folder);
            fs::create_directories(folder);
        };
    };
    std::vector<Contestant> extract{
        zipReaderRun("ZipReader (check + extract)", archive, limits, ZipRunMode::extract, oursOut),
        {"7zz x",
         [&](double& s, double& p) {
             return program({"7zz", "x", "-y", "-bd", archive.string(), "-o" + sevenZipOut.string()}, s, p);
         },
         fresh(sevenZipOut)},
    };
    extract.front().before = fresh(oursOut);
    std::vector<fs::path> outputs{oursOut, sevenZipOut};
    if (withAll) {
        extract.push_back({"unzip -o",
                           [&](double& s, double& p) {
                               return program({"unzip", "-o", "-qq", archive.string(), "-d", unzipOut.string()}, s, p);
                           },
                           fresh(unzipOut)});
        extract.push_back({"bsdtar -x",
                           [&](double& s, double& p) {
                               return program({"bsdtar", "-xf", archive.string(), "-C", bsdtarOut.string()}, s, p);
                           },
                           fresh(bsdtarOut)});
        outputs.push_back(unzipOut);
        outputs.push_back(bsdtarOut);
    }
    const auto extracted = measure("extract", extract, rounds);
    for (const fs::path& out : outputs) {
        const std::string difference = treeDifference(source, out);
        require(difference.empty(), out.string() + ": " + difference);
        fs::remove_all(out);
    }
    const Outcome& oursExtract = extracted.at("ZipReader (check + extract)");
    ratio("ZipReader / 7zz x", oursExtract, extracted.at("7zz x"), goal);
    if (!withAll) return;
    ratio("ZipReader / bsdtar", oursExtract, extracted.at("bsdtar -x"), goal);
    ratio("ZipReader / unzip", oursExtract, extracted.at("unzip -o"), "");
}

} // namespace

int main(int argc, char** argv) {
    platform::keepFreedMemoryInProcess(); // as the program does
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (megabytes < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_zip [MB >= 1] [rounds >= 1]\n");
        return 2;
    }
    const fs::path root = fs::temp_directory_path() / ("bench_zip_" + std::to_string(::getpid()));
    const fs::path large = root / "large", small = root / "small", work = root / "work";
    fs::create_directories(large);
    fs::create_directories(small);
    fs::create_directories(work);
    std::printf("%s; %d rounds\n", loadAverage().c_str(), rounds);
    std::printf("generating %llu MB and 10,000 small files ...\n", static_cast<unsigned long long>(megabytes));
    std::fflush(stdout);
    generateLargeTree(large, megabytes << 20);
    generateSmallTree(small);

    benchmarkWrite(small, work, "write, 10,000 small files", rounds, false);
    benchmarkWrite(large, work, "write", rounds, true);

    // The read steps read zip's archive: one neither side wrote.
    const fs::path archive = work / "zip.zip";
    const ZipLimits limits = generousLimits(megabytes << 20);
    {
        const auto reader = ZipReader::openFile(archive.string());
        std::printf("archive read: %zu entries, %.1f MB packed, %.1f MB unpacked\n", reader->entries().size(),
                    fs::file_size(archive) / 1e6, reader->totalSize() / 1e6);
    }

    std::vector<Contestant> list{
        {"ZipReader",
         [&](double& s, double& p) {
             return ours(
                 [&] {
                     const auto reader = ZipReader::openFile(archive.string());
                     std::string names;
                     for (const ZipEntry& entry : reader->entries())
                         names += entry.name + ' ' + std::to_string(entry.size) + '\n';
                     return !names.empty();
                 },
                 s, p);
         }},
        {"unzip -l", [&](double& s, double& p) { return program({"unzip", "-l", archive.string()}, s, p); }},
        {"bsdtar -tf", [&](double& s, double& p) { return program({"bsdtar", "-tf", archive.string()}, s, p); }},
    };
    const auto listed = measure("list", list, rounds);
    ratio("ZipReader / bsdtar", listed.at("ZipReader"), listed.at("bsdtar -tf"), "");

    benchmarkTest(archive, limits, rounds, true, " (goal <= 0.30)");
    benchmarkExtract(archive, large, work, limits, rounds, true, " (goal <= 0.40)");

    // Per core: the same work with every contestant on core 0.
    oneCore = true;
    benchmarkWriteOnOneCore(large, work, rounds);
    benchmarkTest(archive, limits, rounds, false, "");
    benchmarkExtract(archive, large, work, limits, rounds, false, "");
    oneCore = false;

    std::printf("outputs checked: archives tested by unzip, bsdtar and 7zz, their content and the extracted trees "
                "equal the source\n");
    std::printf("%s\n", loadAverage().c_str());
    fs::remove_all(root);
    return 0;
}
