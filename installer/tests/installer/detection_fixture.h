#pragma once
// Tests over fixture machines: a private machine hive, install trees and data folders
// below the test's home, HICAD unset, the detection log read back line by line.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "installer/engine/base/app_module.h"
#include "testing/machine.h"

namespace orv::installer::testing {

// An application of the detection table as the fixtures install it: its maker key and
// one main file.
struct TableApplication {
    const char* key;
    const char* mainFile;
};
// The twelve reportable applications, in report order (Lumo.tablo ... Lumo.refresh).
extern const std::vector<TableApplication> kReportableApplications;

class DetectionTest : public EngineTest {
protected:
    void SetUp() override;

    // Each reportable application in machine/<key>/ with its main file, named by its
    // maker key (the hive is saved by prepareMachine).
    void installEveryApplication();
    // Saves the hive and reads the HiCAD environment as the library does at load.
    void prepareMachine();
    // The module of a code after the last pass.
    const TORVModule& module(const std::string& code) const;

    std::vector<std::string> detectLines() const;
    void clearDetectLog() const;

    std::string machine(const std::string& relative) const { return home / ("machine/" + relative); }

    orv::testing::MachineHive hive;
    orv::testing::ScopedEnv noHiCAD{"HICAD", nullptr};
};

} // namespace orv::installer::testing
