/* C host of liborvdl.so for the archive exports: checkData on real archives and progress,
   also read from a second thread while checkData runs. Arguments: the library's path.
   Runs in a private home; the archives are written below $XDG_DATA_HOME. Exit code 0
   when all holds. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/include/orvdl.h"
#include "installer/tests/host/host_support.h"

/* Engine log path, filled in by main and read back after each checkData. */
static char logFile[4200];

static uint32_t crcTable[256];

static uint32_t crc32Of(const unsigned char* data, size_t size) {
    /* In a built table entry 0 stays 0 but entry 1 does not, so entry 1 tells whether the table is
       still to be built. */
    if (!crcTable[1])
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            /* One step per bit of the reflected CRC-32 used by ZIP, with its polynomial
               0xEDB88320. */
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crcTable[n] = c;
        }
    /* ZIP's CRC-32 starts from all ones and inverts the result at the end. */
    uint32_t crc = 0xFFFFFFFFu;
    while (size--) crc = crcTable[(crc ^ *data++) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

static void put16(FILE* f, uint32_t v) {
    fputc((int)(v & 0xFF), f);
    fputc((int)((v >> 8) & 0xFF), f);
}
static void put32(FILE* f, uint32_t v) {
    put16(f, v & 0xFFFF);
    put16(f, v >> 16);
}

/* An archive of one stored file; damaged: one byte of its data differs from its CRC. */
static void writeStoredArchive(const char* path, const char* name, const unsigned char* data, uint32_t size,
                               int damaged) {
    const uint32_t crc = crc32Of(data, size);
    const uint32_t nameLength = (uint32_t)strlen(name);
    FILE* f = fopen(path, "wb");
    if (!f) {
        check(0, "archive written");
        return;
    }
    put32(f, 0x04034b50); /* local header */
    put16(f, 20); put16(f, 0); put16(f, 0); put16(f, 0); put16(f, 0x21);
    /* Stored data is not compressed, so the compressed and uncompressed sizes are both size. */
    put32(f, crc); put32(f, size); put32(f, size);
    put16(f, nameLength); put16(f, 0);
    fwrite(name, 1, nameLength, f);
    fwrite(data, 1, size, f);
    if (damaged) {
        /* Steps back over the last data byte and overwrites it with its complement, while the
           headers keep the CRC of the intact data. */
        fseek(f, -1, SEEK_CUR);
        fputc(data[size - 1] ^ 0xFF, f);
    }
    /* Offset of the central directory, needed by the end record. */
    const uint32_t directory = (uint32_t)ftell(f);
    put32(f, 0x02014b50); /* directory record, made on Unix */
    put16(f, 0x031E); put16(f, 20); put16(f, 0); put16(f, 0); put16(f, 0); put16(f, 0x21);
    put32(f, crc); put32(f, size); put32(f, size);
    put16(f, nameLength); put16(f, 0); put16(f, 0); put16(f, 0); put16(f, 0);
    /* External attributes carry the Unix mode in their upper 16 bits: a regular file with 0644
       permissions. */
    put32(f, 0100644u << 16); put32(f, 0);
    fwrite(name, 1, nameLength, f);
    const uint32_t end = (uint32_t)ftell(f);
    put32(f, 0x06054b50); /* end record */
    put16(f, 0); put16(f, 0); put16(f, 1); put16(f, 1);
    put32(f, end - directory); put32(f, directory); put16(f, 0);
    check(fclose(f) == 0, "archive written");
}

typedef void (ORVDL_CALL *ProgressFn)(int32_t*);
typedef int32_t (ORVDL_CALL *CheckDataFn)(const char*);

static ProgressFn progressOf;
static atomic_int polling;
/* Set by the library's hook and cleared by the poller once it has read progress after the flag was
   set. */
static atomic_int sampleWanted;
/* Highest progress the poller saw; outOfRange is set once any value falls outside 0 to 10001. */
static atomic_int highest;
static atomic_int outOfRange;

/* Called by the library on the checking thread right after it published the position of
   the file being tested: the poller gets the turn and reads progress before the job goes on. */
void orvdlProgressPublished(void) {
    /* Outside the checkData window the hook returns at once and doesn't hold the library's thread. */
    if (!atomic_load(&polling)) return;
    atomic_store(&sampleWanted, 1);
    while (atomic_load(&sampleWanted)) sched_yield();
}

static void* poll(void* unused) {
    (void)unused;
    while (atomic_load(&polling)) {
        /* wanted is read before progress, so clearing it proves the sample was taken after the
           publish. */
        const int wanted = atomic_load(&sampleWanted);
        /* -5 lies outside the range, so a call that wrote nothing would be flagged. */
        int32_t value = -5;
        progressOf(&value);
        if (value < 0 || value > 10001) atomic_store(&outOfRange, 1);
        if (value > atomic_load(&highest)) atomic_store(&highest, value);
        if (wanted) atomic_store(&sampleWanted, 0);
    }
    return NULL;
}

int main(int argc, char** argv) {
    const char* appData = privateAppData(argc, argv);
    if (!appData) return 2;
    snprintf(logFile, sizeof logFile, "%s/Orvelin/Lumo.refresh/MIG/dldll.log", appData);
    char folder[3000], sound[3100], broken[3100], missing[3100], soundZip[3200];
    snprintf(folder, sizeof folder, "%s/packages", appData);
    mkdir(folder, 0755);
    /* The package is named without .zip; the log line checked later names the .zip file. */
    snprintf(sound, sizeof sound, "%s/abc_chairs_DE_3", folder);
    snprintf(soundZip, sizeof soundZip, "%s.zip", sound);
    snprintf(broken, sizeof broken, "%s/abc_broken_DE_3", folder);
    snprintf(missing, sizeof missing, "%s/abc_missing_DE_3", folder);

    /* 24u << 20 is 25,165,824 bytes in a single stored file. */
    const uint32_t size = 24u << 20;
    unsigned char* data = malloc(size);
    for (uint32_t i = 0; i < size; ++i) data[i] = (unsigned char)(i * 7 + (i >> 12));
    writeStoredArchive(soundZip, "abc/chairs/table.geo", data, size, 0);
    char brokenZip[3200];
    snprintf(brokenZip, sizeof brokenZip, "%s.zip", broken);
    writeStoredArchive(brokenZip, "abc/chairs/table.geo", data, size, 1);
    free(data);

    /* dlopen runs the library's load constructor, and RTLD_NOW resolves all its symbols before it
       returns. */
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    progressOf = (ProgressFn)dlsym(library, "progress");
    CheckDataFn checkData = (CheckDataFn)dlsym(library, "checkData");
    if (!progressOf || !checkData) {
        fprintf(stderr, "missing exports\n");
        return 1;
    }

    /* 77 proves that progress wrote: with no total size recorded, it writes 0. */
    int32_t value = 77;
    progressOf(&value);
    check(value == 0, "progress before any job is 0");

    /* A second thread reads progress all through the test of a sound archive. */
    atomic_store(&polling, 1);
    pthread_t poller;
    if (pthread_create(&poller, NULL, poll, NULL) != 0) {
        fprintf(stderr, "no second thread\n");
        return 1;
    }
    check(checkData(sound) == 0, "checkData of a sound archive is 0");
    /* polling drops only after checkData has returned, so the hook never spins on a flag that no
       poller will clear. */
    atomic_store(&polling, 0);
    pthread_join(poller, NULL);
    check(!atomic_load(&outOfRange), "progress stays within 0 and 10001");
    /* A value above 100 means the poller caught a progress published mid-test. */
    check(atomic_load(&highest) > 100, "progress shows the position of the file being tested");
    value = 77;
    progressOf(&value);
    check(value == 0, "progress is 0 after the end of the batch");
    char line[8500];
    snprintf(line, sizeof line, "+ check data %s\r\n  - Test package abc_chairs_DE_3.zip\r\n   -> Ok\r\n", soundZip);
    check(strstr(readText(logFile), line) != NULL, "checkData logs the test and Ok");

    check(checkData(broken) == -1, "checkData of a damaged archive is -1");
    check(strstr(readText(logFile), "   -> Package abc_broken_DE_3.zip is invalid!\r\n   -> ErrorCode = -1\r\n") != NULL,
          "a damaged archive is logged as invalid with its code");
    check(checkData(missing) == -1, "checkData of a missing archive is -1");
    check(checkData(NULL) == -1, "checkData of no path is -1");
    /* A null address must simply be ignored by progress. */
    progressOf(NULL);

    /* dlclose runs the library's unload destructor. */
    check(dlclose(library) == 0, "dlclose succeeds");
    remove(soundZip);
    remove(brokenZip);
    rmdir(folder);
    return finish();
}
