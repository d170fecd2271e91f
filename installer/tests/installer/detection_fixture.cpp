/*
 * Sets up the detection fixture: each test starts from an empty saved machine hive and a machine
 * folder below its home, and can install every reportable application. Changes to the hive reach
 * the library only when prepareMachine saves it and rereads the HiCAD environment. detectLines
 * reads back the detection log, which clearDetectLog removes between passes.
 */
#include "detection_fixture.h"

#include <filesystem>

#include "installer/engine/base/detect_log.h"
#include "installer/engine/detection/hicad_environment.h"
#include "installer/engine/base/library_state.h"

namespace orv::installer::testing {

// One maker key and main file per entry; several keys share the same main file.
const std::vector<TableApplication> kReportableApplications = {
    {"Lumo.tablo", "bin/tablo.exe"},  {"L-DK-X_SE", "bin/tablo.exe"},   {"L-DK-X_EXP", "bin/tablo.exe"},
    {"Lumo.shape", "bin/shaper.exe"}, {"Lumo.cart", "bin/cart.exe"},    {"Lumo.adraw", "bin/adrw.arx"},
    {"Lumo.xdraw", "lib/xcart.dll"},  {"OSS", "bin/oss.exe"},           {"SHS", "bin/shaper.exe"},
    {"IDK", "bin/shaper.exe"},        {"Norvik Interio", "bin/interio.exe"}, {"Q-RMIG", "bin/mig.exe"},
};

void DetectionTest::installEveryApplication() {
    for (const auto& [key, file] : kReportableApplications) {
        orv::testing::AppInstall app(machine(key));
        app.file(file);
        hive.text(orv::testing::makerKey(key), "Path", app.folder());
    }
}

void DetectionTest::SetUp() {
    EngineTest::SetUp();
    // Saves a default-constructed hive, so no hive left from an earlier test is seen before this
    // test saves its own.
    orv::testing::MachineHive{}.save();
    std::filesystem::create_directories(home / "machine");
}

void DetectionTest::prepareMachine() {
    hive.save();
    InitHiCADEnvironment();
}

const TORVModule& DetectionTest::module(const std::string& code) const {
    for (const TORVModule& m : libraryState().AppModules)
        if (m.Code == code) return m;
    // Throws rather than returning a reference to nothing when no module has the code.
    throw std::runtime_error("no module " + code);
}

std::vector<std::string> DetectionTest::detectLines() const {
    std::vector<std::string> lines;
    const std::string file = detectLogPath();
    // No log file, for example after clearDetectLog and before any pass, gives no lines.
    if (!std::filesystem::exists(file)) return lines;
    const std::string bytes = orv::testing::readFile(file);
    std::size_t start = 0;
    // Splits on CRLF only, so a bare LF stays inside its line.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    // Text after the last CRLF is reported as a failure and left out of the returned lines.
    EXPECT_EQ(start, bytes.size()) << "the detection log ends inside a line";
    return lines;
}

void DetectionTest::clearDetectLog() const { std::filesystem::remove(detectLogPath()); }

} // namespace orv::installer::testing
