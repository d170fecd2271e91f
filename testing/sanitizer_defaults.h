#pragma once
// Sanitizer defaults of the test programs. Include it in exactly one file of a program,
// the one holding its main: it defines the hooks the sanitizer runtime looks for.

// GCC 12's sanitizer runtime misreads glibc 2.36's dynamic thread-local storage when the
// leak check runs at exit ("Tracer caught signal 11", depending on the binary's layout);
// with its __tls_get_addr hook off the check works. Only sanitizer builds read this.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// Leaks inside system libraries we don't own (font and platform-plugin caches, the desktop
// bus), so a sanitizer build of the tests is clean without any environment; .ci/lsan.supp
// holds the same list for the programs the tests start.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libQt6Gui\nleak:libMagickCore\nleak:libdbus-1\n";
}
