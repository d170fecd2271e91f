// Files: case-insensitive names and listings, the read-only attribute, containment,
// tree deletion around links and atomic replacement.
#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "testing/file_size_limit.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace orv::platform {
namespace {

using orv::testing::FileSizeLimit;
using orv::testing::readFile;
using orv::testing::TempDir;
using orv::testing::writeFile;

// An empty path stays empty rather than turning into the root, and the root keeps its slash when
// trailing separators are stripped.
TEST(PathText, SeparatorsAndTrailingSlash) {
    EXPECT_EQ(toForwardSlashes("etc\\prog.ini"), "etc/prog.ini");
    EXPECT_EQ(withTrailingSeparator("a/b"), "a/b/");
    EXPECT_EQ(withTrailingSeparator("a/b/"), "a/b/");
    EXPECT_EQ(withTrailingSeparator(""), ""); // never the root
    EXPECT_EQ(withoutTrailingSeparator("a/b/"), "a/b");
    EXPECT_EQ(withoutTrailingSeparator("a/b"), "a/b");
    EXPECT_EQ(withoutTrailingSeparator("/"), "/");
}

// folderOf keeps the trailing slash, so folder and name joined give the path back: '/a/b/' plus
// 'c.txt'. A backslash is part of the name.
TEST(PathText, SplitsAtTheLastSlash) {
    const char* const cases[][3] = {
        // path, its folder, its name
        {"/a/b/c.txt", "/a/b/", "c.txt"},
        {"c.txt", "", "c.txt"},
        {"/c.txt", "/", "c.txt"},
        {"a/b/", "a/b/", ""},
        {"a\\b.txt", "", "a\\b.txt"}, // only '/' separates
        {"", "", ""},
    };
    for (const auto& [path, folder, name] : cases) {
        EXPECT_EQ(folderOf(path), folder) << path;
        EXPECT_EQ(fileNameOf(path), name) << path;
    }
}

TEST(Exists, FoldersAndFilesAsTheSystemFindsThem) {
    TempDir dir;
    writeFile(dir / "Data/File.txt", "");
    fs::create_directories(dir / "dup/Sub");
    fs::create_directories(dir / "dup/SUB");
    fs::create_directory_symlink(dir / "Data", dir / "folderLink");
    fs::create_symlink(dir / "Data/File.txt", dir / "fileLink");
    fs::create_symlink(dir / "gone", dir / "danglingLink");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const std::string root = dir.path().string();

    struct Case {
        std::string path;
        bool folder;
        bool file;
    };
    const Case cases[] = {
        {"", false, false}, // never the current folder
        {root + "/Data", true, false},
        {root + "/Data/", true, false},
        {root + "/data", true, false}, // found ignoring case
        {root + "/DATA/file.TXT", false, true},
        {root + "/Data/File.txt/", false, false},
        {root + "/folderLink", true, false},
        {root + "/fileLink", false, true},
        {root + "/danglingLink", false, false},
        {root + "/fifo", false, false}, // reading it would block
        {root + "/dup/sub", false, false}, // two candidates, none exact
        {root + "/missing", false, false},
    };
    // A trailing slash after a file name finds neither; links count as what they point to, and
    // dup/sub matches both Sub and SUB, so neither is chosen.
    for (const auto& c : cases) {
        EXPECT_EQ(folderExists(c.path), c.folder) << c.path;
        EXPECT_EQ(fileExists(c.path), c.file) << c.path;
    }
}

// Each component resolves to its exact name if present, else to the single name matching ignoring
// case; with two candidates or none the given text is kept, and the rest of the path follows
// unresolved.
TEST(ResolveCaseInsensitive, PrefersExactThenSingleMatch) {
    TempDir dir;
    writeFile(dir / "Data/Sub/File.TXT", "");
    writeFile(dir / "x/Exact", "");
    writeFile(dir / "x/exact", "");
    writeFile(dir / "dup/a.txt", "");
    writeFile(dir / "dup/A.TXT", "");
    const std::string root = dir.path().string();

    struct Case {
        const char* given;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/sub/file.txt", "/Data/Sub/File.TXT"},
        {"/DATA/Sub/", "/Data/Sub/"},
        {"/x/exact", "/x/exact"},
        {"/x/EXACT", "/x/EXACT"},               // two candidates, none exact: kept as given
        {"/dup/a.Txt", "/dup/a.Txt"},
        {"/data/new/file.txt", "/Data/new/file.txt"}, // a file about to be created keeps its name
    };
    for (const auto& c : cases) EXPECT_EQ(resolveCaseInsensitive(root + c.given), root + c.expected) << c.given;
}

// '_x.png' sorts after 'Sub.png', as when names are compared upper-cased, since '_' comes after
// the capital letters.
TEST(ListFolder, SortsIgnoringCaseAndFilters) {
    TempDir dir;
    for (const char* file : {"b.png", "A.PNG", "_x.png", "c.txt", "noext"}) writeFile(dir / file, "");
    fs::create_directories(dir / "Sub.png");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");

    using Names = std::vector<std::string>;
    struct Case {
        EntryKinds kinds;
        const char* mask;
        Names expected;
    };
    const Case cases[] = {
        {EntryKinds::All, "", {"A.PNG", "b.png", "c.txt", "folder", "link", "noext", "Sub.png", "_x.png"}},
        {EntryKinds::Files, "*.png", {"A.PNG", "b.png", "_x.png"}},
        {EntryKinds::Folders, "", {"folder", "link", "Sub.png"}},
        {EntryKinds::Files, "*.*", {"A.PNG", "b.png", "c.txt", "noext", "_x.png"}},
    };
    // The mask '*.*' also takes 'noext', a name without a dot; the Folders kind includes the link
    // to a folder, and '*.png' leaves out the folder Sub.png because only files are kept.
    for (const auto& c : cases) EXPECT_EQ(listFolder(dir.path().string(), c.kinds, c.mask), c.expected) << c.mask;

    // FOLDER is found as 'folder' ignoring case, then '..' leads back to the test folder with its
    // eight entries.
    EXPECT_EQ(listFolder(dir / "FOLDER/..", EntryKinds::All).size(), 8u); // folder found ignoring case
    EXPECT_TRUE(listFolder(dir / "missing", EntryKinds::All).empty());
}

// One listing splits entries three ways: links to files, dangling links and the fifo count as
// files, matching listFolder's Files, while a link to a folder goes to linkedFolders and not
// folders.
TEST(ListFolder, ByKindInOnePassMatchesTheFilteredListings) {
    TempDir dir;
    for (const char* file : {"b.png", "A.PNG", "_x.png", "noext"}) writeFile(dir / file, "");
    fs::create_directories(dir / "Sub.png");
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "link");
    fs::create_symlink(dir / "b.png", dir / "filelink");
    fs::create_symlink(dir / "missing", dir / "broken");
    ::mkfifo((dir / "pipe").c_str(), 0600);

    const FolderListing listing = listFolderByKind(dir / "FOLDER/..");
    using Names = std::vector<std::string>;
    EXPECT_EQ(listing.files, listFolder(dir.path().string(), EntryKinds::Files));
    EXPECT_EQ(listing.files, (Names{"A.PNG", "b.png", "broken", "filelink", "noext", "pipe", "_x.png"}));
    EXPECT_EQ(listing.folders, (Names{"folder", "Sub.png"}));
    EXPECT_EQ(listing.linkedFolders, (Names{"link"}));
    EXPECT_TRUE(listFolderByKind(dir / "missing").files.empty());
}

TEST(ReadableFileFacts, OneLookWithoutBlockingOnAPipe) {
    TempDir dir;
    writeFile(dir / "f.txt", "12345");
    ::chmod((dir / "f.txt").c_str(), 0640);
    ::mkfifo((dir / "pipe").c_str(), 0600); // no writer: a blocking open would never return
    fs::create_directories(dir / "sub");

    // One look gives size, mode with the file-type bits (0100640 is a regular file with 0640) and
    // the modification time, which must match stat's.
    const FileFacts file = readableFileFacts(dir / "f.txt");
    EXPECT_EQ(file.error, 0);
    EXPECT_TRUE(file.regular);
    EXPECT_EQ(file.size, 5u);
    EXPECT_EQ(file.mode, 0100640u);
    struct stat st;
    ASSERT_EQ(::stat((dir / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(file.modified, st.st_mtime);

    // The fifo has no writer, so a blocking open would hang; it reports no error and not regular.
    // A missing path reports ENOENT in error rather than throwing.
    EXPECT_FALSE(readableFileFacts(dir / "pipe").regular);
    EXPECT_EQ(readableFileFacts(dir / "pipe").error, 0);
    EXPECT_FALSE(readableFileFacts(dir / "sub").regular);
    EXPECT_EQ(readableFileFacts(dir / "missing").error, ENOENT);
}

// setReadOnly(true) must clear the write bit of owner, group and others alike, while isReadOnly
// reads the owner bit; a missing file gives false.
TEST(ReadOnly, IsTheOwnerWriteBit) {
    TempDir dir;
    const std::string file = dir / "f.txt";
    writeFile(file, "x");
    EXPECT_FALSE(isReadOnly(file));
    ASSERT_TRUE(setReadOnly(file, true));
    EXPECT_TRUE(isReadOnly(file));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    ASSERT_TRUE(setReadOnly(file, false));
    EXPECT_FALSE(isReadOnly(file));
    EXPECT_FALSE(setReadOnly(dir / "missing", true));
}

TEST(ReadOnly, WritersRefuseAReadOnlyFileButNotALinkToOne) {
    TempDir dir;
    const std::string file = dir / "f.txt";
    // A missing file passes: there is nothing read-only to protect yet.
    EXPECT_NO_THROW(refuseIfReadOnly(file)); // missing
    writeFile(file, "x");
    EXPECT_NO_THROW(refuseIfReadOnly(file));
    ASSERT_TRUE(setReadOnly(file, true));
    EXPECT_THROW(refuseIfReadOnly(file), EFCreateError);
    // A writer replaces a link itself, so the file it points to is never at stake.
    fs::create_symlink(file, dir / "link.txt");
    EXPECT_NO_THROW(refuseIfReadOnly(dir / "link.txt"));
}

// Containment is judged on the resolved path: dots and links are followed, an unborn tail below an
// existing folder still counts, and the base itself is not inside.
TEST(StrictlyInside, ResolvesLinksAndDots) {
    TempDir dir;
    fs::create_directories(dir / "base/sub");
    fs::create_directories(dir / "base2");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "base/out");
    fs::create_directory_symlink(dir / "base/sub", dir / "inlink");
    const std::string base = dir / "base";

    struct Case {
        std::string path;
        bool inside;
    };
    const Case cases[] = {
        {dir / "base/sub", true},
        {dir / "base/sub/not/yet/there", true},
        {dir / "inlink/file", true},       // a link from outside that points in
        {dir / "base", false},             // the base itself
        {dir / "base/", false},
        {dir / "base/sub/../..", false},
        {dir / "base2/x", false},          // same prefix, other folder
        {dir / "base/out/file", false},    // a link that points out
        {"", false},
    };
    // base2/x fails although its text starts with the base path; a whole component must match.
    for (const auto& c : cases) EXPECT_EQ(isStrictlyInside(base, c.path), c.inside) << c.path;
    // A base that doesn't exist contains nothing.
    EXPECT_FALSE(isStrictlyInside(dir / "missing", dir / "missing/x"));
}

TEST(DeleteTree, NeverFollowsLinksOutOfTheTree) {
    TempDir dir;
    writeFile(dir / "outside/keep.txt", "keep");
    writeFile(dir / "base/tree/a/b/file.txt", "x");
    setReadOnly(dir / "base/tree/a/b/file.txt", true);
    fs::create_directory_symlink(dir / "outside", dir / "base/tree/a/dirlink");
    fs::create_symlink(dir / "outside/keep.txt", dir / "base/tree/filelink");
    fs::create_directory_symlink(dir / "outside", dir / "base/toplink");
    const std::string base = dir / "base";

    // The read-only file goes with the tree, and dirlink and filelink are removed as links, so
    // keep.txt outside stays.
    EXPECT_TRUE(deleteTree(dir / "base/tree", base));
    EXPECT_FALSE(fs::exists(dir / "base/tree"));
    EXPECT_TRUE(deleteTree(dir / "base/toplink", base)); // the link goes, not what it points to
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "base/toplink")));
    EXPECT_EQ(readFile(dir / "outside/keep.txt"), "keep");
    // A path that never existed counts as deleted.
    EXPECT_TRUE(deleteTree(dir / "base/never-existed", base));
}

// Refused: any link on the way, even one staying inside, any dot segment, a path not written below
// the base, and an empty or root base for any path.
TEST(DeleteTree, RefusesOutsideItsBase) {
    TempDir dir;
    writeFile(dir / "base/inner/f", "");
    writeFile(dir / "other/f", "");
    fs::create_directory_symlink(dir / "other", dir / "base/link");
    fs::create_directory_symlink(dir / "base/inner", dir / "base/inlink");
    fs::create_directory_symlink(dir / "base", dir / "baselink");
    const std::string base = dir / "base";

    struct Case {
        std::string path;
        std::string base;
    };
    const Case refused[] = {
        {dir / "other", base},
        {dir / "base", base},
        {dir / "base/inner/../..", base},
        {dir / "base/inner/..", base},
        {dir / "base/inner/.", base},
        {dir / "base/link/f", base},          // through a link out of the base
        {dir / "base/inlink/f", base},        // through a link, even one that stays inside
        {dir / "baselink/link/f", dir / "baselink"},
        {dir / "baselink/inner", base},       // not written below the base
        {dir / "base/inner", ""},
        {dir / "base/inner", "/"},
        {"/", base},
    };
    for (const auto& c : refused) EXPECT_FALSE(deleteTree(c.path, c.base)) << c.path << " in " << c.base;
    EXPECT_TRUE(fs::exists(dir / "base/inner/f"));
    EXPECT_TRUE(fs::exists(dir / "other/f"));
    // baselink/inner is written below baselink and passes no further link, so it's deleted; under
    // the base 'base' the same path was refused.
    EXPECT_TRUE(deleteTree(dir / "baselink/inner", dir / "baselink")) << "the base itself may be a link";
    EXPECT_FALSE(fs::exists(dir / "base/inner"));
}

TEST(DeleteTree, KeepsFilesInUseWithTheirFoldersWhenAsked) {
    TempDir dir;
    const std::string base = dir / "base";
    // Both modes run on a fresh tree each time; locked.txt is held by flock during the call.
    for (const FilesInUse inUse : {FilesInUse::Keep, FilesInUse::Delete}) {
        writeFile(dir / "base/tree/free.txt", "");
        writeFile(dir / "base/tree/a/locked.txt", "locked");
        writeFile(dir / "base/tree/b/readonly.txt", "read-only");
        writeFile(dir / "base/tree/c/free.txt", "");
        setReadOnly(dir / "base/tree/b/readonly.txt", true);
        const int lock = ::open((dir / "base/tree/a/locked.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        const bool deleted = deleteTree(dir / "base/tree", base, inUse);
        ::close(lock);
        if (inUse == FilesInUse::Keep) {
            EXPECT_FALSE(deleted);
            EXPECT_EQ(readFile(dir / "base/tree/a/locked.txt"), "locked");
            EXPECT_EQ(readFile(dir / "base/tree/b/readonly.txt"), "read-only");
            // Free files and now-empty folders like c go; a and b stay because they hold a kept
            // file.
            EXPECT_FALSE(fs::exists(dir / "base/tree/free.txt"));
            EXPECT_FALSE(fs::exists(dir / "base/tree/c"));
            // Made writable again so the next round's writeFile can overwrite it.
            setReadOnly(dir / "base/tree/b/readonly.txt", false);
        } else {
            // Delete mode removes the locked and read-only files too and reports success.
            EXPECT_TRUE(deleted);
            EXPECT_FALSE(fs::exists(dir / "base/tree"));
        }
    }
}

// Any link on the way is refused, even one pointing back inside, and so is a '..' segment; only a
// link as the last component is deleted, itself and not its target.
TEST(DeleteFileBelow, NeverThroughALinkOnTheWay) {
    TempDir dir;
    writeFile(dir / "base/inner/f", "f");
    writeFile(dir / "base/inner/g", "g");
    writeFile(dir / "other/f", "keep");
    fs::create_directory_symlink(dir / "other", dir / "base/link");
    fs::create_directory_symlink(dir / "base/inner", dir / "base/inlink");
    fs::create_symlink(dir / "other/f", dir / "base/filelink");
    const std::string base = dir / "base";

    EXPECT_FALSE(deleteFileBelow(dir / "base/link/f", base));
    EXPECT_FALSE(deleteFileBelow(dir / "base/inlink/f", base));
    EXPECT_FALSE(deleteFileBelow(dir / "base/inner/../inner/f", base));
    EXPECT_FALSE(deleteFileBelow(dir / "base/inner", base)) << "a folder";
    EXPECT_TRUE(deleteFileBelow(dir / "base/filelink", base)) << "the link itself";
    EXPECT_TRUE(deleteFileBelow(dir / "base/inner/g", base));
    EXPECT_EQ(readFile(dir / "other/f"), "keep");
    EXPECT_EQ(readFile(dir / "base/inner/f"), "f");
    EXPECT_FALSE(fs::exists(dir / "base/inner/g"));
}

TEST(WriteFileAtomic, ReplacesContentAndKeepsPermissions) {
    TempDir dir;
    const std::string file = dir / "f.txt";
    writeFile(file, "old");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const bool root = geteuid() == 0;
    if (root) {
        // Only root can give the file another owner; the rewrite must then keep uid 1234 rather
        // than take root's.
        ASSERT_EQ(chown(file.c_str(), 1234, 1234), 0); // a user's file rewritten by root
    }
    writeFileAtomic(file, "new content");
    EXPECT_EQ(readFile(file), "new content");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
    }
    // A missing folder throws EFCreateError and, like the successful write, leaves no temporary:
    // f.txt is the only entry.
    EXPECT_THROW(writeFileAtomic(dir / "missing/f.txt", "x"), EFCreateError);
    EXPECT_EQ(listFolder(dir.path().string(), EntryKinds::All), std::vector<std::string>{"f.txt"});
}

TEST(WriteFileAtomic, FailureLeavesOldContentAndNoTemporary) {
    TempDir dir;
    {
        // The rename can't happen: the target is a folder that isn't empty.
        writeFile(dir / "target/inside.txt", "old");
        // The failure is EInOutError, and the folder and its file are left as they were.
        EXPECT_THROW(writeFileAtomic(dir / "target", "new"), EInOutError);
        EXPECT_EQ(readFile(dir / "target/inside.txt"), "old");
    }
    {
        writeFile(dir / "big.txt", "old");
        // The limit lasts only for this block, so the reads and the listing below run without it;
        // 4096 bytes exceed the 1024 allowed and the write fails.
        const FileSizeLimit limit(1024);
        EXPECT_THROW(writeFileAtomic(dir / "big.txt", std::string(4096, 'x')), EInOutError);
    }
    EXPECT_EQ(readFile(dir / "big.txt"), "old");
    // No temporary from either failure remains.
    EXPECT_EQ(listFolder(dir.path().string(), EntryKinds::All), (std::vector<std::string>{"big.txt", "target"}));
}

TEST(WriteFileAtomic, WritesAndCopiesClearTheTemporariesOfKilledWriters) {
    TempDir dir;
    writeFile(dir / "source.txt", "copied");
    for (const bool copy : {false, true}) {
        SCOPED_TRACE(copy ? "copyFile" : "writeFileAtomic");
        writeFile(dir / "f.txt", "old");
        writeFile(dir / ".f.txt.tmp123", "left by a writer killed before its rename");
        writeFile(dir / ".f.txt.tmp456", "a writer still at it");
        writeFile(dir / ".g.txt.tmp7", "another file's");
        // Keeping .f.txt.tmp456 open marks it as a writer still at work.
        const int live = ::open((dir / ".f.txt.tmp456").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(live, 0);
        if (copy) {
            EXPECT_TRUE(copyFile(dir / "source.txt", dir / "f.txt"));
        } else {
            writeFileAtomic(dir / "f.txt", "copied");
        }
        ::close(live);
        EXPECT_EQ(readFile(dir / "f.txt"), "copied");
        EXPECT_EQ(listFolder(dir.path().string(), EntryKinds::All),
                  (std::vector<std::string>{".f.txt.tmp456", ".g.txt.tmp7", "f.txt", "source.txt"}));
        // Removed so the next round starts from the same folder.
        fs::remove(dir / ".f.txt.tmp456");
    }
}

} // namespace
} // namespace orv::platform
