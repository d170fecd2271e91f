// ZipWriter: every way a file is packed (deflated by us in one piece, streamed by libzip,
// stored, encrypted) gives an archive that our reader, unzip and bsdtar read back whole,
// with the level, time stamp and mode the writer was asked for.
#include "foundation/zip/zip_writer.h"

#include "foundation/zip/zip_directory.h"
#include "foundation/zip/zip_file_deflater.h"
#include "foundation/zip/zip_reader.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include <sched.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// The packing cases put file sizes at kBound - 1, kBound and kBound + 1, on both sides of this
// limit.
constexpr std::uint64_t kBound = ZipFileDeflater::kWholeLimit;

// mixed: random bytes up to the middle, text after it.
enum class Content { text, random, mixed };

// Seeding with size makes the same kind and size give the same bytes on every call. Text picks a
// word from the low three bits of each 64-bit draw, random appends the draw's eight raw bytes, and
// mixed switches to words once the data reaches size / 2. The last append can overshoot by up to
// seven bytes, which reserve covers and resize trims.
std::string makeContent(Content kind, std::uint64_t size) {
    static const char* words[] = {"oak ", "walnut ", "chrome ", "0.25 ", "\n", "series ", "scale ", "rough "};
    std::mt19937_64 random(size);
    std::string data;
    data.reserve(size + 8);
    while (data.size() < size) {
        const std::uint64_t r = random();
        if (kind == Content::text || (kind == Content::mixed && data.size() >= size / 2)) data += words[r & 7];
        else data.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    data.resize(size);
    return data;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

bool unzipTests(const std::string& archive, const std::string& password) {
    // An empty password adds no -P option; -tqq tests every entry quietly, and only exit status 0
    // counts as success.
    const std::string key = password.empty() ? "" : "-P " + quoted(password) + " ";
    return std::system(("unzip -tqq " + key + quoted(archive) + " >/dev/null 2>&1").c_str()) == 0;
}

// bsdtar's view of one entry's content.
std::string bsdtarContent(const std::string& archive, const std::string& name, const std::string& password,
                          const TempDir& dir) {
    const std::string out = dir / "bsdtar.out";
    // -xO writes the one named entry to standard output, which goes to a file in dir, so binary
    // content survives for the comparison.
    const std::string key = password.empty() ? "" : "--passphrase " + quoted(password) + " ";
    if (std::system(("bsdtar " + key + "-xOf " + quoted(archive) + " " + quoted(name) + " >" + quoted(out) +
                     " 2>/dev/null")
                        .c_str()) != 0)
        return "<bsdtar failed>";
    return readFile(out);
}

// Reads the named entry with our own reader, gluing the chunks the callback receives. An entry
// that fails to read gives its result text in angle brackets, and an absent name gives
// "<missing>", so the callers' comparisons with the data fail.
std::string readBack(const std::string& archive, const std::string& name, const std::string& password) {
    auto reader = ZipReader::openFile(archive);
    reader->setPassword(password);
    for (const ZipEntry& entry : reader->entries()) {
        if (entry.name != name) continue;
        std::string data;
        const ZipResult result = reader->readEntry(
            entry,
            [&](const char* bytes, std::size_t size) {
                data.append(bytes, size);
                return true;
            },
            nullptr);
        return result == ZipResult::ok ? data : "<" + std::string(zipResultText(result)) + ">";
    }
    return "<missing>";
}

// Reads the raw central-directory records straight from the file, so method, flags, sizes and
// attributes are checked as written rather than as the reader interprets them. An absent name is
// reported, and a default record is returned so the later checks fail too.
ZipDirectoryRecord recordOf(const std::string& archive, const std::string& name) {
    std::ifstream in(archive, std::ios::binary);
    ZipStreamBytes bytes(in);
    for (ZipDirectoryRecord& record : readZipDirectory(bytes, 1000).records)
        if (record.rawName == name) return record;
    ADD_FAILURE() << name << " not in " << archive;
    return {};
}

struct PackCase {
    const char* what;
    std::uint64_t size;
    Content content;
    // -1 leaves the writer's default level, 0 asks for storing.
    int level; // as set on the writer
    std::string password;
};

// Lets gtest print a failing case by its what text instead of its raw bytes.
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.what; }

class ZipWriterPacking : public ::testing::TestWithParam<PackCase> {};

TEST_P(ZipWriterPacking, ArchiveReadsBackWholeEverywhere) {
    const PackCase& c = GetParam();
    TempDir dir;
    const std::string data = makeContent(c.content, c.size);
    const std::string source = dir / "src/file.dat";
    writeFile(source, data);
    ::chmod(source.c_str(), 0640);
    const std::string archive = dir / "out.zip";
    {
        ZipWriter writer(archive);
        writer.setCompressionLevel(c.level);
        writer.setPassword(c.password);
        ASSERT_TRUE(writer.addFile(source, "dir/file.dat"));
        ASSERT_TRUE(writer.addFolder("dir"));
        writer.commit();
    }

    EXPECT_TRUE(readBack(archive, "dir/file.dat", c.password) == data) << "our reader";
    EXPECT_TRUE(unzipTests(archive, c.password));
    EXPECT_TRUE(bsdtarContent(archive, "dir/file.dat", c.password, dir) == data) << "bsdtar";

    const ZipDirectoryRecord record = recordOf(archive, "dir/file.dat");
    EXPECT_EQ(record.size, c.size);
    EXPECT_EQ(record.encrypted(), !c.password.empty());
    // Data that deflating doesn't shrink is stored, as zip does it; a file whose start
    // doesn't shrink but whose rest does is deflated.
    const bool shrinks = c.content != Content::random && c.size > 10;
    const bool storedAsItIs = !shrinks && c.password.empty();
    if (c.level == 0 || (storedAsItIs && c.size > 0)) {
        EXPECT_EQ(record.method, 0);
        EXPECT_EQ(record.compressedSize, record.size + (c.password.empty() ? 0 : 12)); // encryption header
        EXPECT_EQ(record.flags & 6, 0);
    } else if (c.size > 0) {
        EXPECT_EQ(record.method, 8);
        const int level = c.level < 0 ? 9 : c.level; // libzip's own default is the best level
        // Bits 1 and 2 of the general-purpose flags carry the deflate option in ZIP: 4 is fast, 2
        // is maximum, 0 is normal. Example: level 1 gives 4, the default -1 counts as 9 and gives
        // 2, and level 6 gives 0.
        const int optionBits = level < 3 ? 4 : level > 7 ? 2 : 0; // fast, normal, maximum
        EXPECT_EQ(record.flags & 6, optionBits);
    }
    // Text longer than 1000 bytes must at least halve; shorter text is left out of this check.
    if (c.content == Content::text && c.level != 0 && c.size > 1000) {
        EXPECT_LT(record.compressedSize, c.size / 2);
    }
    // The random half can't shrink, so staying under three quarters means the text half was
    // deflated rather than the whole file being stored.
    if (c.content == Content::mixed && c.level != 0) {
        EXPECT_LT(record.compressedSize, c.size * 3 / 4);
    }
    if (c.content == Content::random && c.password.empty()) { // stored blocks cost a few bytes only
        // Example: 5000 random bytes may take at most 5000 + 5 + 64 = 5069 bytes.
        EXPECT_LE(record.compressedSize, c.size + c.size / 1000 + 64);
    }
    // The upper 16 bits of the external attributes hold the Unix mode: 0100000 marks a regular
    // file, plus the 0640 set on the source.
    EXPECT_EQ(record.externalAttributes >> 16, 0100640u);
    EXPECT_EQ(record.versionMadeBy >> 8, 3); // Unix

    auto reader = ZipReader::openFile(archive);
    struct stat st;
    ASSERT_EQ(::stat(source.c_str(), &st), 0);
    for (const ZipEntry& entry : reader->entries()) {
        if (entry.name == "dir/file.dat") {
            // The entry's time must match the source's modification time within the tolerance.
            EXPECT_LE(std::abs(entry.modified - st.st_mtime), 2); // DOS time: 2 s
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZipWriterPacking,
    ::testing::Values(PackCase{"empty", 0, Content::text, 6, ""}, PackCase{"one byte", 1, Content::text, 6, ""},
                      PackCase{"small text", 5000, Content::text, -1, ""},
                      PackCase{"small random", 5000, Content::random, 6, ""},
                      PackCase{"text below the bound", kBound - 1, Content::text, 6, ""},
                      PackCase{"random at the bound", kBound, Content::random, 6, ""},
                      PackCase{"text at the bound", kBound, Content::text, 9, ""},
                      PackCase{"text past the bound", kBound + 1, Content::text, 6, ""},
                      PackCase{"random past the bound", kBound + 1, Content::random, 1, ""},
                      PackCase{"random over several chunks", 4 * ZipFileDeflater::kChunk + 4321, Content::random,
                               -1, ""},
                      PackCase{"random start then text", 3 * ZipFileDeflater::kChunk, Content::mixed, 9, ""},
                      PackCase{"random start then text whole", kBound / 2, Content::mixed, 6, ""},
                      PackCase{"fast level", 70000, Content::text, 1, ""},
                      PackCase{"maximum level", 70000, Content::text, 9, ""},
                      PackCase{"stored", 70000, Content::text, 0, ""},
                      PackCase{"stored past the bound", kBound + 1, Content::text, 0, ""},
                      PackCase{"encrypted", 70000, Content::text, 6, "pw"},
                      PackCase{"encrypted and stored", 3000, Content::random, 0, "pw"}),
    [](const ::testing::TestParamInfo<PackCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so spaces become
        // underscores.
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// Every third file (i % 3 == 0) is random and the rest are text; sizes are 1 + (i * 7919) % 90000,
// so i = 11 gives 87110 and i = 12 gives 5029.
TEST(ZipWriter, ManyFilesShareTheDeflaterAndEachKeepsItsOwnData) {
    TempDir dir;
    std::vector<std::string> contents;
    const std::string archive = dir / "many.zip";
    {
        ZipWriter writer(archive);
        for (int i = 0; i < 40; ++i) {
            // Sizes go up and down, so a later file is shorter than the buffer an earlier one left.
            contents.push_back(makeContent(i % 3 ? Content::text : Content::random, 1 + (i * 7919) % 90000));
            writeFile(dir / ("src/" + std::to_string(i)), contents.back());
            ASSERT_TRUE(writer.addFile(dir / ("src/" + std::to_string(i)), "f" + std::to_string(i)));
        }
        writer.commit();
    }
    EXPECT_TRUE(unzipTests(archive, ""));
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(readBack(archive, "f" + std::to_string(i), "") == contents[static_cast<std::size_t>(i)]) << i;
}

// Runs work on the first processor this thread may use; the threads it starts inherit that.
template <typename Work>
void onOneProcessor(Work work) {
    // The current mask is kept, so it can be restored after work returns.
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Only the lowest CPU the thread is allowed on goes into the new mask.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &all)) continue;
        CPU_SET(cpu, &one);
        break;
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    work();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
}

TEST(ZipWriter, LargeFileOverMoreChunksThanPackedAtOnceIsTheSameWhateverTheThreadCount) {
    TempDir dir;
    // Random chunks (stored blocks) pack at another pace than text ones, so they finish out
    // of order; small files around it are packed whole by the same threads.
    const std::string large = makeContent(Content::mixed, (ZipFileDeflater::kMaxInFlight + 3) * ZipFileDeflater::kChunk + 4321);
    const std::vector<std::string> small{makeContent(Content::text, 3000), makeContent(Content::random, 70000)};
    writeFile(dir / "src/large", large);
    writeFile(dir / "src/small0", small[0]);
    writeFile(dir / "src/small1", small[1]);
    auto write = [&](const std::string& archive) {
        ZipWriter writer(archive);
        writer.setCompressionLevel(1);
        ASSERT_TRUE(writer.addFile(dir / "src/small0", "small0"));
        ASSERT_TRUE(writer.addFile(dir / "src/large", "large"));
        ASSERT_TRUE(writer.addFile(dir / "src/small1", "small1"));
        writer.commit();
    };
    write(dir / "all.zip");
    onOneProcessor([&] { write(dir / "one.zip"); });

    // Byte-equal archives from one processor and from all of them show that the output doesn't
    // depend on how threads are scheduled.
    EXPECT_TRUE(readFile(dir / "all.zip") == readFile(dir / "one.zip"));
    EXPECT_TRUE(unzipTests(dir / "all.zip", ""));
    EXPECT_TRUE(readBack(dir / "all.zip", "large", "") == large);
    EXPECT_TRUE(readBack(dir / "all.zip", "small0", "") == small[0]);
    EXPECT_TRUE(readBack(dir / "all.zip", "small1", "") == small[1]);
    // The mixed content shrinks, so the large file must be deflated rather than stored.
    EXPECT_EQ(recordOf(dir / "all.zip", "large").method, 8);
}

// The first writer makes 20 text entries; a second writer on the same path then replaces some
// names and adds new ones. The test expects untouched old entries to stay, each replaced name to
// hold its last data, and 50 entries in all.
TEST(ZipWriter, UpdateReplacesAndAppendsEntriesWhateverOrderTheyWereAddedIn) {
    TempDir dir;
    const std::string archive = dir / "update.zip";
    std::map<std::string, std::string> expected;
    auto add = [&](ZipWriter& writer, const std::string& name, std::uint64_t size, Content kind) {
        const std::string data = makeContent(kind, size);
        writeFile(dir / ("src/" + name), data);
        ASSERT_TRUE(writer.addFile(dir / ("src/" + name), name));
        expected[name] = data;
    };
    {
        ZipWriter writer(archive);
        for (int i = 0; i < 20; ++i) add(writer, "old" + std::to_string(i), 1000 + i * 5000, Content::text);
        writer.commit();
    }
    {
        ZipWriter writer(archive);
        // More files than are packed ahead, old names replaced out of order, one name added
        // twice, and large files streamed in between.
        for (int i = 19; i >= 0; i -= 3) add(writer, "old" + std::to_string(i), 3000 + i, Content::random);
        for (int i = 0; i < 30; ++i)
            add(writer, "new" + std::to_string(i), i % 10 == 9 ? 2 * kBound + i : 100 + i * 700, Content::text);
        // new3 is added a second time; expected keeps only these 777 bytes, and the entry count
        // must not grow.
        add(writer, "new3", 777, Content::random);
        writer.commit();
    }
    EXPECT_TRUE(unzipTests(archive, ""));
    auto reader = ZipReader::openFile(archive);
    // 20 old names plus 30 new ones, each counted once.
    EXPECT_EQ(reader->entries().size(), expected.size());
    for (const auto& [name, data] : expected) EXPECT_TRUE(readBack(archive, name, "") == data) << name;
}

// Files are added at their first size and rewritten with random content at their second size
// before commit; the archive must hold the content as it is at commit. Example: {kBound + 1, 9} is
// added above the bound and committed with 9 bytes, {3 * kBound, 0} is committed empty.
TEST(ZipWriter, FileChangedBeforeCommitIsWrittenAsItIsThen) {
    TempDir dir;
    // Packed whole when added, then grown within and past the bound; streamed when added, then shrunk.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes{
        {5, 300000}, {5, kBound + 1}, {100, 3 * kBound + 7}, {kBound + 1, 9}, {3 * kBound, 0}};
    const std::string archive = dir / "changed.zip";
    ZipWriter writer(archive);
    std::vector<std::string> now;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        writeFile(dir / std::to_string(i), makeContent(Content::text, sizes[i].first));
        ASSERT_TRUE(writer.addFile(dir / std::to_string(i), std::to_string(i)));
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        now.push_back(makeContent(Content::random, sizes[i].second));
        writeFile(dir / std::to_string(i), now.back());
    }
    writer.commit();
    EXPECT_TRUE(unzipTests(archive, ""));
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_TRUE(readBack(archive, std::to_string(i), "") == now[i]) << i;
}

TEST(ZipWriter, FileGoneBeforeCommitFailsItAndLeavesTheOldArchive) {
    TempDir dir;
    const std::string archive = dir / "old.zip";
    writeFile(dir / "first", "first");
    {
        ZipWriter writer(archive);
        ASSERT_TRUE(writer.addFile(dir / "first", "first"));
        writer.commit();
    }
    const std::string before = readFile(archive);
    // The file that goes missing is small in one pass and three times the bound in the other; each
    // time it sits between two entries that still exist.
    for (const std::uint64_t size : {std::uint64_t{10}, 3 * kBound}) {
        writeFile(dir / "late", makeContent(Content::text, size));
        ZipWriter writer(archive);
        ASSERT_TRUE(writer.addFile(dir / "first", "first"));
        ASSERT_TRUE(writer.addFile(dir / "late", "late"));
        ASSERT_TRUE(writer.addFile(dir / "first", "again"));
        fs::remove(dir / "late");
        // The commit must fail with EZipError and leave the archive written by the first writer
        // byte for byte.
        EXPECT_THROW(writer.commit(), EZipError) << size;
        EXPECT_TRUE(readFile(archive) == before) << size;
    }
    std::error_code ec;
    // The error_code overload keeps a listing error from throwing; any name that contains
    // "old.zip." fails the check.
    for (const auto& entry : fs::directory_iterator(dir.path(), ec)) // no temporary left beside it
        EXPECT_EQ(entry.path().filename().string().find("old.zip."), std::string::npos) << entry.path();
}

TEST(ZipWriter, ProgressCountsEveryFileOnceAndEndsAtTheTotal) {
    TempDir dir;
    std::uint64_t expected = 0;
    const std::string archive = dir / "progress.zip";
    ZipWriter writer(archive);
    // Sizes below, well above and just past the bound; expected ends at 10 + 200000 + kBound + 5.
    for (const std::uint64_t size : {std::uint64_t{10}, std::uint64_t{200000}, kBound + 5}) {
        const std::string name = std::to_string(size);
        writeFile(dir / name, makeContent(Content::text, size));
        ASSERT_TRUE(writer.addFile(dir / name, name));
        expected += size;
    }
    std::uint64_t lastDone = 0, lastTotal = 0;
    bool monotonic = true;
    // The callback records the last done and total values and whether done ever went down.
    writer.commit([&](std::uint64_t done, std::uint64_t total) {
        monotonic = monotonic && done >= lastDone;
        lastDone = done;
        lastTotal = total;
    });
    EXPECT_EQ(lastTotal, expected);
    EXPECT_EQ(lastDone, expected);
    EXPECT_TRUE(monotonic);
}

} // namespace
} // namespace orv
