/* C host of liborvdl.so for the detection exports: prepares a machine (a HiCAD key that
   refuses writes, an install folder whose main file is a copy of `sleep` named tablo.exe),
   loads the library as a host does and checks what the exports report. Argument: the
   library's path. Exit code 0 when all holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "installer/include/orvdl.h"
#include "installer/tests/host/host_support.h"
#include "testing/c_host_files.h"

/* Records handed out stay the host's: held here they stay reachable after the unload. */
static TInstalledApplication* keptRecords[2];

/* out = a + b; false when it doesn't fit. */
static int joinText(char* out, size_t size, const char* a, const char* b) {
    return snprintf(out, size, "%s%s", a, b) < (int)size;
}

static int writeText(const char* path, const char* text) {
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    const int ok = fputs(text, file) >= 0;
    return fclose(file) == 0 && ok;
}


/* Starts the program under its own name and returns once it runs: a successful exec
   closes the pipe, so from then on the kernel shows the program. */
static pid_t startProgram(const char* program) {
    int execFailed[2];
    if (pipe2(execFailed, O_CLOEXEC) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        execl(program, "tablo.exe", "600", (char*)NULL);
        if (write(execFailed[1], "x", 1) < 0) _exit(126);
        _exit(127);
    }
    close(execFailed[1]);
    char byte;
    ssize_t got;
    while ((got = read(execFailed[0], &byte, 1)) < 0 && errno == EINTR) {}
    close(execFailed[0]);
    check(child > 0 && got == 0, "tablo.exe started");
    return child;
}

typedef int32_t (*SetInstalledApplication)(const char*, const char*, const char*, const char*);
typedef int32_t (*GetInstalledApplications)(TInstalledApplication**);
typedef int32_t (*SetExcludedApplications)(const char*);
typedef int32_t (*GetFolders)(TDataFolder**);
typedef int32_t (*SetDefaultFolderFn)(const char*);
typedef int32_t (*GetWebEnabledVersion)(const char**, const char**);
typedef int32_t (*ConvertWebEnabledSystem)(const char*);

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <liborvdl.so>\n", argv[0]);
        return 2;
    }
    const char* home = getenv("HOME");
    const char* registry = getenv("ORV_REGISTRY_DIR");
    if (!home || !registry || !strstr(home, "/orvhome-")) {
        fprintf(stderr, "not in a private home\n");
        return 2;
    }

    char hive[4096], folder[4096], bin[4096], program[4096], expected[4096];
    if (!joinText(hive, sizeof hive, registry, "/machine.reg") || !joinText(folder, sizeof folder, home, "/Programs/Tablo") ||
        !joinText(bin, sizeof bin, folder, "/bin") || !joinText(program, sizeof program, bin, "/tablo.exe") ||
        !joinText(expected, sizeof expected, folder, "/")) {
        fprintf(stderr, "home path too long\n");
        return 2;
    }
    check(writeText(hive, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\hi-cad / HAAS]\r\n; orv-access: deny-write\r\n"),
          "machine hive written");
    char programs[4096];
    joinText(programs, sizeof programs, home, "/Programs");
    mkdir(programs, 0755);
    mkdir(folder, 0755);
    check(mkdir(bin, 0755) == 0, "install folder made");
    check(copyFileWithMode(access("/bin/sleep", X_OK) == 0 ? "/bin/sleep" : "/usr/bin/sleep", program, 0755), "sleep copied");

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    SetInstalledApplication setInstalled = (SetInstalledApplication)dlsym(library, "setInstalledApplication");
    GetInstalledApplications getInstalled = (GetInstalledApplications)dlsym(library, "getInstalledApplications");
    SetExcludedApplications setExcluded = (SetExcludedApplications)dlsym(library, "setExcludedApplications");
    GetFolders getFoldersFn = (GetFolders)dlsym(library, "getFolders");
    SetDefaultFolderFn setDefault = (SetDefaultFolderFn)dlsym(library, "SetDefaultFolder");
    GetWebEnabledVersion getWebEnabled = (GetWebEnabledVersion)dlsym(library, "getWebEnabledVersion");
    ConvertWebEnabledSystem convert = (ConvertWebEnabledSystem)dlsym(library, "convertWebEnabledSystem");
    if (!setInstalled || !getInstalled || !setExcluded || !getFoldersFn || !setDefault || !getWebEnabled || !convert) {
        fprintf(stderr, "missing export\n");
        return 1;
    }

    /* HiCAD's key refuses the write; the maker's key gets every value. */
    check(setInstalled("Lumo.tablo", "6.2", folder, "de") == -1, "setInstalledApplication with a refused HiCAD key is -1");
    /* A name from the registry's root would leave both base keys: refused, nothing written. */
    check(setInstalled("\\Evil", "1.0", NULL, NULL) == -1, "setInstalledApplication of \\Evil is -1");
    check(strstr(readText(hive), "Evil") == NULL, "nothing written outside the base keys");

    const pid_t running = startProgram(program);
    TInstalledApplication* apps[ORVDL_MAX_APPLICATIONS];
    memset(apps, 0xAB, sizeof apps);
    check(getInstalled(apps) == 0, "getInstalledApplications is 0");
    check(apps[0] != NULL && apps[1] == NULL, "one application reported");
    TInstalledApplication* first = keptRecords[0] = apps[0];
    if (first) {
        check(strcmp(first->AppName, "Lumo.tablo") == 0, "AppName");
        check(strcmp(first->AppVersion, "6.2") == 0, "AppVersion from setInstalledApplication");
        check(strcmp(first->AppPath, expected) == 0, "AppPath");
        check(strcmp(first->ExePath, program) == 0, "ExePath");
        check(first->InUse == 1, "InUse while tablo.exe runs");
    }
    if (running > 0) { /* kill(-1) would end every process this host may signal */
        kill(running, SIGKILL);
        waitpid(running, NULL, 0);
    }

    check(getInstalled(apps) == 0 && apps[0] && apps[0] != first, "a second call hands out a new record");
    keptRecords[1] = apps[0];
    check(apps[0] && apps[0]->InUse == 0, "not in use once the process ended");
    check(first && strcmp(first->AppName, "Lumo.tablo") == 0 && first->InUse == 1, "the first record stays readable");

    check(setExcluded("l-dk") == 0, "setExcludedApplications is 0");
    check(getInstalled(apps) == 0 && apps[0] == NULL, "excluded application not reported");

    TDataFolder* folders[ORVDL_MAX_DATA_FOLDERS];
    memset(folders, 0xAB, sizeof folders);
    int allNull = 1;
    check(getFoldersFn(folders) == 0, "no data folder");
    for (int i = 0; i < ORVDL_MAX_DATA_FOLDERS; ++i) allNull = allNull && folders[i] == NULL;
    check(allNull, "all 101 slots null");

    const char* version = NULL;
    const char* dataFolder = "untouched";
    check(getWebEnabled(&version, &dataFolder) == -1, "getWebEnabledVersion without data folder is -1");
    check(version && strcmp(version, "0") == 0, "version is the constant 0");
    check(strcmp(dataFolder, "untouched") == 0, "data folder untouched on -1");
    check(getWebEnabled(NULL, NULL) == -1, "null addresses don't crash");

    check(setDefault("") == -1 && setDefault(NULL) == -1, "SetDefaultFolder refuses an empty text");
    check(setDefault("/srv/Data") == 0, "SetDefaultFolder");
    check(convert(NULL) == -2 && convert("") == -2, "conversion of an empty root is -2");
    check(setInstalled(NULL, NULL, NULL, NULL) == -1, "null texts don't crash");

    dlclose(library);
    return finish();
}
