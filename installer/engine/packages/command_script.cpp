// The command script of a package (see command_script.h).
#include "installer/engine/packages/command_script.h"

#include <filesystem>
#include <stdexcept>

#include "foundation/core/delimited_text.h"
#include "installer/engine/config_files/config_file.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"

namespace orv::installer {

namespace {

// Drops everything up to and including the first ';' and keeps a line without one whole. For
// example, "7;acme;init" becomes "acme;init", while "init" stays "init".
std::string withoutLeadingField(std::string_view line) {
    const std::size_t at = line.find(';');
    return std::string(at == std::string_view::npos ? line : line.substr(at + 1));
}

} // namespace

PackagePath splitPackagePath(std::string_view packagePath) {
    // Backslashes become '/' before splitting, so "C:\pkgs\acme" gives the folder "C:/pkgs/" and
    // the name "acme".
    const std::string path = platform::toForwardSlashes(packagePath);
    return {platform::folderOf(path), platform::fileNameOf(path)};
}

bool searchPackages(const std::string& folder, const std::string& fileName, std::vector<std::string>& found) {
    try {
        // The name is appended to folder as it stands, so folder must already end in '/' (as
        // splitPackagePath gives it). If the lookup throws, the error is logged, found is left as
        // it was and the result is false.
        const std::string path = platform::resolveCaseInsensitive(folder + fileName);
        std::error_code error;
        // The error_code overload makes a missing or unreadable path add nothing instead of
        // throwing.
        if (std::filesystem::is_regular_file(path, error)) found.push_back(path);
        return true;
    } catch (const std::exception& e) {
        WriteEngineLog("ErrorCode : searchPackages");
        WriteEngineLog(e.what());
        return false;
    }
}

void CreateZOPRACommandsListFromPackage(const std::string& packagePath) {
    WriteEngineLog("Enter function CreateZOPRACommandsListFromPackage");
    WriteEngineLog(" * get <zsk> file(s) and create the list with commands");
    const PackagePath package = splitPackagePath(packagePath);
    std::vector<std::string> scripts;
    // The result is not checked: a failed search leaves scripts empty, so the command list stays
    // empty, and the installation reports that as a missing script (-1).
    searchPackages(package.folder, package.name + ".zsk", scripts);
    std::vector<std::string>& commands = libraryState().CommandList;
    // Clearing before reading means no commands from an earlier package stay in the list, even
    // when no script is found.
    commands.clear();
    WriteEngineLog(" * nr of <zsk> file(s): " + std::to_string(scripts.size()));
    try {
        // searchPackages adds at most one path, so this loop runs zero or one time.
        for (const std::string& script : scripts) {
            // A byte-order mark says how the script is stored; without one it is 8-bit text.
            const std::string text = platform::decodeText(readConfigBytes(script, kMaxScriptBytes)).utf8;
            // number only numbers the lines in the log.
            std::size_t number = 0;
            for (const std::string& raw : splitConfigLines(text)) {
                std::string line = withoutLeadingField(raw);
                WriteEngineLog(" *** command " + std::to_string(++number) + " : " + line);
                commands.push_back(std::move(line));
            }
        }
    } catch (const std::exception&) {
        // A script that can't be read counts as far as it was read.
    }
    WriteEngineLog("Exit function CreateZOPRACommandsListFromPackage");
}

// For example, "acme;update;pkg;complete" gives manufacturer "acme", command "update" and
// arguments {"pkg","complete"}. A line without any ';' is all command, with an empty manufacturer.
ZOPRACommandLine splitCommandLine(std::string_view line) {
    ZOPRACommandLine split;
    std::string_view rest = line;
    if (const std::size_t at = line.find(';'); at != std::string_view::npos) {
        split.manufacturer = std::string(line.substr(0, at));
        rest = line.substr(at + 1);
    }
    const std::size_t at = rest.find(';');
    // With no further ';', the rest is the command with no arguments. When the rest starts with
    // ';', as in "acme;;x", the whole rest ";x" becomes the command, and validation rejects it
    // with -3.
    if (at == std::string_view::npos || at == 0) {
        split.command = std::string(rest);
    } else {
        split.command = std::string(rest.substr(0, at));
        split.arguments = splitDelimitedText(rest.substr(at + 1), ';');
    }
    // For example, "acme;init" gets the single argument "acme_init", which validation then checks
    // as the package word.
    if (split.command == "init" && split.arguments.empty()) split.arguments.push_back(split.manufacturer + "_init");
    return split;
}

std::string joinedArguments(const std::vector<std::string>& arguments) {
    return joinDelimitedText(arguments, ';');
}

// The std::out_of_range thrown here is what validateCommandList and executeCommandList turn into
// -4 through endedByUnexpectedError.
const std::string& argumentAt(const ZOPRACommandLine& line, std::size_t index) {
    if (index >= line.arguments.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return line.arguments[index];
}

int endedByUnexpectedError(const std::exception& error) {
    WriteEngineLog(std::string("*** ERROR! (-4) - ") + error.what());
    return -4;
}

} // namespace orv::installer
