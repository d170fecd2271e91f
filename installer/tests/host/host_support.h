/* Shared bits of the C hosts of liborvdl.so: failed checks named and counted, files read
   back. Included once by each host program. */
#ifndef ORVDL_HOST_SUPPORT_H
#define ORVDL_HOST_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static inline void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* The file's bytes (at most 64 KiB), "" when there is none; valid until the next call. */
static inline const char* readText(const char* path) {
    static char text[65536];
    FILE* file = fopen(path, "rb");
    size_t n = file ? fread(text, 1, sizeof text - 1, file) : 0;
    if (file) fclose(file);
    text[n] = '\0';
    return text;
}

/* The private home's application data folder ($XDG_DATA_HOME) when the host was started
   with the library's path inside a private home; else NULL, with the reason printed. */
static inline const char* privateAppData(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <liborvdl.so>\n", argv[0]);
        return NULL;
    }
    const char* appData = getenv("XDG_DATA_HOME");
    if (!appData || !strstr(appData, "/orvhome-")) {
        fprintf(stderr, "must run in a private home\n");
        return NULL;
    }
    return appData;
}

/* The host's exit code: 0 when every check held. */
static inline int finish(void) {
    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}

#endif
