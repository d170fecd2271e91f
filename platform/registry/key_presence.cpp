// Keys present whatever their access (see key_presence.h).
#include "platform/registry/key_presence.h"

#include <algorithm>
#include <string>

#include "platform/core/text_case.h"

namespace orv::platform {

bool keyPresent(RootKey root, std::string_view path) {
    while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return false;
    Registry registry(root);
    if (registry.keyExists("\\" + std::string(path))) return true;
    // A key that refuses to be opened is still listed by its parent.
    const std::size_t cut = path.rfind('\\');
    const std::string parent = "\\" + std::string(cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut));
    const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
    if (!registry.openKeyReadOnly(parent)) return false;
    const std::vector<std::string> names = registry.getKeyNames();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equalsIgnoreCase(n, name); });
}

bool isWow64() { return keyPresent(RootKey::LocalMachine, "SOFTWARE\\Wow6432Node"); }

} // namespace orv::platform
