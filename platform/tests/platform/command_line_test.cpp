// Windows command lines: the run-time's splitting rules, and the program of an unquoted
// path with blanks found on disk.
#include "platform/core/command_line.h"

#include <gmock/gmock.h>

#include "testing/temp_dir.h"

namespace orv::platform {
namespace {

using orv::testing::TempDir;
using orv::testing::writeFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct SplitCase {
    const char* line;
    std::vector<std::string> arguments;
};

TEST(CommandLine, SplitByTheWindowsRules) {
    const SplitCase cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {R"("C:\Program Files\App\un.exe" /x)", {R"(C:\Program Files\App\un.exe)", "/x"}},
        {R"(C:\a\"b c"\un.exe x)", {R"(C:\a\b c\un.exe)", "x"}},        // the program keeps its backslashes
        {R"(p "a b" c)", {"p", "a b", "c"}},
        {R"(p a"b c"d)", {"p", "ab cd"}},                                  // quotes inside an argument
        {R"(p a\\"b c")", {"p", R"(a\b c)"}},                              // 2n backslashes: n, quote delimits
        {R"(p a\"b)", {"p", R"(a"b)"}},                                    // 2n+1: n and a literal quote
        {R"(p a\\\"b)", {"p", R"(a\"b)"}},
        {R"(p a\\b c\)", {"p", R"(a\\b)", R"(c\)"}},                       // backslashes not before a quote
        {R"(p "a""b")", {"p", R"(a"b)"}},                                  // "" inside quotes is one quote
        {R"(p "" x)", {"p", "", "x"}},                                     // an empty quoted argument
        {R"(p "unclosed rest)", {"p", "unclosed rest"}},
        {R"("unclosed program)", {"unclosed program"}},
        {"p ; touch pwned | x $(id)", {"p", ";", "touch", "pwned", "|", "x", "$(id)"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_THAT(splitCommandLine(c.line), ElementsAreArray(c.arguments));
    }
}

TEST(CommandLine, UnquotedProgramWithBlanksIsTheFileThatExists) {
    TempDir dir;
    writeFile(dir.path() / "my app" / "un inst.sh", "#!/bin/sh\n");
    const std::string program = dir / "my app/un inst.sh";
    const std::string windowsForm = dir / R"(my app\un inst.sh)";
    EXPECT_THAT(commandLineArguments(program + " /x \"a b\""), ElementsAre(program, "/x", "a b"));
    EXPECT_THAT(commandLineArguments(program), ElementsAre(program));
    EXPECT_THAT(commandLineArguments(windowsForm + " /x"), ElementsAre(program, "/x"));          // '\' becomes '/'
    EXPECT_THAT(commandLineArguments(dir / "MY APP/UN INST.SH /x"), ElementsAre(program, "/x")); // case ignored
    EXPECT_THAT(commandLineArguments("\"" + windowsForm + "\" ; rm x"), ElementsAre(program, ";", "rm", "x"));
    // The words are the program only when they name a file; a folder is none.
    EXPECT_THAT(commandLineArguments(dir / "my app /x"), ElementsAre(dir / "my", "app", "/x"));
    EXPECT_THAT(commandLineArguments(dir / "missing file /x"), ElementsAre(dir / "missing", "file", "/x"));
}

TEST(CommandLine, LongestExistingProgramWins) {
    TempDir dir;
    writeFile(dir.path() / "my app" / "un", "planted");
    writeFile(dir.path() / "my app" / "un inst.sh", "#!/bin/sh\n");
    EXPECT_THAT(commandLineArguments(dir / "my app/un inst.sh /quiet"),
                ElementsAre(dir / "my app/un inst.sh", "/quiet"));
}

TEST(CommandLine, ArgumentsKeepTheirBackslashes) {
    EXPECT_THAT(commandLineArguments(R"(C:\Windows\msiexec.exe /x {GUID} TARGETDIR=C:\A)"),
                ElementsAre("C:/Windows/msiexec.exe", "/x", "{GUID}", R"(TARGETDIR=C:\A)"));
}

} // namespace
} // namespace orv::platform
