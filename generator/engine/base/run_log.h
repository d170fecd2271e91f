#pragma once
// teskgen's run log: one plain-text file per program start in
// <common application data>/Orvelin/TeskGenerator/log/, named by the start time, at most
// 19 older logs kept. Every line is opened, appended and closed on its own, from any thread.
#include <string>

#include "foundation/core/special_folders.h"

namespace orv {

// Replaces the clock of file names and time stamps (tests); an empty function restores
// the local time.
void setLogClock(TLocalClock clock);

// <common application data>/Orvelin/TeskGenerator/log/
std::string logFolder();

// Creates the log folder, deletes the oldest logs so that 19 remain, creates the new log
// and writes the start lines. On failure shows txtLogCreateFailed once; the program then
// runs without a log.
void initLog();

// Appends "[HHmmss.zzz] " + text (an empty text: the time stamp alone) when the log exists.
// Safe from any thread; never raises. A line the file can't take (full disk) is lost:
// the first such line of a run is told to the user in a warning box, and the next line
// that is written again is preceded by one saying how many were lost and why.
void writeLog(const std::string& text);

// Appends an empty line and the shutdown line when the log exists.
void closeLog();

// Full path of this run's log; empty before initLog or after it failed.
std::string logFileName();

} // namespace orv
