/* C host of liborvdl.so for package installations, driven by the installer tests: loads
   the real library as the update program does, hands it recording callbacks, reports
   the installed applications and installs the packages given.
     install_host <liborvdl.so> <record file> <default folder | - | ?> <host list file | -> <package>...
   "-" sets no default folder, "?" lets getFolders choose it. The record file receives
   one line per callback call (the names of a list indented below it), "report ..." lines
   for what the library reported (each data folder, each application, the default data
   folder's manufacturer folder of "probe") and "installPackage <code>" per package, each
   line flushed at once. The host list file holds the names getManuPkgFileList hands out,
   one per line. With ORVDL_HOST_THREADS=n in the environment, n threads install each
   package at once, as a host calling from several threads would. With
   ORVDL_HOST_STOP_AFTER=n the host stops itself (SIGSTOP) when the library has published
   the n-th progress of an extraction, so a test can kill it at a known point; with
   ORVDL_HOST_STOP_AT=<step>:<n> it stops itself the n-th time the library reaches the named
   step (orvStepReached). The library finds these two hooks among the host's exported
   symbols: the host must be linked with them exported (-rdynamic, CMake's ENABLE_EXPORTS),
   or the hooks are never called and the host never stops; it refuses to run (exit code 2)
   when a stop is asked for but the library can't see its hook. With
   ORVDL_HOST_ADDRESS_SPACE=<bytes> its address space is capped (RLIMIT_AS) before the
   library loads. Exit code 0 when the library loaded and every export was found. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "installer/include/orvdl.h"

static FILE* record;
static const char* hostListFile;
static long progressBeforeStop = -1; /* ORVDL_HOST_STOP_AFTER; -1: never */
static char stopStep[128];          /* ORVDL_HOST_STOP_AT's step; empty: never */
static long stepsBeforeStop = -1;

/* Called by the library on the extracting thread right after it published a progress. */
void orvdlProgressPublished(void) {
    if (progressBeforeStop > 0 && --progressBeforeStop == 0) raise(SIGSTOP);
}

/* Called by the library at its named steps, from any of its threads. */
void orvStepReached(const char* step) {
    if (stopStep[0] && strcmp(step, stopStep) == 0 && __atomic_sub_fetch(&stepsBeforeStop, 1, __ATOMIC_SEQ_CST) == 0)
        raise(SIGSTOP);
}

/* "<step>:<n>" (n >= 1) into stopStep and stepsBeforeStop. */
static void readStopAt(const char* text) {
    const char* colon = text ? strrchr(text, ':') : NULL;
    if (!colon || (size_t)(colon - text) >= sizeof stopStep) return;
    memcpy(stopStep, text, (size_t)(colon - text));
    stopStep[colon - text] = '\0';
    stepsBeforeStop = atol(colon + 1);
    if (stepsBeforeStop < 1) stopStep[0] = '\0';
}

/* Whether the library, which looks the hook up among the symbols the host exports, finds it. */
static int hookVisible(const char* name) {
    if (dlsym(RTLD_DEFAULT, name)) return 1;
    fprintf(stderr, "a stop is asked for, but %s is not exported: link the host with -rdynamic\n", name);
    return 0;
}

static void recordLine(const char* a, const char* b, const char* c) {
    fprintf(record, "%s%s%s\n", a, b ? b : "", c ? c : "");
    fflush(record);
}

static orvdl_bool ORVDL_CALL getList(const char* manufacturer, TManuPkgFileList* list, int32_t flag) {
    char text[32];
    snprintf(text, sizeof text, " %d", (int)flag);
    recordLine("getManuPkgFileList ", manufacturer, text);
    size_t count = 0, size = 8;
    char** names = calloc(size, sizeof *names);
    FILE* file = hostListFile ? fopen(hostListFile, "rb") : NULL;
    char line[4096];
    while (names && file && fgets(line, sizeof line, file)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (count + 1 == size) {
            char** more = realloc(names, (size *= 2) * sizeof *names);
            if (!more) break;
            names = more;
        }
        names[count++] = strdup(line);
        names[count] = NULL;
    }
    if (file) fclose(file);
    *list = names;
    return 1;
}

static void ORVDL_CALL deleteList(TManuPkgFileList list) {
    size_t count = 0;
    for (; list && list[count]; ++count) free(list[count]);
    free(list);
    char text[32];
    snprintf(text, sizeof text, "%zu", count);
    recordLine("deleteList ", text, NULL);
}

static orvdl_bool ORVDL_CALL setList(const char* manufacturer, TManuPkgFileList list) {
    size_t count = 0;
    while (list && list[count]) ++count;
    char text[32];
    snprintf(text, sizeof text, list ? " %zu" : " nil", count);
    recordLine("setManuPkgFileList ", manufacturer, text);
    for (size_t i = 0; i < count; ++i) recordLine("  ", list[i], NULL);
    return 1;
}

static void* ORVDL_CALL resolve(const char* name) {
    if (strcmp(name, "getManuPkgFileList") == 0) return (void*)&getList;
    if (strcmp(name, "setManuPkgFileList") == 0) return (void*)&setList;
    if (strcmp(name, "deleteList") == 0) return (void*)&deleteList;
    return NULL;
}

typedef orvdl_bool (ORVDL_CALL* InitCallbacks)(TCallbackResolver);
typedef int32_t (ORVDL_CALL* SetDefaultFolderFn)(const char*);
typedef int32_t (ORVDL_CALL* GetInstalledApplications)(TInstalledApplication**);
typedef int32_t (ORVDL_CALL* InstallPackage)(const char*);
typedef int32_t (ORVDL_CALL* GetFolders)(TDataFolder**);
typedef int32_t (ORVDL_CALL* GetPackageInfo)(const char*, const char**);

static void reportFolders(GetFolders getFolders) {
    TDataFolder* folders[ORVDL_MAX_DATA_FOLDERS];
    const int32_t count = getFolders(folders);
    for (int32_t i = 0; i < count; ++i) {
        fprintf(record, "report folder %s %d\n", folders[i]->Path, (int)folders[i]->HasInstallDb);
        fflush(record);
    }
}

static void reportApplications(GetInstalledApplications getInstalled) {
    /* Held to the end, as the update program holds them: they stay reachable after the unload. */
    static TInstalledApplication* apps[ORVDL_MAX_APPLICATIONS];
    getInstalled(apps);
    for (int i = 0; i < ORVDL_MAX_APPLICATIONS && apps[i]; ++i) {
        fprintf(record, "report application %s|%s|%d\n", apps[i]->AppName, apps[i]->ExePath, (int)apps[i]->InUse);
        fflush(record);
    }
}

static InstallPackage install;
static pthread_barrier_t together;

static void* installOnThread(void* package) {
    pthread_barrier_wait(&together);
    return (void*)(intptr_t)install((const char*)package);
}

/* Installs the package on n threads started together; records each result. */
static void installOnThreads(const char* package, int n) {
    pthread_t threads[16];
    pthread_barrier_init(&together, NULL, (unsigned)n);
    for (int t = 0; t < n; ++t) pthread_create(&threads[t], NULL, installOnThread, (void*)package);
    for (int t = 0; t < n; ++t) {
        void* result = NULL;
        pthread_join(threads[t], &result);
        char code[32];
        snprintf(code, sizeof code, "%d", (int)(intptr_t)result);
        recordLine("installPackage ", code, NULL);
    }
    pthread_barrier_destroy(&together);
}

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: %s <liborvdl.so> <record file> <default folder|-> <host list|-> <package>...\n", argv[0]);
        return 2;
    }
    record = fopen(argv[2], "ab");
    if (!record) return 2;
    hostListFile = strcmp(argv[4], "-") == 0 ? NULL : argv[4];
    const char* stopAfter = getenv("ORVDL_HOST_STOP_AFTER");
    if (stopAfter) progressBeforeStop = atol(stopAfter);
    readStopAt(getenv("ORVDL_HOST_STOP_AT"));
    if ((stopAfter && !hookVisible("orvdlProgressPublished")) || (stopStep[0] && !hookVisible("orvStepReached")))
        return 2;
    const char* addressSpace = getenv("ORVDL_HOST_ADDRESS_SPACE");
    if (addressSpace) {
        const rlim_t bytes = (rlim_t)strtoull(addressSpace, NULL, 10);
        const struct rlimit cap = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &cap) != 0) return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    InitCallbacks initCallbacks = (InitCallbacks)dlsym(library, "initCallbacks");
    SetDefaultFolderFn setDefault = (SetDefaultFolderFn)dlsym(library, "SetDefaultFolder");
    GetInstalledApplications getInstalled = (GetInstalledApplications)dlsym(library, "getInstalledApplications");
    install = (InstallPackage)dlsym(library, "installPackage");
    GetFolders getFolders = (GetFolders)dlsym(library, "getFolders");
    GetPackageInfo packageInfo = (GetPackageInfo)dlsym(library, "getPackageInfo");
    if (!initCallbacks || !setDefault || !getInstalled || !install || !getFolders || !packageInfo) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    if (!initCallbacks(resolve)) return 1;
    if (strcmp(argv[3], "?") == 0) reportFolders(getFolders);
    else if (strcmp(argv[3], "-") != 0 && setDefault(argv[3]) != 0) return 1;
    reportApplications(getInstalled);
    /* Held to the end like the application records: it stays reachable after the unload. */
    static const char* manufacturerFolder = NULL;
    if (packageInfo("probe_x_DE_1", &manufacturerFolder) == 0) recordLine("report default ", manufacturerFolder, NULL);
    const char* threads = getenv("ORVDL_HOST_THREADS");
    const int n = threads ? atoi(threads) : 1;
    for (int i = 5; i < argc && n > 1 && n <= 16; ++i) installOnThreads(argv[i], n);
    for (int i = 5; i < argc && (n <= 1 || n > 16); ++i) {
        char code[32];
        snprintf(code, sizeof code, "%d", (int)install(argv[i]));
        recordLine("installPackage ", code, NULL);
    }
    dlclose(library);
    fclose(record);
    return 0;
}
