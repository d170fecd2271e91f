#pragma once
// Shared test fixture of the imaging tests: a private working folder, a fresh run log
// read back as lines, and small pictures made and measured by real ImageMagick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace orv::imaging_test {

struct Picture {
    int width = 0;
    int height = 0;
    std::string format; // "PNG", "JPEG", ...
    double red = 0, green = 0, blue = 0; // channel means, 0..1
};

// Makes a picture with a convert command whose output is `path`, e.g.
// makePicture("-size 8x8 xc:red", "/x/a.png"). Fails the test when it wasn't written.
void makePicture(const std::string& convertArgs, const std::string& path);
// Size, format and mean colour of a picture; width 0 when it can't be read.
Picture measure(const std::string& path);

class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The run log's lines written since SetUp, without their time stamps.
    std::vector<std::string> logLines() const;
    // Folder path below the test's folder, with '/' at the end, created.
    std::string folder(const std::string& relative) const;

    orv::testing::TempDir dir;
};

} // namespace orv::imaging_test
