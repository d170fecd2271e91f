// Main of every test binary: the whole run gets a private home, so no test can touch
// the real user's settings, registry hives, data or temporary folders.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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

int main(int argc, char** argv) {
    std::string pattern = (fs::temp_directory_path() / "orvhome-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return 2;
    const fs::path root = buffer.data();

    auto redirect = [&](const char* name, const char* sub) {
        fs::create_directories(root / sub);
        setenv(name, (root / sub).c_str(), 1);
    };
    redirect("HOME", "home");
    redirect("XDG_CONFIG_HOME", "home/.config");
    redirect("XDG_DATA_HOME", "home/.local/share");
    redirect("XDG_CACHE_HOME", "home/.cache");
    redirect("ORV_REGISTRY_DIR", "registry");
    redirect("ORV_COMMON_APPDATA", "common");
    redirect("TMPDIR", "tmp");
    unsetenv("TEMP");
    unsetenv("TMP");
    unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("ORV_DEBUG_PARAM");
    unsetenv("ORV_PROCESS_LIST_FILE");

    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();

    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root, ec);
    return result;
}
