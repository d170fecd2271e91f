#pragma once
// The command script of a package: "<package folder><package name>.zsk", one command per
// line, "<leading field>;<manufacturer>;<command>[;<arguments>]". Reading fills the
// command list; each line is split into manufacturer, command and arguments.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace orv::installer {

// A package path split into its folder (with a trailing '/'; "" when the path names no
// folder) and its name. '\' counts as '/'.
struct PackagePath {
    std::string folder;
    std::string name;
};
PackagePath splitPackagePath(std::string_view packagePath);

// Appends to found the path of the file fileName in folder: the exact name, else the
// single entry matching it ignoring ASCII case; folders don't count. True, or false
// after logging an error.
bool searchPackages(const std::string& folder, const std::string& fileName, std::vector<std::string>& found);

// Fills the library's command list from the package's script (empty when there is none,
// it can't be read or is larger than kMaxScriptBytes), logging the count and every line.
// The script is text in the encoding its byte-order mark names (UTF-8, UTF-16), else
// Windows-1252, whose lines end in CR, LF or CR LF; each line is kept as UTF-8 with its
// leading field dropped (everything up to and including the first ';' of a line that has
// one).
void CreateZOPRACommandsListFromPackage(const std::string& packagePath);

// One line of the command list, split.
struct ZOPRACommandLine {
    std::string manufacturer; // before the first ';' ("" without one)
    std::string command;
    std::vector<std::string> arguments; // "init" without arguments gets "<manufacturer>_init"
};
ZOPRACommandLine splitCommandLine(std::string_view line);

// The arguments as the log shows them: joined by ';', an argument holding a blank, a
// control character, ';' or '"' in double quotes with inner ones doubled.
std::string joinedArguments(const std::vector<std::string>& arguments);

// The argument at index; throws std::out_of_range ("List index out of bounds (<index>)",
// as the list of the system said it) when the line has too few.
const std::string& argumentAt(const ZOPRACommandLine& line, std::size_t index);

// Ends a run through an unexpected error (a line lacking an argument its command uses, a
// file that can't be read or written): logs "*** ERROR! (-4) - " and the message, -4.
int endedByUnexpectedError(const std::exception& error);

} // namespace orv::installer
