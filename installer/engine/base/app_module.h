#pragma once
// What the detection found out about one of the maker's applications. One object per
// application code; every detection pass replaces all of them.
#include <string>

namespace orv::installer {

struct TORVModule {
    std::string Code;        // application code ("LD", "LS", ...)
    std::string DisplayName; // set from the code after every detection
    bool Installed = false;  // the detection found the application
    bool Reported = false;   // getInstalledApplications reported it to the host
    std::string InstallPath; // install folder, with a trailing '/'
    std::string ExePath;     // main file found
    std::string Version;     // detected version
};

} // namespace orv::installer
