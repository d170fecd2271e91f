#pragma once
// Shared fixture of the crop dialog tests: the Qt application (offscreen), private working
// and input folders in the engine state, and small pictures made by real ImageMagick.
#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"

namespace orv::crop_test {

// Writes a plain picture of `size` ("64x64") in `colour` ("white", "#996633") to `path`.
void makePicture(const std::string& size, const std::string& colour, const std::string& path);

struct Size {
    int width = 0;
    int height = 0;
};
// Width and height of a picture; 0x0 when it can't be read.
Size pictureSize(const std::string& path);

class CropTest : public ::testing::Test {
protected:
    CropTest();
    void SetUp() override;
    void TearDown() override;

    // Folder below the test's folder, created, with '/' at the end.
    std::string folder(const std::string& relative) const;

    orv::testing::TempDir dir;
    std::string input; // engineState().inputFolder
};

} // namespace orv::crop_test
