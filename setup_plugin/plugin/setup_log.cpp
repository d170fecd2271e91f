// The plug-in's log (see setup_log.h).
#include "setup_plugin/plugin/setup_log.h"

#include <cstdio>

#include "platform/core/encoding.h"
#include "platform/core/files.h"

namespace orv::setup {

std::string logTimeStamp(const TLocalDateTime& time) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d", time.Year, time.Month, time.Day,
                  time.Hour, time.Minute, time.Second, time.Millisecond);
    return text;
}

void AppendLogLine(const std::string& pLogFile, std::string_view message) noexcept {
    try {
        if (pLogFile.empty()) return;
        const std::string file = platform::resolveCaseInsensitive(platform::toForwardSlashes(pLogFile));
        // Windows refuses to append to a read-only file; root here wouldn't be refused.
        if (platform::isReadOnly(file)) return;
        std::string line = logTimeStamp(localNow()) + " *** ";
        line += message;
        line = platform::utf8ToCp1252(line) + "\r\n";
        platform::appendToFile(file, line);
    } catch (...) {
        // The export goes on whatever happens to its log.
    }
}

void writeResultLines(const std::string& pLogFile, std::int32_t code,
                      std::initializer_list<std::string_view> legend, std::string_view callLine) {
    AppendLogLine(pLogFile, "Result = " + std::to_string(code));
    for (std::string_view line : legend) AppendLogLine(pLogFile, line);
    AppendLogLine(pLogFile, callLine);
}

} // namespace orv::setup
