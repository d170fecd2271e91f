// The smallest library with a C boundary, built like the project's libraries: it proves
// that only the version script's names are exported, that the static libraries linked in
// work, and that a host can unload it and load it again (its load work runs anew). Its
// constructor and destructor write "loaded" and "unloaded" lines to $HOME/probe.log.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/files.h"

namespace orv::probe {

// A static local of an inline function with default visibility: GCC makes it a unique
// global symbol unless told not to, and such a library can never be unloaded.
__attribute__((visibility("default"))) inline std::string& lastAnswer() {
    static std::string answer;
    return answer;
}

void note(const char* line) {
    const char* home = std::getenv("HOME");
    if (!home) return;
    const std::string path = orv::platform::withTrailingSeparator(home) + "probe.log";
    if (std::FILE* file = std::fopen(path.c_str(), "a")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

__attribute__((constructor)) void onLoad() { note("loaded"); }
__attribute__((destructor)) void onUnload() { note("unloaded"); }

} // namespace orv::probe

// Exported: the folder with a trailing separator, by the platform layer's rule.
extern "C" __attribute__((visibility("default"))) const char* orv_probe_folder(const char* folder) {
    orv::probe::lastAnswer() = orv::platform::withTrailingSeparator(folder ? folder : "");
    return orv::probe::lastAnswer().c_str();
}

// Visible by its attribute, but not in the version script: must stay hidden.
extern "C" __attribute__((visibility("default"))) int orv_probe_unlisted() { return 1; }
