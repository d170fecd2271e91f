#pragma once
// The text of log lines: kind names, time stamps and the bodies of message entries in
// the plain and the CSV layout.
#include <string>
#include <string_view>

#include "foundation/core/log_slot.h"
#include "foundation/core/special_folders.h"

namespace orv {

// "Info", "Warning", ...; empty for omtMessage and omtLog.
std::string_view typeName(TOutputMsgType pType);

// Date and time as the start and stop lines show them: "2026-12-13 07:51:15".
std::string formatDateTime(const TLocalDateTime& pTime);

// Time level 1: the time of day ("07:51:15"); 2: milliseconds since midnight; else none.
std::string formatTimeStamp(int pTimeLevel, const TLocalDateTime& pTime);

// Plain: "Info: Zip: open failed". CSV: "Info,Zip,open failed" with facility and message
// quoted. The kind name and the facility are left out when empty.
std::string messageBody(TOutputMsgType pType, std::string_view pFacility, std::string_view pMsg, bool pUseCSV);

// stamp + ", " (CSV) or " " (plain) + body; the body alone without a stamp.
std::string stampedLine(std::string_view pStamp, std::string_view pBody, bool pUseCSV);

} // namespace orv
