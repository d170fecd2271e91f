#pragma once
// Engine tests: a fresh library state with its engine log below a private application
// data folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace orv::installer::testing {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The engine log's bytes ("" when there is none yet).
    std::string logBytes() const;
    // Its lines (CR LF removed).
    std::vector<std::string> logLines() const;
    // Forgets what the log holds so far.
    void clearLog() const;

    orv::testing::TempDir home;
    std::string logFile;

private:
    std::unique_ptr<orv::testing::ScopedEnv> appData;
};

} // namespace orv::installer::testing
