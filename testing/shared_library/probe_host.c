/* C host of the probe library: loads it the way a host program does and checks what the
   shared-library build promises. Arguments: the library's path. Exit code 0 when all holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Count of failed checks; check() adds to it, and main exits with 1 whenever it is nonzero. */
static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* A text entry (DT_SONAME, DT_RUNPATH, DT_RPATH) of the loaded library's dynamic section. */
static const char* dynamicText(void* handle, Elf64_Sxword tag) {
    /* The loader's link map gives l_ld, the library's dynamic section; NULL when the handle yields
       no map. */
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return NULL;
    const char* strings = NULL;
    Elf64_Xword offset = 0;
    int found = 0;
    /* One pass up to DT_NULL picks up both the string table's address and the wanted tag's offset
       into it, in whatever order they appear. */
    for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_STRTAB) {
            ElfW(Addr) address = d->d_un.d_ptr;
            /* An address below the load base is taken as unrelocated and gets l_addr added. */
            if (address < map->l_addr) address += map->l_addr; /* not relocated on every target */
            strings = (const char*)address;
        } else if (d->d_tag == tag) {
            offset = d->d_un.d_val;
            found = 1;
        }
    }
    return found && strings ? strings + offset : NULL;
}

/* A static buffer that each call overwrites; at most 255 bytes are read, and a missing log reads
   as the empty string. */
static char* readProbeLog(void) {
    static char text[256];
    char path[4096];
    snprintf(path, sizeof path, "%s/probe.log", getenv("HOME"));
    FILE* file = fopen(path, "r");
    size_t n = file ? fread(text, 1, sizeof text - 1, file) : 0;
    if (file) fclose(file);
    text[n] = '\0';
    return text;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <library>\n", argv[0]);
        return 2;
    }
    const char* home = getenv("HOME");
    /* The library's constructor appends to $HOME/probe.log, so the run needs a private home whose
       log starts empty for the exact comparisons below. */
    check(home && strstr(home, "/orvhome-") != NULL, "runs in a private home");
    if (failures) return 1;

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    const char* (*folder)(const char*) = (const char* (*)(const char*))dlsym(library, "orv_probe_folder");
    check(folder != NULL, "the version script's name is exported");
    /* The platform rule adds the separator: "a" comes back as "a/". */
    check(folder && strcmp(folder("a"), "a/") == 0, "the static library linked in answers");
    check(dlsym(library, "orv_probe_unlisted") == NULL, "a name missing from the version script stays hidden");

    const char* base = strrchr(argv[1], '/');
    base = base ? base + 1 : argv[1];
    const char* soname = dynamicText(library, DT_SONAME);
    check(soname && strcmp(soname, base) == 0, "the SONAME is the file name");
    const char* runpath = dynamicText(library, DT_RUNPATH);
    if (!runpath) runpath = dynamicText(library, DT_RPATH);
    check(runpath && strcmp(runpath, "$ORIGIN") == 0, "the library path is exactly $ORIGIN");
    check(strcmp(readProbeLog(), "loaded\n") == 0, "the constructor ran once");

    check(dlclose(library) == 0, "dlclose succeeds");
    /* RTLD_NOLOAD only finds a library already in memory, so NULL here shows that dlclose really
       unloaded it. */
    check(dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == NULL, "dlclose unloads the library");
    check(strcmp(readProbeLog(), "loaded\nunloaded\n") == 0, "the destructor ran at unload");

    library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    check(library != NULL, "the library loads again");
    /* The log only grows, so each step compares the whole history. */
    check(strcmp(readProbeLog(), "loaded\nunloaded\nloaded\n") == 0, "loading again runs the constructor again");
    if (library) dlclose(library);
    return failures ? 1 : 0;
}
