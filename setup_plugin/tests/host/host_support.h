/* What the C hosts of libplinset.so share: checks, paths, files and the log. */
#ifndef PLINSET_HOST_SUPPORT_H
#define PLINSET_HOST_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static int failures = 0;

static void check(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* out = a + b (+ c); the program stops when it doesn't fit. */
static char* join3(char* out, size_t size, const char* a, const char* b, const char* c) {
    if (snprintf(out, size, "%s%s%s", a, b, c ? c : "") >= (int)size) {
        fprintf(stderr, "path too long\n");
        exit(2);
    }
    return out;
}

static int writeText(const char* path, const char* text) {
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    const int ok = fputs(text, file) >= 0;
    return fclose(file) == 0 && ok;
}

/* The whole file, or NULL; the caller frees it. */
static char* readText(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return NULL;
    char* text = NULL;
    size_t size = 0;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        char* grown = realloc(text, size + n + 1);
        if (!grown) break;
        text = grown;
        memcpy(text + size, buffer, n);
        size += n;
    }
    fclose(file);
    if (!text) text = calloc(1, 1);
    else text[size] = '\0';
    return text;
}

static int exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}


/* How often " *** " message CR LF stands in the log. */
static int logCount(const char* log, const char* message) {
    char* text = readText(log);
    if (!text) return 0;
    char line[8192];
    join3(line, sizeof line, " *** ", message, "\r\n");
    int count = 0;
    for (const char* at = strstr(text, line); at; at = strstr(at + 1, line)) ++count;
    free(text);
    return count;
}

#endif
