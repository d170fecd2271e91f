#pragma once
// Uninstalling earlier versions: the machine's uninstall entries whose display name
// holds the product name and whose version lies in [minimum, maximum) have their
// uninstall command run silently, each waited for. On a 64-bit machine the first match
// of the 32-bit programs' list is uninstalled and the call ends; otherwise every match
// among the Windows Installer's per-user products.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/run_process.h"

namespace orv::setup {

// The export's work: 0, or 1 when an entry could not be read or handled, a list could
// not be opened, an uninstaller could not be started or no product was named. After an
// uninstaller ran on a 64-bit machine the call ends with 0 and without result lines.
std::int32_t uninstallApp(const std::string& pProduct, const std::string& pMinVersion, const std::string& pMaxVersion,
                          const std::optional<std::string>& pExtraArgs, const std::string& pLogFile,
                          const platform::ProcessRunner& run = platform::runProcess);

} // namespace orv::setup
