// Line texts of the log file writer.
#include "foundation/logger/log_format.h"

#include <array>
#include <cstdio>

#include "foundation/core/variant.h"

namespace orv {

std::string_view typeName(TOutputMsgType pType) {
    // The table is indexed by the enum's value. An empty name, including any value past the table,
    // leaves the kind out of messageBody.
    static constexpr std::array<std::string_view, kOutputMsgTypeCount> names = {
        "", "Info", "Warning", "Error", "Fatal", "Question", "", "Timer", "Debug"};
    const auto index = static_cast<std::size_t>(pType);
    return index < names.size() ? names[index] : std::string_view();
}

std::string formatDateTime(const TLocalDateTime& pTime) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", pTime.Year, pTime.Month, pTime.Day,
                  pTime.Hour, pTime.Minute, pTime.Second);
    return text;
}

std::string formatTimeStamp(int pTimeLevel, const TLocalDateTime& pTime) {
    if (pTimeLevel == 1) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", pTime.Hour, pTime.Minute, pTime.Second);
        return text;
    }
    // Level 2 gives milliseconds since midnight: 01:02:03.004 gives (62*60+3)*1000+4 = 3723004.
    // Levels other than 1 and 2 give an empty stamp, which stampedLine then leaves out.
    if (pTimeLevel == 2) {
        const long long seconds = (pTime.Hour * 60LL + pTime.Minute) * 60 + pTime.Second;
        return std::to_string(seconds * 1000 + pTime.Millisecond);
    }
    return {};
}

std::string messageBody(TOutputMsgType pType, std::string_view pFacility, std::string_view pMsg, bool pUseCSV) {
    const std::string_view kind = typeName(pType);
    const std::string_view separator = pUseCSV ? "," : ": ";
    std::string body;
    // With kind Error, facility db and message a,b, CSV gives Error,db,"a,b" and plain gives
    // Error: db: a,b. Only the facility and message are quoted.
    if (!kind.empty()) body.append(kind).append(separator);
    if (!pFacility.empty()) body.append(pUseCSV ? quote(pFacility, '"', ',') : std::string(pFacility)).append(separator);
    body.append(pUseCSV ? quote(pMsg, '"', ',') : std::string(pMsg));
    return body;
}

std::string stampedLine(std::string_view pStamp, std::string_view pBody, bool pUseCSV) {
    if (pStamp.empty()) return std::string(pBody);
    std::string line(pStamp);
    // A CSV stamp is followed by a comma and a blank, a plain one by a blank.
    line.append(pUseCSV ? ", " : " ").append(pBody);
    return line;
}

} // namespace orv
