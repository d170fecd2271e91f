// Read-only machine keys (see machine_keys.h).
#include "setup_plugin/plugin/machine_keys.h"

#include "platform/registry/registry.h"

namespace orv::setup {

// Both a key that is missing and one the user may not read end as nullopt, so the result alone
// doesn't tell which happened.
std::optional<std::vector<std::string>> machineSubkeys(const std::string& path) {
    platform::Registry registry(platform::RootKey::LocalMachine);
    if (!registry.openKeyReadOnly(path)) return std::nullopt;
    return registry.getKeyNames();
}

} // namespace orv::setup
