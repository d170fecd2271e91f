// Entries of the walked trees (see tree_entries.h).
#include "setup_plugin/plugin/tree_entries.h"

#include <sys/stat.h>

namespace orv::setup {

bool isPlainMask(std::string_view mask) {
    return !mask.empty() && mask.find_first_of("/\\") == std::string_view::npos &&
           mask.find("..") == std::string_view::npos;
}

bool isRealFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace orv::setup
