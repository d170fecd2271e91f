// The registry branch export: one key with everything below it as a REGEDIT4 script.
#include "foundation/settings/app_registry.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/registry/reg_script.h"

namespace orv {

namespace {

// The key's section, then its subkeys' sections, depth first. A key that can't be opened
// with full access keeps its key line and nothing else.
void exportKey(platform::Registry& registry, const std::string& rootName, const std::string& path,
               std::string& script) {
    script += platform::kRegScriptEol;
    platform::appendKeyLine(script, rootName + "\\" + path);
    registry.closeKey();
    if (!registry.openKey(path, false)) return;
    const std::vector<std::string> valueNames = registry.getValueNames();
    const std::vector<std::string> subkeyNames = registry.getKeyNames();
    for (const std::string& name : valueNames) {
        const auto value = registry.readValue(name);
        if (!value) throw ERegistryException("Failed to get data for '" + name + "'");
        platform::appendValueLine(script, *value, platform::ScriptFlavor::Export);
    }
    registry.closeKey();
    for (const std::string& subkey : subkeyNames) exportKey(registry, rootName, path + "\\" + subkey, script);
}

} // namespace

bool TAppRegistry::exportRegistryBranch(platform::RootKey pRoot, const std::string& pRegRoot,
                                        const std::string& pFileName) {
    platform::refuseIfReadOnly(pFileName);
    std::string script(platform::kRegScriptHeader);
    script += platform::kRegScriptEol;
    platform::Registry registry(pRoot);
    exportKey(registry, std::string(platform::rootKeyName(pRoot)), pRegRoot, script);
    // Written whole or not at all: a failed export never leaves half a script behind.
    platform::writeFileAtomic(pFileName, platform::utf8ToCp1252(script));
    return true;
}

} // namespace orv
