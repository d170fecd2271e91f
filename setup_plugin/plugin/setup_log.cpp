// The plug-in's log (see setup_log.h).
#include "setup_plugin/plugin/setup_log.h"

#include <unistd.h>

#include <cstdio>

#include "platform/core/encoding.h"
#include "platform/core/files.h"

namespace orv::setup {

namespace {

void appendMessage(const std::string& pLogFile, const std::string& message) {
    std::string file = platform::toForwardSlashes(pLogFile);
    // The name as given is there for every line but the first: only another one is looked
    // for ignoring case, which would cost a look at each folder of the path per line.
    if (::access(file.c_str(), F_OK) != 0) file = platform::resolveCaseInsensitive(file);
    // Windows refuses to append to a read-only file; root here wouldn't be refused.
    if (platform::isReadOnly(file)) return;
    platform::appendToFile(file, platform::utf8ToCp1252(logTimeStamp(localNow()) + " *** " + message) + "\r\n");
}

} // namespace

std::string logTimeStamp(const TLocalDateTime& time) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d", time.Year, time.Month, time.Day,
                  time.Hour, time.Minute, time.Second, time.Millisecond);
    return text;
}

std::string escapeLineBreaks(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '\r')
            escaped += "\\r";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

void AppendLogLine(const std::string& pLogFile, std::string_view message) noexcept {
    try {
        if (pLogFile.empty()) return;
        appendMessage(pLogFile, escapeLineBreaks(message));
    } catch (...) {
        // The export goes on whatever happens to its log.
    }
}

void AppendLogLine(const std::string& pLogFile, std::string_view head, std::string_view tail) noexcept {
    try {
        if (pLogFile.empty()) return;
        appendMessage(pLogFile, escapeLineBreaks(head) + "\n\r" + escapeLineBreaks(tail));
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
