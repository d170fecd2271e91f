// Validation of a command script (see command_validation.h).
#include "installer/engine/packages/command_validation.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/host_messages.h"
#include "installer/engine/packages/package_archives.h"
#include "platform/core/files.h"
#include "platform/core/input_file.h"

namespace orv::installer {

namespace {

// Frames each checked line in the log; a line that fails gets no closing separator.
constexpr std::string_view kSeparatorLine = "***********************";

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A manufacturer or package word names one folder or file inside its parent: it may not
// be empty, "." or "..", nor hold a separator, a drive colon or a control character.
bool namesOneEntry(std::string_view word) {
    // For example, "acme" passes, but "", "..", "a/b", "C:" and a word with a tab all fail.
    if (word.empty() || word == "." || word == "..") return false;
    return std::none_of(word.begin(), word.end(), [](char c) {
        // Bytes from 0x80 up pass, so UTF-8 names are accepted.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F;
    });
}

// The failure's three lines (what failed, the command, the item), then why in the ZIP
// layer's words when it tells, written together: hosts read the three as one block.
int failure(int code, std::string_view what, std::string_view command, std::string_view itemName,
            std::string_view item, const std::string& reason = {}) {
    const std::string prefix = "*** ERROR! (" + std::to_string(code) + ") - ";
    std::vector<std::string> block{prefix + std::string(what), prefix + "ZOPRACommand: " + std::string(command),
                                   prefix + std::string(itemName) + ": " + std::string(item)};
    // The reason line is added only when a reason is given, so the -4 and -10 blocks stay three
    // lines long.
    if (!reason.empty()) block.push_back(archiveFailureReasonLine(code, reason));
    WriteEngineLogBlock(block);
    return code;
}

int invalidParameter(const std::string& command, const std::string& parameter) {
    return failure(-4, "install script: invalid parameter", command, "ZOPRAParameter", parameter);
}

int missingArchive(const std::string& command, const std::string& archive) {
    return failure(-10, "ZIP install archive: file not found", command, "ZOPRAPackage", archive);
}

// The checks run in a fixed order: command name, manufacturer, package word, then the command's
// own arguments and archive, and the first failure sets the code. A missing argument makes
// argumentAt throw, which the caller turns into -4.
int validateLine(const ZOPRACommandLine& line, const std::string& folder, ArchiveTest testArchive) {
    const std::string& command = line.command;
    if (!isOneOf(command, {"init", "update", "removePckg", "addPckg", "exit"})) {
        WriteEngineLog("*** ERROR! (-3) - install script: invalid funtion");
        WriteEngineLog("*** ERROR! (-3) - ZOPRAManufacturer: " + line.manufacturer);
        WriteEngineLog("*** ERROR! (-3) - ZOPRACommand: " + command);
        return -3;
    }
    if (!namesOneEntry(line.manufacturer)) return invalidParameter(command, line.manufacturer);
    // "exit" has no package word; its first argument is the mode, checked below.
    if (command != "exit") {
        const std::string& package = argumentAt(line, 0);
        if (!namesOneEntry(package)) return invalidParameter(command, package);
    }
    if (command == "addPckg") {
        const std::string& mode = argumentAt(line, 1);
        if (!isOneOf(mode, {"autoload", "sort", "append"})) return invalidParameter(command, mode);
        // The archive of addPckg is not tested; this lookup only decides whether the log line is
        // written.
        if (platform::isRegularFile(platform::resolveCaseInsensitive(folder + line.arguments[0] + ".zip")))
            WriteEngineLog("*** Do not check any more the zip file for addPckg command");
        return 0;
    }
    if (command == "removePckg") {
        (void)argumentAt(line, 1); // its execution reads the word
        return 0;
    }
    if (command == "exit") {
        const std::string& mode = argumentAt(line, 0);
        return isOneOf(mode, {"deregister", "delete"}) ? 0 : invalidParameter(command, mode);
    }
    std::string archive;
    if (command == "update") {
        const std::size_t count = line.arguments.size();
        // "update" takes "<package>;complete" or "<package>;<archive>;complete". For example,
        // "pkg;complete" uses pkg.zip, and "pkg;pkg_v2.zip;complete" uses pkg_v2.zip.
        if (count != 2 && count != 3) return invalidParameter(command, joinedArguments(line.arguments));
        if (line.arguments.back() != "complete") return invalidParameter(command, line.arguments.back());
        // In the three-argument form, the archive word gets the same one-entry check as the
        // package.
        if (count == 3 && !namesOneEntry(line.arguments[1])) return invalidParameter(command, line.arguments[1]);
        archive = updateArchive(folder, line.arguments);
        if (!platform::isRegularFile(archive)) return missingArchive(command, archive);
    } else {
        // Only "init" reaches this branch. Its missing-archive line names folder plus package as
        // written, because two names were tried.
        archive = initArchive(folder, line.arguments[0]);
        if (!platform::isRegularFile(archive)) return missingArchive(command, folder + line.arguments[0]);
    }
    // A test that fails without giving a reason still gets a reason line, so the -11 block always
    // has four lines.
    if (std::string reason; testArchive(archive, &reason) != 0)
        return failure(-11, "ZIP install archive: file is not a valid zip file", command, "ZOPRAPackage", archive,
                       reason.empty() ? "the archive test failed" : reason);
    return 0;
}

} // namespace

std::string initArchive(const std::string& packageFolder, const std::string& package) {
    // For example, package "acme_base" tries "acme_base.zip" first, then a file named just
    // "acme_base", each found ignoring case.
    const std::string zip = platform::resolveCaseInsensitive(packageFolder + package + ".zip");
    return platform::isRegularFile(zip) ? zip : platform::resolveCaseInsensitive(packageFolder + package);
}

std::string updateArchive(const std::string& packageFolder, const std::vector<std::string>& arguments) {
    // at(0) throws on an empty list; validation only passes two or three arguments here.
    const std::string name = arguments.size() == 3 ? arguments[1] : arguments.at(0) + ".zip";
    return platform::resolveCaseInsensitive(packageFolder + name);
}

int validateCommandList(const std::vector<std::string>& lines, const std::string& packageFolder,
                        ArchiveTest testArchive) {
    try {
        for (const std::string& text : lines) {
            WriteEngineLog(kSeparatorLine);
            WriteEngineLog("*** Command: " + text);
            // Validation stops at the first non-zero code, so later lines are neither logged nor
            // checked.
            if (const int code = validateLine(splitCommandLine(text), packageFolder, testArchive); code != 0)
                return code;
            WriteEngineLog("*** INSTALL SCRIPT OK!");
            WriteEngineLog(kSeparatorLine);
            // Host messages run between lines that passed.
            processHostMessages();
        }
        return 0;
    } catch (const std::exception& error) {
        return endedByUnexpectedError(error);
    }
}

} // namespace orv::installer
