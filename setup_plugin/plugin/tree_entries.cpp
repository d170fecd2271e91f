// The masks of the walked trees (see tree_entries.h).
#include "setup_plugin/plugin/tree_entries.h"

namespace orv::setup {

bool isPlainMask(std::string_view mask) {
    return !mask.empty() && mask.find_first_of("/\\") == std::string_view::npos &&
           mask.find("..") == std::string_view::npos;
}

} // namespace orv::setup
