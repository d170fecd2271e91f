// INI outputs (see ini_output.h).
#include "setup_plugin/plugin/ini_output.h"

#include "platform/core/exceptions.h"
#include "platform/core/files.h"

namespace orv::setup {

platform::ProfileFile freshIniFile(const std::string& pIniFile) {
    const std::string path = platform::resolveCaseInsensitive(platform::toForwardSlashes(pIniFile));
    // A file that can't be deleted (read-only, in use) makes the writes fail later.
    if (!path.empty()) platform::deleteFile(path);
    return platform::ProfileFile(path);
}

void writeIniValue(platform::ProfileFile& ini, std::string_view section, std::string_view key,
                   std::string_view value) {
    if (!ini.writeString(section, key, value)) throw EInOutError("Unable to write to " + ini.path());
}

} // namespace orv::setup
