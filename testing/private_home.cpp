// Setting up and removing the private home of a test run.
#include "testing/private_home.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace orv::testing {

std::unique_ptr<PrivateHome> PrivateHome::enter() {
    std::unique_ptr<PrivateHome> home;
    try {
        // The unique_ptr owns the home before any folder is made below it, so a throw from a later
        // step destroys it and its tree is removed before null is returned.
        home.reset(new PrivateHome(createTempFolder("orvhome-")));
        auto redirect = [&](const char* name, const char* sub) {
            fs::create_directories(home->root_ / sub);
            setenv(name, (home->root_ / sub).c_str(), 1);
        };
        redirect("HOME", "home");
        redirect("XDG_CONFIG_HOME", "home/.config");
        redirect("XDG_DATA_HOME", "home/.local/share");
        redirect("XDG_CACHE_HOME", "home/.cache");
        redirect("ORV_REGISTRY_DIR", "registry");
        redirect("ORV_COMMON_APPDATA", "common");
        // createTempFolder already used the temporary folder in force before this redirect, so the
        // home itself lies under the caller's TMPDIR, not under its own tmp.
        redirect("TMPDIR", "tmp");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "no private home: %s\n", e.what());
        return nullptr;
    }
    // Cleared only after every redirect has succeeded; on failure these variables stay as they
    // were.
    for (const char* name : {"TEMP", "TMP", "XDG_DOCUMENTS_DIR", "ORV_DEBUG_PARAM", "ORV_PROCESS_LIST_FILE", "HICAD"})
        unsetenv(name);
    return home;
}

PrivateHome::~PrivateHome() { removeTestTree(root_); }

fs::path createTempFolder(const char* prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place, so it needs a mutable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    return buffer.data();
}

void removeTestTree(const fs::path& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Owner rights are added before the iterator descends, so a folder left unreadable can
        // still be listed; symlinks are skipped so that nothing outside the tree is changed. Any
        // error ends the walk silently.
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
}

} // namespace orv::testing
