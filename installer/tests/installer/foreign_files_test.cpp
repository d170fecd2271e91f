// Files of other programs, as the real library loaded by the C host reads them: a FIFO or
// device in a file's place counts as missing (and never stalls the host), an oversized
// script or configuration file is refused, and a script's byte-order mark is honoured.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "install_fixture.h"
#include "installer/engine/config_files/config_file.h"
#include "platform/core/input_file.h"

namespace orv::installer::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;
using Strings = std::vector<std::string>;

// The special files that stand in a file's place.
enum class Special { Fifo, LinkToDevice };

void replaceBySpecialFile(const std::string& file, Special kind) {
    fs::remove(file);
    if (kind == Special::Fifo) ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    else fs::create_symlink("/dev/zero", file);
}

TEST_F(InstallTest, ASpecialMainFileIsMissing) {
    for (const Special kind : {Special::Fifo, Special::LinkToDevice}) {
        SCOPED_TRACE(kind == Special::Fifo ? "FIFO" : "link to /dev/zero");
        replaceBySpecialFile(ld / "bin/tablo.exe", kind);
        // The detection runs when the library is loaded: the host gets past it.
        const HostRun run = install({}, "-");
        EXPECT_EQ(run.status, 0);
        EXPECT_THAT(run.report, Not(Contains(StartsWith("application Lumo.tablo|"))));
        EXPECT_THAT(run.report, Contains("application Shaper Suite|" + shs.folder() + "bin/shaper.exe|0"));
    }
}

TEST_F(InstallTest, ASpecialConfigurationFileIsMissing) {
    data.series("abc_base").profile("abc", data.folder());
    shs.web10("abc", data / "profiles");
    ld.web10("abc", data / "profiles");
    replaceBySpecialFile(ld.defaultCfgPath(), Special::Fifo);
    const HostRun run = install({}, "?");
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.report, IsSupersetOf(Strings{"folder " + data.folder() + " 0", "default " + data.folder() + "probe/"}));
}

TEST_F(InstallTest, OversizedScriptsAndConfigurationFilesAreRefused) {
    const std::string line = "abc;addPckg;abc_chairs_DE_3;autoload";
    std::vector<std::string> lines((kMaxScriptBytes / (line.size() + 4)) + 1, line);
    const std::string package = script("abc_many_DE_1", lines);
    ASSERT_GT(fs::file_size(package + ".zsk"), kMaxScriptBytes);
    EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-1));
    EXPECT_THAT(logLines(), IsSupersetOf(Strings{"*** ERROR! - File " + package + ".zsk is not read: it is larger than " +
                                                     std::to_string(kMaxScriptBytes) + " bytes",
                                                 "*** ERROR! (-1) - install script: file not found"}));
    EXPECT_FALSE(fs::exists(data / "profiles/abc.cfg")) << "nothing of the script ran";

    // A configuration file above its bound names no data folder, and says why.
    data.series("abc_base").profile("abc", data.folder());
    ld.web10("abc", data / "profiles");
    orv::testing::writeFile(ld.defaultCfgPath(),
                            orv::testing::readFile(ld.defaultCfgPath()) + std::string(platform::kMaxSettingsFileBytes, '\n'));
    clearLog();
    EXPECT_THAT(install({}, "?").report, Not(Contains(StartsWith("folder "))));
    EXPECT_THAT(logLines(), Contains("*** ERROR! - File " + ld.defaultCfgPath() + " is not read: it is larger than " +
                                     std::to_string(platform::kMaxSettingsFileBytes) + " bytes"));
}

TEST_F(InstallTest, AScriptIsReadAsItsByteOrderMarkSays) {
    // "mül" in the script: UTF-8 behind its mark, Windows-1252 without one.
    const std::pair<const char*, std::string> encodings[] = {
        {"UTF-8 with mark", "\xEF\xBB\xBF" "1;m\xC3\xBCl;removePckg;m\xC3\xBCl_chairs_DE_3;delete\r\n"},
        {"8-bit", "1;m\xFCl;removePckg;m\xFCl_chairs_DE_3;delete\r\n"},
    };
    for (const auto& [what, bytes] : encodings) {
        SCOPED_TRACE(what);
        orv::testing::writeFile(data / "m\xC3\xBCl/chairs/x.geo", "x");
        orv::testing::writeFile(packages() + "m\xC3\xBCl_r_DE_1.zsk", bytes);
        EXPECT_THAT(install({packages() + "m\xC3\xBCl_r_DE_1"}, data.folder()).codes, ElementsAre(0));
        EXPECT_FALSE(fs::exists(data / "m\xC3\xBCl/chairs"));
    }
}

} // namespace
} // namespace orv::installer::testing
