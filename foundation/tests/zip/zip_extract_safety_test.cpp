// Extraction never writes outside its destination folder: unsafe names, link entries and
// links planted in the destination are refused and logged, the rest is extracted.
#include "foundation/zip/orv_zip.h"

#include "foundation/tests/zip/zip_test_support.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv {
namespace {

using testing::RawEntry;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(root))
        items.push_back(item.path().lexically_relative(root).string());
    std::sort(items.begin(), items.end());
    return items;
}

TEST(ZipExtractSafety, NothingIsWrittenOutsideTheDestination) {
    TempDir dir;
    const fs::path dest = dir.path() / "dest/inner";
    const fs::path outside = dir.path() / "outside";
    writeFile(outside / "victim.txt", "original");
    fs::create_directories(dest);
    fs::create_symlink(outside, dest / "planted");               // a folder link planted in the destination
    fs::create_symlink(outside / "victim.txt", dest / "victim.txt"); // a file link planted there

    const std::vector<RawEntry> unsafe = {
        {"../x", "1"},
        {(outside / "abs.txt").string(), "2"},  // absolute
        {"a/../../y", "3"},
        {"C:\\x", "4"},
        {"..\\..\\x", "5"},
        {"link", "../../outside", 0120777},     // a symbolic-link entry
        {"fifo", "", 0010644},                  // a special file
        {"planted/evil.txt", "6"},              // through the planted folder link
    };
    std::vector<RawEntry> entries = unsafe;
    entries.push_back({"safe/ok.txt", "ok"});
    entries.push_back({"victim.txt", "new"});   // replaces the link itself, not its target
    entries.push_back({"./dot/./file.txt", "dot"});
    testing::writeRawArchive(dir / "slip.zip", entries);

    testing::LoggerScope log;
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "slip.zip");
    EXPECT_EQ(zip.extract(dest.string()), 0);

    EXPECT_EQ(treeOf(dir.path()),
              (std::vector<std::string>{"dest", "dest/inner", "dest/inner/dot", "dest/inner/dot/file.txt",
                                        "dest/inner/planted", "dest/inner/safe", "dest/inner/safe/ok.txt",
                                        "dest/inner/victim.txt", "outside", "outside/victim.txt", "slip.zip"}));
    EXPECT_EQ(readFile(outside / "victim.txt"), "original");
    EXPECT_FALSE(fs::is_symlink(dest / "victim.txt"));
    EXPECT_EQ(readFile(dest / "victim.txt"), "new");
    EXPECT_EQ(readFile(dest / "safe/ok.txt"), "ok");
    EXPECT_EQ(log.logger->count("ZIP: Entry skipped (unsafe entry)"), unsafe.size());
}

TEST(ZipExtractSafety, StoredPermissionsAreIgnored) {
    TempDir dir;
    testing::writeRawArchive(dir / "perm.zip", {{"run.sh", "#!/bin/sh", 0104777}, {"ro.txt", "r", 0100400}});
    TOrvUnZip zip;
    zip.SetZipFileName(dir / "perm.zip");
    zip.extract(dir / "out");
    for (const char* name : {"run.sh", "ro.txt"}) {
        const auto perms = fs::status(dir.path() / "out" / name).permissions();
        EXPECT_EQ(perms & (fs::perms::set_uid | fs::perms::owner_exec | fs::perms::others_exec), fs::perms::none)
            << name;
        EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << name;
    }
}

} // namespace
} // namespace orv
