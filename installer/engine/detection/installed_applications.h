#pragma once
// The report of the installed applications to the host, and the exclusion list that
// keeps some of them out of it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::installer {

// One reported application, as the host's record gets it.
struct ReportedApplication {
    std::string AppName;
    std::string AppVersion;
    std::string AppPath; // long form; "" when the folder doesn't exist
    std::string ExePath; // long form; "" when neither main file exists
    bool InUse = false;
};

inline constexpr std::size_t kApplicationSlots = 11;

// A detection pass, then every installed, not excluded application in report order
// handed to report (at most kApplicationSlots; further ones are logged and not
// flagged as reported). afterPass runs once the pass succeeded, before the first
// report. An error the platform raises ends it: "getApplications" and "Error code : "
// with the error go to the engine log and the result is -1; otherwise 0.
std::int32_t reportInstalledApplications(const std::function<void()>& afterPass,
                                         const std::function<void(const ReportedApplication&)>& report);

// The same for the library's own use: the applications in a list, no host records.
std::int32_t installedApplications(std::vector<ReportedApplication>& applications);

// Replaces the exclusion list with the ";"-separated short codes (upper-cased, pieces
// kept untrimmed, no duplicates, a final ";" adds none) and logs the new list. Always 0.
std::int32_t setExcludedApplicationsList(const std::string& excluded);

} // namespace orv::installer
