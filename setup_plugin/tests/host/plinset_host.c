/* C host of libplinset.so: loads the real library as a setup does (liborvdl.so comes
   with it) and checks each export's code, files and log. Argument: the library's path.
   Exit code 0 when all holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setup_plugin/include/plinset.h"
#include "setup_plugin/tests/host/host_support.h"
#include "testing/c_host_files.h"

/* Function-pointer types for the exports that main looks up with dlsym, each returning the
   library's int32 result code. The parameters follow the calls below: source, destination and log
   for AddFiles; folder, pattern, recursive flag and log for DeleteFiles; name, two versions, extra
   arguments and log for UninstallApp; and INI path and log for both INI exports. */
typedef int32_t (*AddFiles)(const char*, const char*, const char*);
typedef int32_t (*DeleteFiles)(const char*, const char*, int32_t, const char*);
typedef int32_t (*UninstallApp)(const char*, const char*, const char*, const char*, const char*);
typedef int32_t (*IniExport)(const char*, const char*);

/* HOME of the process, which main requires to contain "/orvhome-" before any folder is made under
   it. */
static const char* home;
/* home + "/work", set once in main before any helper runs; every helper builds its files and logs
   under it. */
static char work[4096];

static void addFilesThroughTheLibrary(AddFiles addFiles) {
    char from[4096], to[4096], log[4096], file[4096];
    join3(from, sizeof from, work, "/from", NULL);
    join3(to, sizeof to, work, "/to", NULL);
    join3(log, sizeof log, work, "/add.log", NULL);
    mkdir(from, 0755);
    mkdir(to, 0755);
    check(writeText(join3(file, sizeof file, from, "/a.txt", NULL), "a"), "source file written");

    /* A null log name writes no log, so the log file only receives lines from the two failing
       calls further down. */
    check(addFiles(from, to, NULL) == 0, "AddFiles without log is 0");
    check(exists(join3(file, sizeof file, to, "/a.txt", NULL)), "file copied");
    /* The empty name must also leave no log file, because the count below expects exactly the
       lines of the two failing calls. */
    check(addFiles(from, to, "") == 0 && !exists(log), "an empty log name writes no log");

    check(addFiles(NULL, to, log) == 1, "null source is 1");
    check(addFiles(from, NULL, log) == 2, "null destination is 2");
    /* Each of the two logged calls writes the export name once in its opening line and once in its
       closing line: 2 calls × 2 lines = 4. */
    check(logCount(log, "plinset_AddFiles") == 4, "call and closing line of both calls");
    /* The legend text is matched word for word, and each of the two logged calls writes it once. */
    check(logCount(log, "(2 = destination path os empty)") == 2, "legend line as the system wrote it");
}

static void deleteFilesThroughTheLibrary(DeleteFiles deleteFiles) {
    char tree[4096], sub[4096], file[4096], log[4096];
    join3(tree, sizeof tree, work, "/tree", NULL);
    join3(sub, sizeof sub, tree, "/sub", NULL);
    join3(log, sizeof log, work, "/delete.log", NULL);
    mkdir(tree, 0755);
    mkdir(sub, 0755);
    check(writeText(join3(file, sizeof file, sub, "/b.tmp", NULL), "b"), "file in subfolder written");

    /* Only the low byte of the Boolean counts: 0x100 is false. */
    check(deleteFiles(tree, "*.tmp", 0x100, log) == 0, "DeleteFiles is 0");
    /* 0x100 has a low byte of 0, so the call is not recursive, and "*.tmp" finds nothing directly
       in tree. */
    check(exists(file), "0x100 is not recursive");
    /* 0x101 has a low byte of 1, so the call is recursive: b.tmp goes, and the subfolder left
       empty goes with it. */
    check(deleteFiles(tree, "*.tmp", 0x101, log) == 0 && !exists(file) && !exists(sub), "0x101 is recursive");

    check(deleteFiles(NULL, NULL, 1, log) == 0, "null folder deletes nothing");
    /* The earlier calls log the tree path and "*.tmp", so only this call's opening and closing
       lines match "(, )", giving 2. */
    check(logCount(log, "plinset_DeleteFiles(, )") == 2, "null texts are empty in the call line");
    /* Even the recursive call removes only the contents, never tree itself. */
    check(exists(tree), "the folder itself stays");
}

/* Writes text as machine.reg in the folder named by ORV_REGISTRY_DIR; if the variable is unset,
   the check fails and nothing is written. */
static void writeHive(const char* text) {
    const char* registry = getenv("ORV_REGISTRY_DIR");
    char hive[4096];
    check(registry && writeText(join3(hive, sizeof hive, registry, "/machine.reg", NULL), text), "machine hive written");
}

/* The machine hive of a 32-bit Windows with two Windows Installer products. */
static void writeMachineHive(const char* programs) {
    char text[16384];
    /* Key prefix used twice: the product codes P1 and P2, followed by "\InstallProperties]",
       complete each section header. */
    const char* products = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\"
                           "S-1-5-18\\Products\\";
    /* P1's UninstallString quotes a script path containing blanks and adds shell syntax after the
       quote; P2 names a file that is never created and serves the start-failure case below. */
    snprintf(text, sizeof text,
             "REGEDIT4\r\n\r\n"
             "%sP1\\InstallProperties]\r\n\"DisplayName\"=\"Orvelin Tablo\"\r\n\"DisplayVersion\"=\"1.5\"\r\n"
             "\"UninstallString\"=\"\\\"%s/un inst.sh\\\" ; touch pwned\"\r\n\r\n"
             "%sP2\\InstallProperties]\r\n\"DisplayName\"=\"Other\"\r\n\"DisplayVersion\"=\"1.0\"\r\n"
             "\"UninstallString\"=\"%s/missing.exe\"\r\n",
             products, programs, products, programs);
    writeHive(text);
}

/* The uninstall string of a real script whose name holds a blank, followed by shell
   syntax: the script runs with that syntax as plain arguments, and no shell runs it. */
static void uninstallThroughTheLibrary(UninstallApp uninstallApp) {
    char programs[4096], script[4096], args[4096], log[4096], pwned[4096];
    /* The folder name holds a blank as well, so only a path kept whole through the closing quote
       reaches the script. */
    join3(programs, sizeof programs, work, "/Orvelin Programs", NULL);
    join3(log, sizeof log, work, "/uninstall.log", NULL);
    mkdir(programs, 0755);
    /* The script writes each argument it receives on its own line to "args" beside itself, which
       shows how the uninstall line was split. */
    check(writeText(join3(script, sizeof script, programs, "/un inst.sh", NULL),
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n") &&
              chmod(script, 0755) == 0,
          "uninstall script written");
    writeMachineHive(programs);
    /* If a shell ran "touch pwned", the working directory would receive the file, and the check
       further down looks for it in work. */
    check(chdir(work) == 0, "in the work folder");

    /* Only P1's script writes the args file read next, so a match there shows that this call ran
       P1's uninstaller. */
    check(uninstallApp("tablo", "1.0", "2.0", NULL, log) == 0, "UninstallApp is 0");
    char* recorded = readText(join3(args, sizeof args, programs, "/args", NULL));
    /* The words after the quoted path arrive as separate arguments (";", "touch", "pwned"),
       followed by the "/quiet" that the library appends. */
    check(recorded && strcmp(recorded, ";\ntouch\npwned\n/quiet\n") == 0, "the script got the line's words as arguments");
    free(recorded);
    check(!exists(join3(pwned, sizeof pwned, work, "/pwned", NULL)), "nothing ran the rest of the line");
    /* A null pExtraArgs adds nothing, not even a blank. */
    char line[8192];
    /* The logged line is the stored uninstall string plus " /quiet", ending right there because no
       extra arguments were given. */
    snprintf(line, sizeof line, "Uninstall string = \"%s/un inst.sh\" ; touch pwned /quiet", programs);
    check(logCount(log, line) == 1, "no blank after /quiet without extra arguments");
    check(logCount(log, "Done.") == 1 && logCount(log, "Exit code = 0") == 1 && logCount(log, "Result = 0") == 1,
          "the uninstaller's end is logged");

    /* A program that can't be started is an error, logged with the reason. */
    check(uninstallApp("Other", "1.0", "2.0", "", log) == 1, "an uninstaller that can't start gives 1");
    /* "No such file or directory" is the standard strerror text for ENOENT, the result of starting
       a file that does not exist. */
    check(logCount(log, "Run process failed: No such file or directory") == 1, "the reason is logged");
    /* Both UninstallApp calls share this log, but only the second names Other; the empty extra
       argument shows as nothing after the last comma. */
    check(logCount(log, "plinset_UninstallApp(Other, 1.0, 2.0, )") == 2, "call and closing line");
}

static void autocadInventoryThroughTheLibrary(IniExport inventory) {
    char ini[4096], log[4096];
    join3(ini, sizeof ini, work, "/acad.ini", NULL);
    join3(log, sizeof log, work, "/acad.log", NULL);
    /* One product under release R24.0; the doubled backslash in the .reg text stands for a single
       '\' in the value. */
    writeHive("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Autodesk\\AutoCAD\\R24.0\\ACAD-4101:407]\r\n"
              "\"ProductName\"=\"AutoCAD 2021\"\r\n\"AcadLocation\"=\"C:\\\\ACAD\"\r\n\"Language\"=\"Deutsch\"\r\n");
    check(writeText(ini, "[Old]\r\nkept=no\r\n"), "old INI written");
    check(inventory(ini, log) == 0, "GetAllAutocadVersions is 0");
    char* text = readText(ini);
    /* One numbered section per product, then [AutoCADVersions] with Count and the value lists. The
       name containing a blank is quoted, the location without one is not, and the old [Old]
       section is gone. */
    check(text && strcmp(text, "[1]\r\nProductName=AutoCAD 2021\r\nAcadLocation=C:\\ACAD\r\nLanguage=Deutsch\r\n"
                               "[AutoCADVersions]\r\nCount=1\r\nProductName=\"AutoCAD 2021\"\r\n"
                               "AcadLocation=C:\\ACAD\r\nLanguage=Deutsch\r\n") == 0,
          "inventory INI");
    free(text);
    /* The export name appears in the opening and closing lines, and the error legend line is
       written once even when the call succeeds. */
    check(logCount(log, "plinset_GetAllAutocadVersions()") == 2 && logCount(log, "(1 = error executing function)") == 1,
          "inventory log frame");
    /* Without an INI name the call fails with 1; a null log name is accepted. */
    check(inventory(NULL, NULL) == 1, "no INI file name is an error");
}

/* One application of generation 1.0 whose manufacturers' profiles name data folders. */
static void writeMachine(const char* manufacturers) {
    char ld[4096], path[4096], text[8192], data[4096];
    join3(ld, sizeof ld, work, "/LD", NULL);
    /* The application's Path value is work/LD with a trailing '/'. */
    snprintf(text, sizeof text, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvelin\\Install\\Lumo.tablo]\r\n"
                                "\"Path\"=\"%s/\"\r\n", ld);
    writeHive(text);
    /* folders[0] is already the absolute LD path, and the rest are relative to work, so the loop
       joins work only from index 1 on. */
    const char* folders[] = {ld, "/LD/bin", "/LD/etc", "/LD/etc/startup", "/profiles", "/data1", "/data1/registry",
                             "/data1/profiles", "/data2", "/data2/registry", "/data2/profiles"};
    for (size_t i = 0; i < sizeof folders / sizeof *folders; ++i)
        mkdir(i == 0 ? ld : join3(path, sizeof path, work, folders[i], NULL), 0755);
    check(writeText(join3(path, sizeof path, ld, "/bin/tablo.exe", NULL), "MZ"), "main file");
    /* default.cfg names the manufacturer list (one name, or several separated by ';') and the
       folder that holds their profiles. */
    snprintf(text, sizeof text, "app.qz.data.profile=%s\r\napp.qz.data.profile.path=%s/profiles\r\n", manufacturers, work);
    check(writeText(join3(path, sizeof path, ld, "/etc/startup/default.cfg", NULL), text), "default.cfg");
    /* For m1 and m2: a profile in work/profiles pointing at work/dataN/, a series file s_1, and a
       default.profiles registering mN. Listing "m1" therefore reaches one data folder, and "m1;m2"
       reaches two. */
    for (int n = 1; n <= 2; ++n) {
        char name[64];
        snprintf(name, sizeof name, "/data%d", n);
        join3(data, sizeof data, work, name, NULL);
        snprintf(text, sizeof text, "[config]\r\npath=%s/\r\n", data);
        snprintf(name, sizeof name, "/profiles/m%d.cfg", n);
        check(writeText(join3(path, sizeof path, work, name, NULL), text), "manufacturer profile");
        check(writeText(join3(path, sizeof path, data, "/registry/s_1.cfg", NULL), "series=s_1\r\n"), "series");
        snprintf(text, sizeof text, "app.qz.data.profile=m%d\r\n", n);
        check(writeText(join3(path, sizeof path, data, "/profiles/default.profiles", NULL), text), "registration");
    }
}

static void webEnabledThroughTheLibrary(IniExport webEnabled) {
    char ini[4096], log[4096], expected[8192], missing[4096];
    join3(ini, sizeof ini, work, "/web.ini", NULL);
    join3(log, sizeof log, work, "/web.log", NULL);
    writeMachine("m1");
    /* The expected INI below gives this setup version 1.1. */
    check(webEnabled(ini, log) == 0, "GetWebEnabledVersion of a 1.1 data folder is 0");
    char* text = readText(ini);
    /* The INI names m1's data folder, with the trailing '/' taken from the profile's path line. */
    snprintf(expected, sizeof expected, "[WebEnabled]\r\nVersion=1.1\r\nOFMLDir=%s/data1/\r\n", work);
    check(text && strcmp(text, expected) == 0, "web-enabled INI");
    free(text);
    check(logCount(log, "Result = 0") == 1 && logCount(log, "(-3 = non Web-Enabled system)") == 1, "web-enabled frame");

    /* An INI that can't be written keeps liborvdl.so's code and says why. */
    join3(missing, sizeof missing, work, "/missing/web.ini", NULL);
    /* The INI's folder does not exist, so writing fails, yet the returned code stays 0. */
    check(webEnabled(missing, log) == 0, "the code stays when the INI can't be written");
    /* expected is reused for the log line, the buffer being free after the comparison above. */
    join3(expected, sizeof expected, "Unable to write to ", missing, NULL);
    check(logCount(log, expected) == 1, "the failed write is logged");

    /* Two data folders: -2, and the INI of the earlier call is gone. */
    writeMachine("m1;m2");
    /* With "m1;m2" the profiles lead to two data folders, and the query gives -2. */
    check(webEnabled(ini, log) == -2, "two data folders give -2");
    /* The INI written by the first call is removed even though this call gives no version. */
    check(!exists(ini), "the old INI is gone");
}

/* The texts liborvdl.so hands out for the query are never freed: they are meant to live as
   long as the process. The query runs in a child process that ends without unloading, so
   the unload at the end of this one leaves nothing behind. */
static void webEnabledInAChild(IniExport webEnabled) {
    /* Flushing before fork keeps buffered stderr text from being written by both processes. */
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        webEnabledThroughTheLibrary(webEnabled);
        fflush(stderr);
        /* _exit skips atexit handlers and leaves the library loaded until the child ends; the
           child's failure count reaches the parent only through the exit status. */
        _exit(failures ? 1 : 0);
    }
    int status = 0;
    /* The parent counts the whole child run as this one check, which passes only on a normal exit
       with status 0. */
    check(child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "web-enabled query (in a child process)");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s <libplinset.so>\n", argv[0]);
        return 2;
    }
    home = getenv("HOME");
    /* Each test writes under HOME, so the host refuses to run unless HOME is one of the private
       homes containing "/orvhome-". */
    if (!home || !strstr(home, "/orvhome-")) {
        fprintf(stderr, "not in a private home\n");
        return 2;
    }
    join3(work, sizeof work, home, "/work", NULL);
    mkdir(work, 0755);

    /* Alone in a folder the library can't be loaded, and the loader names what's missing. */
    char alone[4096], aloneLibrary[4096];
    join3(alone, sizeof alone, home, "/alone", NULL);
    mkdir(alone, 0755);
    /* The copy sits in a folder without liborvdl.so, so the library's dependency cannot be found. */
    check(copyFileWithMode(argv[1], join3(aloneLibrary, sizeof aloneLibrary, alone, "/libplinset.so", NULL), 0755),
          "library copied alone");
    check(dlopen(aloneLibrary, RTLD_NOW | RTLD_LOCAL) == NULL, "library alone does not load");
    /* dlerror is read right after the failing dlopen, because the next dl call would clear its
       message. */
    const char* error = dlerror();
    check(error && strstr(error, "liborvdl.so") != NULL, "the loader names liborvdl.so");

    /* Loading runs liborvdl.so's detection before any export is called. */
    char detectLog[4096];
    const char* data = getenv("XDG_DATA_HOME");
    /* The detection log follows XDG_DATA_HOME and falls back to HOME/.local/share when the
       variable is unset or empty. */
    if (data && *data) join3(detectLog, sizeof detectLog, data, "/Orvelin/orv-detect.log", NULL);
    else join3(detectLog, sizeof detectLog, home, "/.local/share/Orvelin/orv-detect.log", NULL);
    /* The log must be missing before dlopen, so that its presence afterwards can only come from
       loading. */
    check(!exists(detectLog), "no detection log before loading");
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    check(exists(detectLog), "detection log written while loading");

    /* Each export is looked up by its plinset_ name and cast from dlsym's void* to its pointer
       type. */
    AddFiles addFiles = (AddFiles)dlsym(library, "plinset_AddFiles");
    DeleteFiles deleteFiles = (DeleteFiles)dlsym(library, "plinset_DeleteFiles");
    UninstallApp uninstallApp = (UninstallApp)dlsym(library, "plinset_UninstallApp");
    IniExport inventory = (IniExport)dlsym(library, "plinset_GetAllAutocadVersions");
    IniExport webEnabled = (IniExport)dlsym(library, "plinset_GetWebEnabledVersion");
    if (!addFiles || !deleteFiles || !uninstallApp || !inventory || !webEnabled) {
        fprintf(stderr, "missing export\n");
        return 1;
    }
    /* The tests share work and the machine hive, and the uninstall test leaves the working
       directory in work. The web-enabled query runs last, in a child. */
    addFilesThroughTheLibrary(addFiles);
    deleteFilesThroughTheLibrary(deleteFiles);
    uninstallThroughTheLibrary(uninstallApp);
    autocadInventoryThroughTheLibrary(inventory);
    webEnabledInAChild(webEnabled);

    /* The parent never ran the web-enabled query, so unloading here happens after no call to it. */
    dlclose(library);
    /* The result is 0 only if every check in this process passed, including the single check
       standing for the child. */
    return failures ? 1 : 0;
}
