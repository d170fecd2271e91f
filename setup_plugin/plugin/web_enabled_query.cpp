// Web-enabled query (see web_enabled_query.h).
#include "setup_plugin/plugin/web_enabled_query.h"

#include "setup_plugin/plugin/ini_output.h"
#include "setup_plugin/plugin/setup_log.h"

namespace orv::setup {

std::int32_t getWebEnabledVersion(const std::string& pIniFile, const std::string& pLogFile, WebEnabledQuery query) {
    static constexpr std::string_view callLine = "plinset_GetWebEnabledVersion()";
    AppendLogLine(pLogFile, callLine);
    // The file is cleared before the query, so whatever code the query returns, no values from an
    // earlier run remain.
    platform::ProfileFile ini = freshIniFile(pIniFile);
    AppendLogLine(pLogFile, "Informations will be written in " + pIniFile);
    // Both start null, so a query that returns 0 without setting one writes an empty value.
    const char* version = nullptr;
    const char* dataFolder = nullptr;
    const std::int32_t code = query(&version, &dataFolder);
    if (code == 0) {
        try {
            // If the first write fails, the second is skipped. The failure is logged and code
            // keeps the query's value.
            writeIniValue(ini, "WebEnabled", "Version", version ? version : "");
            writeIniValue(ini, "WebEnabled", "OFMLDir", dataFolder ? dataFolder : "");
        } catch (const std::exception& e) {
            AppendLogLine(pLogFile, "ErrorCode : plinset_GetWebEnabledVersion");
            AppendLogLine(pLogFile, e.what());
        }
    }
    // The result lines are written for every code, including the nonzero ones where nothing went
    // into the file.
    writeResultLines(pLogFile, code,
                     {"(0 = OK)", "(-1 = no OFML data folders detected)", "(-2 = more than 1 folder detected)",
                      "(-3 = non Web-Enabled system)"},
                     callLine);
    return code;
}

} // namespace orv::setup
