// The folders an extraction writes into: a folder is known by its parent and its name, so
// folders of one name under different parents are their own; and only the folders the
// run made are the run's, so that undoing a killed run leaves the folders that stood
// before it, empty ones too.
#include "foundation/zip/zip_reader.h"
#include "foundation/zip/zip_staging_record.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::RawEntry;
using testing::snapshot;
using testing::TempDir;
using testing::writeFile;

const ZipRunMode kModes[] = {ZipRunMode::extract, ZipRunMode::extractAllOrNothing};

// Folders of one name, or of one name ignoring case, below different parents (one of
// them there before, spelt otherwise on disk) each take their own entries; a chain of
// folders all of one name holds each entry at its own depth.
TEST(ZipDestination, FoldersOfOneNameBelowDifferentParentsAreTheirOwn) {
    const std::vector<RawEntry> entries{
        {"x/d/f1.txt", "1"},   {"y/D/f2.txt", "2"}, {"z/D/f3.txt", "3"},   {"d/d/d/f4.txt", "4"},
        {"d/d/f5.txt", "5"},   {"w/d/", ""},        {"x/d/e/f6.txt", "6"}, {"y/D/e/d/f7.txt", "7"},
    };
    for (const ZipRunMode mode : kModes) {
        SCOPED_TRACE(static_cast<int>(mode));
        TempDir dir;
        testing::writeRawArchive(dir / "a.zip", entries);
        const fs::path out = dir.path() / "out";
        fs::create_directories(out / "z/d"); // "z/D" lands here
        const ZipRunReport report = ZipReader::openFile(dir / "a.zip")->run(mode, out.string(), nullptr);
        ASSERT_TRUE(report.ok()) << report.failures.front().message;
        const std::map<std::string, std::string> expected{
            {"d", "<dir>"},       {"d/d", "<dir>"},        {"d/d/d", "<dir>"},       {"d/d/d/f4.txt", "4"},
            {"d/d/f5.txt", "5"},  {"w", "<dir>"},          {"w/d", "<dir>"},         {"x", "<dir>"},
            {"x/d", "<dir>"},     {"x/d/e", "<dir>"},      {"x/d/e/f6.txt", "6"},    {"x/d/f1.txt", "1"},
            {"y", "<dir>"},       {"y/D", "<dir>"},        {"y/D/e", "<dir>"},       {"y/D/e/d", "<dir>"},
            {"y/D/e/d/f7.txt", "7"}, {"y/D/f2.txt", "2"},  {"z", "<dir>"},           {"z/d", "<dir>"},
            {"z/d/f3.txt", "3"},
        };
        EXPECT_EQ(snapshot(out), expected);
    }
}

// Ends the process, as a kill would, once the last entry is staged: nothing is cleaned up.
class KilledAtTheLastEntry : public ZipProgressListener {
public:
    explicit KilledAtTheLastEntry(std::string last) : last_(std::move(last)) {}
    void entryFinished(const ZipEntry& entry, ZipResult, const std::string&) override {
        if (entry.name == last_) ::_exit(0);
    }

private:
    std::string last_;
};

// A run killed with its files staged, then undone by the next look at its folder: the
// folders it made go, and those that stood before on its entries' paths stay, however
// empty they are then.
TEST(ZipDestination, UndoingAKilledRunLeavesTheFoldersThatStoodBefore) {
    const std::vector<RawEntry> entries{
        {"keep/f.txt", "f"}, {"keep/new/g.txt", "g"}, {"a/b/c/h.txt", "h"}, {"Outer/Inner/i.txt", "i"}};
    TempDir dir;
    testing::writeRawArchive(dir / "a.zip", entries);
    const fs::path out = dir.path() / "out";
    for (const char* folder : {"keep", "a/b", "outer/inner"}) fs::create_directories(out / folder);
    const std::map<std::string, std::string> before = snapshot(out);

    const pid_t child = ::fork();
    if (child == 0) {
        KilledAtTheLastEntry killer(entries.back().name);
        ZipReader::openFile(dir / "a.zip")->run(ZipRunMode::extractAllOrNothing, out.string(), &killer);
        ::_exit(1); // never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run wasn't killed at its last entry";
    ASSERT_TRUE(fs::is_directory(out / "keep/new")) << "the run made no folder";

    const ZipRecovery recovery = recoverInterruptedRuns(out.string());
    EXPECT_EQ(recovery.temporaries, entries.size());
    EXPECT_EQ(snapshot(out), before);
}

} // namespace
} // namespace orv
