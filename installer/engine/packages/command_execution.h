#pragma once
// Execution of one validated command line: unpacking, deleting what a command replaces
// or removes, and the registration and series-flag steps.
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// Runs the command for the manufacturer with its arguments; archives are looked up in
// packageFolder. Returns the command's code: 0, -12 (an archive that couldn't be
// unpacked), or the registration's -20 to -23. Deletions act only inside the data
// folder and never through links; their failures are logged and change no code. A
// missing argument or a file that can't be read or written raises.
int ExecuteZOPRACommand(std::string_view manufacturer, std::string_view command,
                        const std::vector<std::string>& args, const std::string& packageFolder);

} // namespace orv::installer
