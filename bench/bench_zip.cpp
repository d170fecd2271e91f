// Benchmark of the ZIP layer: extraction and test extraction of a generated archive
// (many files, one large entry, text and incompressible data) by ZipReader against
// Debian's `unzip -o` / `unzip -t` on the same archive.
// Usage: bench_zip [total size in MB, default 300]
#include "bench/support.h"
#include "foundation/zip/zip_reader.h"
#include "foundation/zip/zip_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::bench;

namespace {

// Small and fast pseudo-random numbers; the same archive every run.
struct XorShift {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// Writes size bytes: words from a small vocabulary (compresses like text) or random bytes
// (like pictures). Memory stays at one block whatever the size.
void writeContent(const fs::path& file, std::uint64_t size, bool text, XorShift& random) {
    static const char* words[] = {"material ", "texture ", "surface ", "diffuse ", "normal ", "metal ",
                                  "rough ",    "oak ",     "walnut ",  "chrome ",  "0.25 ",   "1.0 ",
                                  "scale ",    "offset ",  "\n",       "series "};
    std::ofstream out(file, std::ios::binary);
    std::string block;
    std::uint64_t written = 0;
    while (written < size) {
        block.clear();
        const std::uint64_t want = std::min<std::uint64_t>(1 << 20, size - written);
        while (block.size() < want) {
            const std::uint64_t r = random.next();
            if (text) block += words[r & 15];
            else block.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        block.resize(want);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        written += want;
    }
}

// About a quarter of the bytes in one entry, the rest in many files of 4 KB to 200 KB.
void generateArchive(const fs::path& sources, const fs::path& archive, std::uint64_t totalBytes) {
    XorShift random;
    ZipWriter writer(archive.string());
    std::uint64_t left = totalBytes;
    const std::uint64_t big = totalBytes / 4;
    writeContent(sources / "big.bin", big, true, random);
    writer.addFile((sources / "big.bin").string(), "data/big.bin");
    left -= big;
    for (int i = 0; left > 0; ++i) {
        const std::uint64_t size = std::min<std::uint64_t>(left, 4096 + random.next() % 200000);
        const fs::path file = sources / ("f" + std::to_string(i));
        writeContent(file, size, i % 2 == 0, random);
        writer.addFile(file.string(), "data/folder" + std::to_string(i % 40) + "/file" + std::to_string(i) + ".dat");
        left -= size;
    }
    writer.commit();
}

void warmCache(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    }
}

struct Timing {
    double ours = 0;
    double unzip = 0;
};

void report(const char* what, const Timing& t) {
    std::printf("%-16s ours %7.3f s   unzip %7.3f s   ratio %.2f\n", what, t.ours, t.unzip, t.ours / t.unzip);
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
    const fs::path root = fs::temp_directory_path() / ("bench_zip_" + std::to_string(::getpid()));
    const fs::path sources = root / "sources";
    const fs::path archive = root / "bench.zip";
    fs::create_directories(sources);

    std::printf("generating %llu MB ...\n", static_cast<unsigned long long>(megabytes));
    generateArchive(sources, archive, megabytes << 20);
    fs::remove_all(sources);
    const auto reader = ZipReader::openFile(archive.string());
    std::printf("archive: %zu entries, %.1f MB packed, %.1f MB unpacked\n", reader->entries().size(),
                fs::file_size(archive) / 1048576.0, reader->totalSize() / 1048576.0);
    warmCache(archive); // same warm page cache for both sides

    // The archive check runs before every run; its directory is read once per reader.
    ZipLimits limits;
    limits.maxEntries = 1000000;
    limits.maxTotalSize = megabytes << 21;
    reader->setLimits(limits);
    const auto checkStart = Clock::now();
    const ZipArchiveCheck verdict = reader->check();
    std::printf("archive check %.3f s: %s\n", secondsSince(checkStart), verdict.ok() ? "accepted" : verdict.reason.c_str());
    if (!verdict.ok()) return 1;

    Timing extract, test;
    for (int round = 0; round < 2; ++round) { // best of two
        fs::remove_all(root / "ours");
        fs::remove_all(root / "unzip");
        auto start = Clock::now();
        const ZipRunReport extracted = reader->run(ZipRunMode::extract, (root / "ours").string(), nullptr);
        const double oursExtract = secondsSince(start);
        start = Clock::now();
        const int unzipExtract = runProgram({"unzip", "-o", "-qq", archive.string(), "-d", (root / "unzip").string()});
        const double unzipExtractTime = secondsSince(start);
        start = Clock::now();
        const ZipRunReport tested = reader->run(ZipRunMode::test, {}, nullptr);
        const double oursTest = secondsSince(start);
        start = Clock::now();
        const int unzipTest = runProgram({"unzip", "-tqq", archive.string()});
        const double unzipTestTime = secondsSince(start);
        if (!extracted.ok() || !tested.ok() || unzipExtract != 0 || unzipTest != 0) {
            std::fprintf(stderr, "a run failed (ours %zu/%zu failures, unzip %d/%d)\n", extracted.failures.size(),
                         tested.failures.size(), unzipExtract, unzipTest);
            return 1;
        }
        if (round == 0 || oursExtract < extract.ours) extract.ours = oursExtract;
        if (round == 0 || unzipExtractTime < extract.unzip) extract.unzip = unzipExtractTime;
        if (round == 0 || oursTest < test.ours) test.ours = oursTest;
        if (round == 0 || unzipTestTime < test.unzip) test.unzip = unzipTestTime;
    }
    report("extract (-o)", extract);
    report("test (-t)", test);
    std::uint64_t largest = 0;
    for (const ZipEntry& entry : reader->entries()) largest = std::max(largest, entry.size);
    // A child's figure includes this process's size when it was started.
    std::printf("peak memory: ours %.1f MiB (whole benchmark process, generation included; largest entry %.1f MB), "
                "unzip %.1f MiB\n",
                peakMemoryMiB(), largest / 1048576.0, childrenPeakMemoryMiB());
    fs::remove_all(root);
    return 0;
}
