#pragma once
// The maker's applications the library knows: code, display name, main files, where
// the detection looks for the install folder and the code a host excludes it by.
#include <span>
#include <string_view>

namespace orv::installer {

enum class InstallSource {
    MakerKey,     // "SOFTWARE\Orvelin\Install\<key>", else HiCAD's configuration
    InstallKeyCom, // "\Software\Orvelin\Install\<key>", else the COM server
    InstallKeyHalden, // "\Software\Orvelin\Install\<key>", else "\Software\Halden\<key>"
    InstallKeyHaldenCom, // both of the above, then the COM server
};

// How a reported application's use is told.
enum class InUseTest {
    Process,    // a process of the application's program runs
    ShaperFile, // "bin/shaper.exe" below the install folder is in use
    AdrwFile,   // "bin/adrw.arx" below the install folder is in use
};

struct ApplicationRow {
    std::string_view code;
    std::string_view displayName;
    std::string_view mainFile;       // relative to the install folder
    std::string_view secondMainFile; // tried when the first is missing; "" when none
    InstallSource source;
    std::string_view keyName;
    std::string_view exclusionCode;  // "" : never reported
    InUseTest inUse;
};

// In detection order.
std::span<const ApplicationRow> applicationTable();
// The row of a code (compared exactly), or nullptr.
const ApplicationRow* findApplication(std::string_view code);
// The codes in the order getInstalledApplications reports them.
std::span<const std::string_view> reportOrder();

} // namespace orv::installer
