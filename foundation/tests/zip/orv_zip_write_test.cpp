// TOrvZip: what the add operations store, and that a failed add leaves the archive alone.
#include "foundation/zip/orv_zip.h"

#include "platform/core/files.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// While it lives, this thread has no right to read files its permissions don't allow it
// to (root's override is put aside), so an unreadable file is unreadable for root too.
class WithoutReadOverride {
public:
    // Reads this thread's capability sets into saved_, then clears the two read-bypass bits from
    // the effective set only. The permitted set still holds them, so the destructor can raise them
    // again. Both numbers are below 32, so they sit in word 0 of the two-word data. Neither
    // syscall's result is checked.
    WithoutReadOverride() {
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ::syscall(SYS_capset, &header_, lowered);
    }
    // Puts back the sets read in the constructor, so the override returns when the guard's scope
    // ends.
    ~WithoutReadOverride() { ::syscall(SYS_capset, &header_, saved_); }
    // A copy would restore the saved sets a second time, possibly after another guard had lowered
    // them.
    WithoutReadOverride(const WithoutReadOverride&) = delete;
    WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;

private:
    // Version 3 of the header goes with two data words, which is why saved_ and lowered are arrays
    // of two.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0}; // 0: this thread
    __user_cap_data_struct saved_[2]{};
};

// Gives the names in the enumerator's order, so tests that compare with a vector also check the
// order of the entries.
std::vector<std::string> entryNames(TOrvZipBase& zip) {
    std::vector<std::string> names;
    auto it = zip.GetEnumerator();
    while (it.MoveNext()) names.push_back(it.Current()->name);
    return names;
}

// Three file adds and one stream add are written to one archive, then read back through a separate
// TOrvUnZip to check names, order, size and content.
TEST(OrvZipWrite, SeveralAddsRoundTripWithContentOrderAndSubfolders) {
    TempDir dir;
    writeFile(dir / "src/a.txt", "alpha");
    writeFile(dir / "src/b.bin", std::string(100000, 'b'));
    writeFile(dir / "src/deep/c.txt", "gamma");
    const std::string archive = dir / "out.zip";
    {
        // The block ends this writer before the reader opens the same file.
        TOrvZip zip;
        zip.SetZipFileName(archive);
        EXPECT_TRUE(zip.add(dir / "src/a.txt"));
        EXPECT_TRUE(zip.add(dir / "src/b.bin", "data/b.bin"));
        EXPECT_TRUE(zip.add(dir / "src/deep/c.txt", "data/deep/c.txt"));
        std::istringstream stream("from a stream");
        EXPECT_TRUE(zip.addStream(stream, "s.txt"));
        EXPECT_EQ(zip.Count(), 4); // the last written archive
    }
    TOrvUnZip reader;
    reader.SetZipFileName(archive);
    EXPECT_EQ(entryNames(reader), (std::vector<std::string>{"a.txt", "data/b.bin", "data/deep/c.txt", "s.txt"}));
    // Index 1 is "data/b.bin" by the order checked above; size is the uncompressed length.
    EXPECT_EQ(reader.getDirEntry(1)->size, 100000u);
    EXPECT_EQ(reader.extract(dir / "out"), 0);
    EXPECT_EQ(readFile(dir / "out/a.txt"), "alpha");
    EXPECT_EQ(readFile(dir / "out/data/b.bin"), std::string(100000, 'b'));
    EXPECT_EQ(readFile(dir / "out/data/deep/c.txt"), "gamma");
    EXPECT_EQ(readFile(dir / "out/s.txt"), "from a stream");
}

// Each row gives a source file (or a stream), the name passed in and the name the entry must be
// stored under.
TEST(OrvZipWrite, NameRulesOfAddAndAddStream) {
    TempDir dir;
    writeFile(dir / "src/a.txt", "a");
    writeFile(dir / "src/c:d.txt", "d");
    struct Case {
        const char* source; // nullptr: addStream
        const char* name;
        const char* stored;
    } cases[] = {
        {"src/a.txt", "", "a.txt"},            // bare file name
        {"src/c:d.txt", "", "d.txt"},          // the part after the last colon
        {"src/a.txt", "x/y.txt", "x/y.txt"},   // given name
        {"src/a.txt", "x\\y.txt", "x/y.txt"},  // '\' from outside becomes '/'
        {nullptr, "", ""},                     // a stream keeps even an empty name
        {nullptr, "s.bin", "s.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source ? c.source : "stream") + " as '" + c.name + "'");
        const std::string archive = dir / "names.zip";
        // Removes the previous row's archive, so every row starts empty and Count() must be
        // exactly 1; a missing file is not an error.
        fs::remove(archive);
        TOrvZip zip;
        zip.SetZipFileName(archive);
        // A stream is made for each row but is read only when source is nullptr.
        std::istringstream stream("stream");
        EXPECT_TRUE(c.source ? zip.add(dir / c.source, c.name) : zip.addStream(stream, c.name));
        ASSERT_EQ(zip.Count(), 1);
        EXPECT_EQ(zip.getDirEntry(0)->name, c.stored);
    }
}

// A second add under an existing name replaces that entry's content instead of adding a second
// entry.
TEST(OrvZipWrite, SameNameTwiceKeepsOneEntryWithTheSecondFile) {
    TempDir dir;
    writeFile(dir / "one.txt", "first");
    writeFile(dir / "two.txt", "second");
    TOrvZip zip;
    zip.SetZipFileName(dir / "same.zip");
    EXPECT_TRUE(zip.add(dir / "one.txt", "n.txt"));
    EXPECT_TRUE(zip.add(dir / "two.txt", "n.txt"));
    ASSERT_EQ(zip.Count(), 1);
    std::stringstream* stream = nullptr;
    ASSERT_TRUE(zip.extractToStream("n.txt", stream));
    EXPECT_EQ(stream->str(), "second");
}

// With no files to add, addDirectoryContent still reports success and writes an archive file of
// zero entries.
TEST(OrvZipWrite, EmptyFolderGivesAValidEmptyArchive) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    const std::string archive = dir / "empty.zip";
    TOrvZip zip;
    zip.SetZipFileName(archive);
    EXPECT_TRUE(zip.addDirectoryContent(dir / "empty"));
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(zip.Count(), 0);
    TOrvUnZip reader;
    EXPECT_NO_THROW(reader.SetZipFileName(archive));
    EXPECT_EQ(reader.Count(), 0);
    // Debian's unzip agrees that it is a sound (empty) archive; exit code 1 is its
    // warning "zipfile is empty".
    const int status = std::system(("unzip -tqq '" + archive + "' >/dev/null 2>&1").c_str());
    // std::system returns a wait status. A shell that can't find unzip exits with 127, and a
    // signal leaves WIFEXITED false, so both fail here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << status;
}

// Two multi-adds fail in different ways: one returns false, the other throws. Each must leave the
// file's bytes and the entry list exactly as they were, with no leftover file beside the archive.
TEST(OrvZipWrite, FailedMultiAddLeavesTheArchiveByteIdentical) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    writeFile(dir / "c.txt", "c");
    fs::create_directories(dir / "folder");
    const std::string archive = dir / "multi.zip";
    TOrvZip zip;
    zip.SetZipFileName(archive);
    ASSERT_TRUE(zip.add(dir / "a.txt", "old.txt"));
    const std::string before = readFile(archive);

    // A folder as source is not accepted; a missing source raises.
    EXPECT_FALSE(zip.multiAdd({{dir / "a.txt", "a.txt"}, {dir / "folder", "f"}, {dir / "c.txt", "c.txt"}}));
    EXPECT_EQ(readFile(archive), before);
    EXPECT_THROW(zip.multiAdd({{dir / "a.txt", "a.txt"}, {dir / "missing.txt", "m"}, {dir / "c.txt", "c.txt"}}),
                 EFOpenError);
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(entryNames(zip), std::vector<std::string>{"old.txt"});
    // Any file whose name contains "multi.zip." counts as a leftover.
    for (const auto& item : fs::directory_iterator(dir.path())) // no temporary left behind
        EXPECT_EQ(item.path().filename().string().find("multi.zip."), std::string::npos) << item.path();

    // A multi-add that succeeds appends its entries after the existing ones, in the order given,
    // not sorted.
    EXPECT_TRUE(zip.multiAdd({{dir / "c.txt", "c.txt"}, {dir / "a.txt", "a.txt"}}));
    EXPECT_EQ(entryNames(zip), (std::vector<std::string>{"old.txt", "c.txt", "a.txt"}));
}

TEST(OrvZipWrite, ReadOnlyArchiveIsNeverReplaced) {
    TempDir dir;
    writeFile(dir / "a.txt", "a");
    const std::string archive = dir / "kept.zip";
    TOrvZip zip;
    zip.SetZipFileName(archive);
    ASSERT_TRUE(zip.add(dir / "a.txt"));
    // The add below must then fail to write rather than replace the file or clear the flag.
    ASSERT_TRUE(platform::setReadOnly(archive, true));
    const std::string before = readFile(archive);

    EXPECT_THROW(zip.add(dir / "a.txt", "b.txt"), EFCreateError);
    EXPECT_THROW(zip.addToArchive(dir / "a.txt", archive), EFCreateError); // which writes in any case
    EXPECT_EQ(readFile(archive), before);
    EXPECT_TRUE(platform::isReadOnly(archive));
    EXPECT_EQ(entryNames(zip), std::vector<std::string>{"a.txt"});
}

// a.txt and c.txt are readable, but the unreadable b.txt makes the whole add throw, and nothing
// from the folder is added.
TEST(OrvZipWrite, FolderContentStopsAtAFileItCantRead) {
    TempDir dir;
    writeFile(dir / "src/a.txt", "a");
    writeFile(dir / "src/b.txt", "b");
    writeFile(dir / "src/c.txt", "c");
    // Only the owner-write bit remains, so no one may read b.txt without an override.
    fs::permissions(dir / "src/b.txt", fs::perms::owner_write);
    const std::string archive = dir / "content.zip";
    TOrvZip zip;
    zip.SetZipFileName(archive);
    ASSERT_TRUE(zip.add(dir / "src/a.txt", "old.txt"));
    const std::string before = readFile(archive);
    {
        // Without this, a test running as root could still read b.txt and the add would succeed.
        WithoutReadOverride unprivileged;
        EXPECT_THROW(zip.addDirectoryContent(dir / "src"), EFOpenError);
    }
    EXPECT_EQ(readFile(archive), before);
    EXPECT_EQ(entryNames(zip), std::vector<std::string>{"old.txt"});
}

// Opening the source fails before any archive file is created.
TEST(OrvZipWrite, MissingSourceFailsAtAddAndWritesNothing) {
    TempDir dir;
    TOrvZip zip;
    zip.SetZipFileName(dir / "none.zip");
    EXPECT_THROW(zip.add(dir / "missing.txt"), EFOpenError);
    EXPECT_FALSE(fs::exists(dir / "none.zip"));
    EXPECT_EQ(zip.Count(), 0);
}

TEST(OrvZipWrite, DirectoryAddsAndCompressionLevel) {
    TempDir dir;
    const std::string text(50000, 'z');
    writeFile(dir / "tree/b.txt", text);
    writeFile(dir / "tree/A.txt", text);
    writeFile(dir / "tree/sub/c.txt", "c");
    TOrvZip zip;
    zip.SetZipFileName(dir / "tree.zip");
    EXPECT_TRUE(zip.addDirectory(dir / "tree", "pkg"));
    // The expected list is in byte order (uppercase before lowercase), with folder entries ending
    // in '/' and the subfolder included.
    EXPECT_EQ(entryNames(zip), (std::vector<std::string>{"pkg/", "pkg/A.txt", "pkg/b.txt", "pkg/sub/", "pkg/sub/c.txt"}));
    // Index 1 is "pkg/A.txt"; 50000 equal bytes deflate to far less.
    EXPECT_LT(zip.getDirEntry(1)->compressedSize, text.size()); // default: deflated

    TOrvZip stored;
    stored.SetZipFileName(dir / "content.zip");
    stored.SetCompressionLevel(0);
    EXPECT_TRUE(stored.addDirectoryContent(dir / "tree"));
    // Content of a folder takes only its top-level files: no folder entries, and sub/c.txt is left
    // out.
    EXPECT_EQ(entryNames(stored), (std::vector<std::string>{"A.txt", "b.txt"}));
    // Level 0 stores the data, so compressed size equals the 50000-byte length.
    EXPECT_EQ(stored.getDirEntry(0)->compressedSize, text.size());
}

TEST(OrvZipWrite, AddToArchiveSetsTheNameAndPasswordProtectsEntries) {
    TempDir dir;
    writeFile(dir / "secret.txt", "hidden words");
    TOrvZip zip;
    zip.SetPassword("pw");
    EXPECT_TRUE(zip.addToArchive(dir / "secret.txt", dir / "locked.zip"));
    EXPECT_EQ(zip.ZipFileName(), dir / "locked.zip");
    // The plain text must not appear anywhere in the archive's bytes, which shows the entry is
    // encrypted.
    EXPECT_EQ(readFile(dir / "locked.zip").find("hidden words"), std::string::npos);

    TOrvUnZip reader;
    reader.SetZipFileName(dir / "locked.zip");
    std::stringstream* stream = nullptr;
    // Without the password, extraction of the encrypted entry fails rather than throwing.
    EXPECT_FALSE(reader.extractToStream("secret.txt", stream));
    reader.SetPassword("pw");
    ASSERT_TRUE(reader.extractToStream("secret.txt", stream));
    EXPECT_EQ(stream->str(), "hidden words");
}

} // namespace
} // namespace orv
