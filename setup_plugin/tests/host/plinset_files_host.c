/* C host of libplinset.so for its tree copy and masked delete: real trees, real links,
   files another process holds, trees deeper than PATH_MAX, and the rights of an ordinary
   user (when started as root, that part runs in a child that gives root up).
   Argument: the library's path. Exit code 0 when all holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setup_plugin/include/plinset.h"
#include "setup_plugin/tests/host/host_support.h"

typedef int32_t (*AddFiles)(const char*, const char*, const char*);
typedef int32_t (*DeleteFiles)(const char*, const char*, int32_t, const char*);

static AddFiles addFiles;
static DeleteFiles deleteFiles;

/* A fresh folder below parent. */
static char* folder(char* out, size_t size, const char* parent, const char* name) {
    join3(out, size, parent, "/", name);
    check(mkdir(out, 0755) == 0, out);
    return out;
}

static int fileIs(const char* path, const char* text) {
    char* got = readText(path);
    const int same = got && strcmp(got, text) == 0;
    free(got);
    return same;
}

static int logHolds(const char* log, const char* part) {
    char* text = readText(log);
    const int found = text && strstr(text, part) != NULL;
    free(text);
    return found;
}

/* Names that differ only in case are two files and two folders, also where the
   destination had one of them already. */
static void caseNames(const char* work) {
    char from[4096], to[4096], path[4096], log[4096];
    folder(from, sizeof from, work, "case-from");
    folder(to, sizeof to, work, "case-to");
    join3(log, sizeof log, work, "/case.log", NULL);
    writeText(join3(path, sizeof path, from, "/A.txt", NULL), "upper");
    writeText(join3(path, sizeof path, from, "/a.txt", NULL), "lower");
    writeText(join3(path, sizeof path, from, "/B.txt", NULL), "upper B");
    writeText(join3(path, sizeof path, from, "/b.txt", NULL), "lower b");
    folder(path, sizeof path, from, "Sub");
    writeText(join3(path, sizeof path, from, "/Sub/x", NULL), "x");
    folder(path, sizeof path, from, "sub");
    writeText(join3(path, sizeof path, from, "/sub/y", NULL), "y");
    writeText(join3(path, sizeof path, to, "/b.TXT", NULL), "old"); /* there before the copy */

    check(addFiles(from, to, log) == 0, "case: AddFiles is 0");
    check(fileIs(join3(path, sizeof path, to, "/A.txt", NULL), "upper"), "case: A.txt arrived");
    check(fileIs(join3(path, sizeof path, to, "/a.txt", NULL), "lower"), "case: a.txt arrived");
    /* One of the two takes the existing name, the other its own. */
    check(fileIs(join3(path, sizeof path, to, "/b.TXT", NULL), "upper B"), "case: B.txt over the existing b.TXT");
    check(fileIs(join3(path, sizeof path, to, "/b.txt", NULL), "lower b"), "case: b.txt beside it");
    check(fileIs(join3(path, sizeof path, to, "/Sub/x", NULL), "x"), "case: Sub/x arrived");
    check(fileIs(join3(path, sizeof path, to, "/sub/y", NULL), "y"), "case: sub/y arrived");
}

/* Two links to one folder are both copied; a link back up ends there. */
static void linkedFolders(const char* work) {
    char from[4096], to[4096], shared[4096], path[4096], log[4096];
    folder(from, sizeof from, work, "links-from");
    folder(to, sizeof to, work, "links-to");
    folder(shared, sizeof shared, work, "links-shared");
    join3(log, sizeof log, work, "/links.log", NULL);
    writeText(join3(path, sizeof path, shared, "/s.txt", NULL), "s");
    check(symlink(shared, join3(path, sizeof path, from, "/one", NULL)) == 0, "links: link one");
    check(symlink(shared, join3(path, sizeof path, from, "/two", NULL)) == 0, "links: link two");
    check(symlink(from, join3(path, sizeof path, from, "/up", NULL)) == 0, "links: link up");

    check(addFiles(from, to, log) == 0, "links: AddFiles is 0");
    check(fileIs(join3(path, sizeof path, to, "/one/s.txt", NULL), "s"), "links: first link copied");
    check(fileIs(join3(path, sizeof path, to, "/two/s.txt", NULL), "s"), "links: second link copied");
    check(!exists(join3(path, sizeof path, to, "/up/one", NULL)), "links: the loop ended");
}

/* The masked delete removes a link to a folder that the mask names, and never enters one
   it doesn't: the file beyond stays. */
static void deleteBesideLinks(const char* work) {
    char tree[4096], outside[4096], path[4096], kept[4096];
    folder(tree, sizeof tree, work, "linked-tree");
    folder(outside, sizeof outside, work, "linked-outside");
    writeText(join3(kept, sizeof kept, outside, "/kept.tmp", NULL), "kept");
    writeText(join3(path, sizeof path, tree, "/in.tmp", NULL), "");
    check(symlink(outside, join3(path, sizeof path, tree, "/folder", NULL)) == 0, "delete links: link");

    check(deleteFiles(tree, "*.tmp", 1, NULL) == 0, "delete links: DeleteFiles is 0");
    check(!exists(join3(path, sizeof path, tree, "/in.tmp", NULL)), "delete links: the file inside went");
    check(exists(join3(path, sizeof path, tree, "/folder", NULL)), "delete links: the link stayed");
    check(fileIs(kept, "kept"), "delete links: the file beyond the link stayed");
}

/* "*." names the files without an extension, "?" may stand for nothing before a dot. */
static void windowsMasks(const char* work) {
    char tree[4096], path[4096];
    folder(tree, sizeof tree, work, "masks");
    writeText(join3(path, sizeof path, tree, "/noext", NULL), "");
    writeText(join3(path, sizeof path, tree, "/keep.txt", NULL), "");
    writeText(join3(path, sizeof path, tree, "/a.log", NULL), "");
    check(deleteFiles(tree, "*.", 0, NULL) == 0, "masks: *. is 0");
    check(!exists(join3(path, sizeof path, tree, "/noext", NULL)), "masks: *. deleted the name without extension");
    check(exists(join3(path, sizeof path, tree, "/keep.txt", NULL)), "masks: *. kept keep.txt");
    check(deleteFiles(tree, "a?.log", 0, NULL) == 0, "masks: a?.log is 0");
    check(!exists(join3(path, sizeof path, tree, "/a.log", NULL)), "masks: a?.log deleted a.log");
}

/* A CR or LF in a name never starts a log line of its own. */
static void lineBreaksInNames(const char* work) {
    char tree[4096], to[4096], path[4096], log[4096], line[8192];
    folder(tree, sizeof tree, work, "breaks");
    folder(to, sizeof to, work, "breaks-to");
    join3(log, sizeof log, work, "/breaks.log", NULL);
    writeText(join3(path, sizeof path, tree, "/x\r\nforged\n-> OK", NULL), "");
    check(addFiles(tree, to, log) == 0, "breaks: AddFiles is 0");
    check(deleteFiles(tree, "*", 0, log) == 0, "breaks: DeleteFiles is 0");
    check(!logHolds(log, "\nforged") && !logHolds(log, "\n-> OK"), "breaks: no forged line");
    join3(line, sizeof line, " -> OK deleting file ", tree, "/x\\r\\nforged\\n-> OK");
    check(logCount(log, line) == 1, "breaks: the name is written escaped");
}

/* A child holding the file as another program would: a lock, or a mapping. It runs until
   stopHolder; holdFile returns once the file is held. */
static pid_t holdFile(const char* path, int map, int* release) {
    int ready[2], wait[2];
    if (pipe(ready) != 0 || pipe(wait) != 0) return -1;
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(wait[1]);
        const int fd = open(path, O_RDONLY);
        const int held = fd >= 0 && (map ? mmap(NULL, 1, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED
                                         : flock(fd, LOCK_EX) == 0);
        if (map && fd >= 0) close(fd); /* the mapping alone holds it */
        char byte = held ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(1);
        (void)!read(wait[0], &byte, 1);
        _exit(0);
    }
    close(ready[1]);
    close(wait[0]);
    char byte = 'n';
    check(child > 0 && read(ready[0], &byte, 1) == 1 && byte == 'y', "the holder holds the file");
    close(ready[0]);
    *release = wait[1];
    return child;
}

static void stopHolder(pid_t child, int release) {
    close(release);
    int status;
    waitpid(child, &status, 0);
}

/* A file another process locked or mapped is neither deleted nor overwritten. */
static void heldFiles(const char* work) {
    for (int map = 0; map <= 1; ++map) {
        char tree[4096], from[4096], path[4096], log[4096];
        folder(tree, sizeof tree, work, map ? "mapped" : "locked");
        folder(from, sizeof from, work, map ? "mapped-from" : "locked-from");
        join3(log, sizeof log, work, map ? "/mapped.log" : "/locked.log", NULL);
        writeText(join3(path, sizeof path, tree, "/b.tmp", NULL), "held");
        writeText(join3(path, sizeof path, from, "/b.tmp", NULL), "new");
        int release = -1;
        const pid_t holder = holdFile(join3(path, sizeof path, tree, "/b.tmp", NULL), map, &release);
        check(addFiles(from, tree, log) == 3, map ? "mapped: AddFiles is 3" : "locked: AddFiles is 3");
        check(deleteFiles(tree, "*.tmp", 1, log) == 1, map ? "mapped: DeleteFiles is 1" : "locked: DeleteFiles is 1");
        check(fileIs(path, "held"), map ? "mapped: the file stayed" : "locked: the file stayed");
        stopHolder(holder, release);
        check(deleteFiles(tree, "*.tmp", 1, log) == 0 && !exists(path), "released: DeleteFiles deletes it");
    }
}

/* Opens the chain of `levels` folders named `name` below fd (creating them when asked); the
   last one's descriptor, or -1. */
static int chain(int fd, const char* name, int levels, int create) {
    int at = dup(fd);
    for (int i = 0; i < levels && at >= 0; ++i) {
        if (create) mkdirat(at, name, 0755);
        const int next = openat(at, name, O_RDONLY | O_DIRECTORY);
        close(at);
        at = next;
    }
    return at;
}

/* A tree deeper than PATH_MAX is copied and deleted whole. */
static void deepTree(const char* work) {
    char from[4096], to[4096], name[201];
    memset(name, 'd', 200);
    name[200] = '\0';
    const int levels = PATH_MAX / 200 + 2;
    folder(from, sizeof from, work, "deep-from");
    folder(to, sizeof to, work, "deep-to");
    const int fromFd = open(from, O_RDONLY | O_DIRECTORY);
    const int bottom = chain(fromFd, name, levels, 1);
    const int file = openat(bottom, "bottom.txt", O_WRONLY | O_CREAT, 0644);
    check(file >= 0 && write(file, "deep", 4) == 4, "deep: bottom file written");
    close(file);
    close(bottom);
    close(fromFd);

    check(addFiles(from, to, NULL) == 0, "deep: AddFiles is 0");
    const int toFd = open(to, O_RDONLY | O_DIRECTORY);
    const int copied = chain(toFd, name, levels, 0);
    struct stat st;
    check(copied >= 0 && fstatat(copied, "bottom.txt", &st, 0) == 0 && st.st_size == 4, "deep: bottom file copied");
    close(copied);
    check(deleteFiles(to, "*.*", 1, NULL) == 0, "deep: DeleteFiles is 0");
    check(fstatat(toFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0, "deep: the tree is gone");
    close(toFd);
}

/* What an ordinary user meets that root never does: a folder it can't read, and files of
   its own it can't read. */
static void asOrdinaryUser(const char* work) {
    char from[4096], to[4096], tree[4096], path[4096], log[4096];
    folder(from, sizeof from, work, "user-from");
    folder(to, sizeof to, work, "user-to");
    folder(tree, sizeof tree, work, "user-tree");
    join3(log, sizeof log, work, "/user.log", NULL);

    /* Overwriting and deleting files their owner can't read. */
    writeText(join3(path, sizeof path, from, "/w.txt", NULL), "new");
    writeText(join3(path, sizeof path, to, "/w.txt", NULL), "old");
    check(chmod(path, 0200) == 0, "user: w.txt write-only");
    check(addFiles(from, to, log) == 0, "user: AddFiles over a file its owner can't read is 0");
    check(fileIs(path, "new"), "user: w.txt overwritten");
    writeText(join3(path, sizeof path, tree, "/w.tmp", NULL), "");
    check(chmod(path, 0200) == 0, "user: w.tmp write-only");
    writeText(join3(path, sizeof path, tree, "/n.tmp", NULL), "");
    check(chmod(path, 0) == 0, "user: n.tmp without rights");
    check(deleteFiles(tree, "*.tmp", 0, log) == 0, "user: DeleteFiles of files their owner can't read is 0");
    check(!exists(path) && !exists(join3(path, sizeof path, tree, "/w.tmp", NULL)), "user: both deleted");

    /* A source folder that can't be read ends the copy. */
    folder(path, sizeof path, from, "closed");
    writeText(join3(path, sizeof path, from, "/closed/c.txt", NULL), "c");
    check(chmod(join3(path, sizeof path, from, "/closed", NULL), 0) == 0, "user: closed folder");
    check(addFiles(from, to, log) == 3, "user: AddFiles of an unreadable folder is 3");
    check(logHolds(log, " *** ErrorCode : enhCopyFilesRecursiv \n\r"), "user: the failed folder is logged");
    chmod(path, 0755);
}

/* Runs asOrdinaryUser as an unprivileged user: as this process when it is one, else in a
   child that gives root up for good. */
static void ordinaryUserPart(const char* work) {
    if (geteuid() != 0) {
        asOrdinaryUser(work);
        return;
    }
    const uid_t user = 65534;
    char userWork[4096];
    folder(userWork, sizeof userWork, work, "user");
    /* The user passes through the private home's folders into its own. */
    char up[4096];
    join3(up, sizeof up, work, "", NULL);
    for (char* slash; strstr(up, "/orvhome-") && (slash = strrchr(up, '/')) != NULL; *slash = '\0') {
        struct stat st;
        check(stat(up, &st) == 0 && chmod(up, (st.st_mode & 07777) | S_IXOTH) == 0, "private home passable");
    }
    check(chown(userWork, user, user) == 0, "user folder");
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(0, NULL) != 0 || setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) _exit(3);
        asOrdinaryUser(userWork);
        fflush(stderr);
        _exit(failures ? 1 : 0);
    }
    int status = 0;
    check(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "the ordinary user's part (in a child process)");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <libplinset.so>\n", argv[0]);
        return 2;
    }
    const char* home = getenv("HOME");
    if (!home || !strstr(home, "/orvhome-")) {
        fprintf(stderr, "not in a private home\n");
        return 2;
    }
    char work[4096];
    join3(work, sizeof work, home, "/work", NULL);
    mkdir(work, 0755);
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    addFiles = (AddFiles)dlsym(library, "plinset_AddFiles");
    deleteFiles = (DeleteFiles)dlsym(library, "plinset_DeleteFiles");
    if (!addFiles || !deleteFiles) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    caseNames(work);
    linkedFolders(work);
    deleteBesideLinks(work);
    windowsMasks(work);
    lineBreaksInNames(work);
    heldFiles(work);
    deepTree(work);
    ordinaryUserPart(work);
    dlclose(library);
    return failures ? 1 : 0;
}
