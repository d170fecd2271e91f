// Registrations that can't be written, through the real library loaded by the C host:
// the installation fails with the registration's code and the log never claims a change
// that didn't happen.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "install_fixture.h"
#include "platform/core/files.h"

namespace orv::installer::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::Not;
using Strings = std::vector<std::string>;

// The log lines of one application's registration.
Strings registrationOf(const Strings& log, const std::string& name) {
    // The slice starts at the application's "+ Register" line and ends before the next "Exit
    // function RegisterOfmlData(" line. Because the search for the end starts there, an earlier
    // application's exit line can't end it. If the name is not found, the slice is empty.
    const auto start = std::find(log.begin(), log.end(), "+ Register OFML data in " + name);
    const auto end = std::find_if(start, log.end(), [](const std::string& line) {
        return line.starts_with("Exit function RegisterOfmlData(");
    });
    return Strings(start, end);
}

class RegistrationFailures : public InstallTest {};

// Three ways a file can refuse the manufacturer. Each must make the one package's install return
// -21, leave the file byte for byte as written, log the failure, and never log an "updated" or
// "Registered" line for that application.
TEST_F(RegistrationFailures, AFileThatCantTakeTheManufacturerFailsItsApplication) {
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        bool readOnly;
        const char* application; // its "+ Register OFML data in " name
        const char* failureName;
    };
    const Case cases[] = {
        {"read-only registration file", data.registrationPath(), "app.qz.data.profile=\r\n", true,
         "Norvik Interio (INTERIO)", "INTERIO"},
        {"registration file without the entry", data.registrationPath(), "other=1\r\n", false,
         "Norvik Interio (INTERIO)", "INTERIO"},
        {"default.cfg without the entry", ld.defaultCfgPath(),
         "app.qz.data.profile.path=" + data.folder() + "profiles/\r\n", false, "tablo", "tablo"},
    };
    // One archive and script serve all cases. Only the machine's files change between rounds.
    archive("abc_init.zip", {{"abc/geo/x.geo", "x"}, {"profiles/abc.cfg", "[config]\r\npath=\r\n"}});
    const std::string package = script("abc_init", {"abc;init"});
    for (const Case& c : cases) {
        ld.web10("", "");
        // Rewritten each round, so the third case, whose own file is default.cfg, meets a
        // registration file that still takes the entry.
        orv::testing::writeFile(data.registrationPath(), "app.qz.data.profile=\r\n");
        // Written after the shared setup, so this one file is the case's only change.
        orv::testing::writeFile(c.file, c.bytes);
        platform::setReadOnly(c.file, c.readOnly);
        clearLog();

        // ElementsAre(-21): one package, one code, and it is the registration's.
        EXPECT_THAT(install({package}, data.folder()).codes, ElementsAre(-21)) << c.what;
        EXPECT_EQ(orv::testing::readFile(c.file), c.bytes) << c.what;
        const Strings log = logLines();
        // The error names the application by its short name, such as "INTERIO", while its section
        // starts with the long one, "Norvik Interio (INTERIO)".
        const std::string failure = std::string("*** ERROR! - Failed to register OFML data in ") + c.failureName;
        EXPECT_THAT(log, Contains(failure)) << c.what;
        const Strings lines = registrationOf(log, c.application);
        EXPECT_THAT(lines, Contains(::testing::StartsWith("*** ERROR! (-21) - "))) << c.what;
        EXPECT_THAT(lines, Not(Contains(EndsWith(" updated")))) << c.what;
        EXPECT_THAT(lines, Not(Contains(" -> Registered"))) << c.what;
        // Cleared so the next round's writeFile can replace the registration file that the first
        // case left read-only.
        platform::setReadOnly(c.file, false);
    }
}

} // namespace
} // namespace orv::installer::testing
