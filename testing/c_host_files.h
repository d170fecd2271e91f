/* File helpers for the C host programs that load the project's shared libraries. */
#ifndef ORV_TESTING_C_HOST_FILES_H
#define ORV_TESTING_C_HOST_FILES_H

#include <stdio.h>
#include <sys/stat.h>

/* Copies the file's bytes to `to` and gives the copy `mode`; 1 when all went well. */
static inline int copyFileWithMode(const char* from, const char* to, mode_t mode) {
    FILE* in = fopen(from, "rb");
    FILE* out = in ? fopen(to, "wb") : NULL;
    char buffer[65536];
    size_t n;
    int ok = in && out;
    while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
    if (in) fclose(in);
    if (out && fclose(out) != 0) ok = 0;
    return ok && chmod(to, mode) == 0;
}

#endif
