/* C host of liborvdl.so: loads the real library the way the update program does and
   checks its C boundary. Arguments: the library's path. Runs in a private home, so the
   engine log lies below $XDG_DATA_HOME. Exit code 0 when all holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "installer/include/orvdl.h"
#include "installer/tests/host/host_support.h"

static const char* const kExports[] = {
    "initCallbacks", "setExcludedApplications", "convertWebEnabledSystem", "getWebEnabledVersion",
    "setInstalledApplication", "SetDefaultFolder", "getFolders", "progress",
    "installPackage", "getPackageInfo", "checkData", "getInstalledApplications",
};

static char logFolder[4096];
static char logFile[4200];

/* The host's callbacks; the resolver below knows only two of them. */
static orvdl_bool ORVDL_CALL getList(const char* m, TManuPkgFileList* l, int32_t f) {
    (void)m; (void)f;
    *l = NULL;
    return 1;
}
static orvdl_bool ORVDL_CALL setList(const char* m, TManuPkgFileList l) {
    (void)m; (void)l;
    return 1;
}
static void* ORVDL_CALL twoOfThree(const char* name) {
    if (strcmp(name, "getManuPkgFileList") == 0) return (void*)&getList;
    if (strcmp(name, "setManuPkgFileList") == 0) return (void*)&setList;
    return NULL;
}

/* Texts the library handed out; the host keeps them, as the library never frees them. */
static const char* keptTexts[5];

/* How many detection passes the detection log holds (one per load, one per report). */
static int detectionPasses(const char* appData) {
    char file[4200];
    snprintf(file, sizeof file, "%s/Orvelin/orv-detect.log", appData);
    int passes = 0;
    for (const char* at = readText(file); (at = strstr(at, "|======== detect LD ")) != NULL; ++at) ++passes;
    return passes;
}

static void checkRecords(void) {
    check(sizeof(TInstalledApplication) == 842, "TInstalledApplication is 842 bytes");
    check(offsetof(TInstalledApplication, AppVersion) == 51 && offsetof(TInstalledApplication, AppPath) == 73 &&
              offsetof(TInstalledApplication, ExePath) == 329 && offsetof(TInstalledApplication, InUse) == 585 &&
              offsetof(TInstalledApplication, Reserved) == 586,
          "TInstalledApplication offsets");
    check(sizeof(TDataFolder) == 268, "TDataFolder is 268 bytes");
    check(offsetof(TDataFolder, Reserved1) == 256 && offsetof(TDataFolder, Reserved2) == 260 &&
              offsetof(TDataFolder, Reserved3) == 264 && offsetof(TDataFolder, HasInstallDb) == 265,
          "TDataFolder offsets");
    check(sizeof(TInstalledApplications) == ORVDL_MAX_APPLICATIONS * sizeof(void*), "11 application slots");
    check(sizeof(TDataFolders) == ORVDL_MAX_DATA_FOLDERS * sizeof(void*), "101 data-folder slots");
}

static void* load(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) fprintf(stderr, "dlopen: %s\n", dlerror());
    return library;
}

/* A host that ends with the library still loaded: the library's unload then runs after
   the process's exit handlers, and must still end cleanly (the sanitizer build sees any
   use of what those handlers freed). */
static int exitsWithLibraryLoaded(const char* path) {
    pid_t child = fork();
    if (child == 0) {
        void* library = load(path);
        orvdl_bool (ORVDL_CALL *init)(TCallbackResolver) =
            library ? (orvdl_bool (ORVDL_CALL *)(TCallbackResolver))dlsym(library, "initCallbacks") : NULL;
        if (init) init(&twoOfThree);
        exit(library ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int main(int argc, char** argv) {
    const char* appData = privateAppData(argc, argv);
    if (!appData) return 2;
    snprintf(logFolder, sizeof logFolder, "%s/Orvelin/Lumo.refresh/MIG", appData);
    snprintf(logFile, sizeof logFile, "%s/dldll.log", logFolder);
    checkRecords();

    void* library = load(argv[1]);
    if (!library) return 1;
    struct stat st;
    check(stat(logFolder, &st) == 0 && S_ISDIR(st.st_mode), "loading makes the engine log's folders");
    for (size_t i = 0; i < sizeof kExports / sizeof *kExports; ++i) {
        if (!dlsym(library, kExports[i])) {
            fprintf(stderr, "missing export %s\n", kExports[i]);
            ++failures;
        }
    }
    check(dlsym(library, "_ZN3orv9installer13initCallbacksEPFPvPKcE") == NULL &&
              dlsym(library, "WriteEngineLog") == NULL,
          "internal names stay hidden");

    orvdl_bool (ORVDL_CALL *init)(TCallbackResolver) =
        (orvdl_bool (ORVDL_CALL *)(TCallbackResolver))dlsym(library, "initCallbacks");
    check(init && init(&twoOfThree) == 0, "initCallbacks with two of three callbacks is false");
    check(strcmp(readText(logFile), "Enter function initCallbacks\r\nExit function initCallbacks\r\n") == 0,
          "initCallbacks writes both of its lines");

    int32_t (ORVDL_CALL *packageInfo)(const char*, const char**) =
        (int32_t (ORVDL_CALL *)(const char*, const char**))dlsym(library, "getPackageInfo");
    if (packageInfo) {
        check(packageInfo("/updates/abc_chairs_DE_3", &keptTexts[0]) == 0, "getPackageInfo gives 0");
        check(packageInfo("/updates/xyz_tables_EN_1", &keptTexts[1]) == 0, "getPackageInfo again gives 0");
        check(keptTexts[0] && keptTexts[1] && keptTexts[0] != keptTexts[1], "each call hands out a new text");
        check(keptTexts[0] && strcmp(keptTexts[0], "") == 0 && keptTexts[1] && strcmp(keptTexts[1], "") == 0,
              "without a default data folder the manufacturer folder is empty");
        check(packageInfo("abc_chairs_DE_3", NULL) == -1, "a null result address gives -1");
    }

    void (ORVDL_CALL *progressOf)(int32_t*) = (void (ORVDL_CALL *)(int32_t*))dlsym(library, "progress");
    int32_t value = 77;
    if (progressOf) {
        progressOf(&value);
        progressOf(NULL);
    }
    check(value == 0, "progress before any extraction is 0");

    /* Text beyond ASCII converted once (the log line naming the package) must not keep
       the library loaded. */
    int32_t (ORVDL_CALL *setDefault)(const char*) = (int32_t (ORVDL_CALL *)(const char*))dlsym(library, "SetDefaultFolder");
    check(setDefault && setDefault("/srv/Data") == 0, "SetDefaultFolder");
    if (packageInfo) {
        check(packageInfo("/updates/m\xC3\xBCl_chairs_DE_3", &keptTexts[2]) == 0 && keptTexts[2] &&
                  strcmp(keptTexts[2], "/srv/Data/m\xC3\xBCl/") == 0,
              "a package name beyond ASCII");
    }
    const int passesBefore = detectionPasses(appData);

    /* Unload for real, then load again: the load sequence runs anew (it makes the log
       folder again) and the lines go on in the same log. */
    const char* before = readText(logFile);
    size_t beforeLength = strlen(before);
    char* saved = malloc(beforeLength + 1);
    memcpy(saved, before, beforeLength + 1);
    check(dlclose(library) == 0, "dlclose succeeds");
    check(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == NULL, "dlclose unloads the library");
    char aside[4200];
    snprintf(aside, sizeof aside, "%s/dldll.log.aside", appData);
    check(rename(logFile, aside) == 0 && rmdir(logFolder) == 0, "log folder removed while unloaded");

    library = load(argv[1]);
    if (!library) return 1;
    check(stat(logFolder, &st) == 0 && S_ISDIR(st.st_mode), "loading again makes the folders again");
    check(rename(aside, logFile) == 0, "log put back");
    check(detectionPasses(appData) == passesBefore + 1, "loading again runs the load's detection pass");
    init = (orvdl_bool (ORVDL_CALL *)(TCallbackResolver))dlsym(library, "initCallbacks");
    check(init && init(NULL) == 0, "initCallbacks without a resolver is false");
    const char* after = readText(logFile);
    check(strncmp(after, saved, beforeLength) == 0 &&
              strcmp(after + beforeLength, "Enter function initCallbacks\r\nExit function initCallbacks\r\n") == 0,
          "the reloaded library appends to the same log");
    free(saved);
    packageInfo = (int32_t (ORVDL_CALL *)(const char*, const char**))dlsym(library, "getPackageInfo");
    check(packageInfo && packageInfo("/updates/abc_chairs_DE_3", &keptTexts[3]) == 0 && keptTexts[3] &&
              strcmp(keptTexts[3], "") == 0,
          "the reloaded library starts without a default data folder");
    check(dlclose(library) == 0, "second dlclose succeeds");
    check(exitsWithLibraryLoaded(argv[1]), "a host exiting with the library loaded ends cleanly");

    return finish();
}
