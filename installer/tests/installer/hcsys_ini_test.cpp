// HiCAD's hcsys.ini during an installation through the real library: an entry that can't
// be written is logged and lost, and the installation still succeeds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "install_fixture.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;

using HcsysIni = InstallTest;

TEST_F(HcsysIni, OneThatCantBeWrittenLosesTheEntryAndTheInstallationStillSucceeds) {
    orv::testing::HiCadFolder hicad(machine("hicad"));
    // A folder in its place: no writer may replace it, root included.
    fs::remove(hicad.folder() + "hcsys.ini");
    fs::create_directory(hicad.folder() + "hcsys.ini");
    orv::testing::ScopedEnv env("HICAD", hicad.folder().c_str());
    archive("abc_init.zip", {{"abc/geo/x.geo", "x"}, {"profiles/abc.cfg", "[config]\r\npath=\r\n[lib:abc]\r\n"}});

    EXPECT_THAT(install({script("abc_init", {"abc;init"})}, data.folder()).codes, ElementsAre(0));
    EXPECT_THAT(logLines(), Contains("+ Error writing HCSYS.INI /HICAD/ABC/=" + data.folder() + "abc/"));
    EXPECT_TRUE(fs::is_directory(hicad.folder() + "hcsys.ini"));
}

} // namespace
} // namespace orv::installer::testing
