#pragma once
// Tests over fixture machines: a private machine hive, install trees and data folders
// below the test's home, HICAD unset, the detection log read back line by line.
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "installer/engine/app_module.h"
#include "testing/machine.h"

namespace orv::installer::testing {

class DetectionTest : public EngineTest {
protected:
    void SetUp() override;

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
