#pragma once
// Windows command lines taken from outside (uninstall strings): split as the C run-time
// of a Windows program splits its own, and the program found as Windows finds it when
// a command line is started without a separate program name. Nothing here runs a shell.
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

// The arguments, program first, by the Windows run-time's rules:
//   - the program runs to the first blank or tab outside double quotes; its quotes are
//     dropped, its backslashes kept as they are;
//   - arguments are separated by blanks and tabs outside double quotes; a double quote
//     opens or closes a quoted part, and "" inside a quoted part stands for one ";
//   - 2n backslashes before a double quote give n backslashes and the quote delimits,
//     2n+1 give n backslashes and a literal "; other backslashes stay as they are.
// Blanks and tabs before the program are skipped; an empty line gives no arguments.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// The line split for starting it: when the program is not quoted and the line holds
// blanks, the longest run of words from the start that names an existing file (found
// ignoring case) is the program, so "/opt/my app/un inst.sh /x" runs "un inst.sh" with
// "/x"; the rest is split as arguments. Otherwise splitCommandLine decides. Every '\' of
// the program becomes '/'; the arguments stay as written.
std::vector<std::string> commandLineArguments(std::string_view commandLine);

} // namespace orv::platform
