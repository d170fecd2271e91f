// Command texts to ImageMagick calls, with the run-log lines of failures and debug echoes.
#include "generator/engine/imaging/image_magick.h"

#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/magick_runner.h"

namespace orv {
namespace {

// Stands for one blank inside a single argument, so that splitting at blanks leaves that argument
// whole.
constexpr const char* kBlankMark = "###";

// Scans left to right, and each "###" becomes one blank. For example "my###file.png" gives "my
// file.png", and "####" gives " #" because the first three marks are taken.
std::string unmarkBlanks(const std::string& arg) {
    std::string plain;
    for (std::size_t at = 0; at < arg.size();) {
        if (arg.compare(at, 3, kBlankMark) == 0) {
            plain += ' ';
            at += 3;
        } else {
            plain += arg[at++];
        }
    }
    return plain;
}

// `label` is the tool's name in the log lines ("Convert", "Montage", "Identify").
bool runCommand(MagickTool tool, const char* label, const std::string& command, const std::string& context,
                std::string* output, std::string& error, MagickRead read = MagickRead::whole) {
    // Cleared first, so a failed identify leaves `output` empty and the error text holds only this
    // call's message.
    error.clear();
    if (output) output->clear();
    const MagickResult result = runMagick(tool, splitCommand(command), read);
    const std::string commandLine = std::string("  * Command (") + label + "): " + command;
    if (!result.ok) {
        error = "IM >> CreatePreview " + context + " >> " + result.error;
        writeLog("  ERROR:");
        writeLog(commandLine);
        writeLog("  * Error message: " + error);
        return false;
    }
    if (output) *output = result.output;
    // Debug echoes come only from convert; failures are logged the same way for every tool.
    if (tool == MagickTool::Convert && templateState().debugMode) {
        writeLog("  DEBUG:");
        writeLog(commandLine);
    }
    return true;
}

} // namespace

std::vector<std::string> splitCommand(const std::string& command) {
    std::vector<std::string> args;
    std::size_t at = 0;
    // Leading, repeated and trailing blanks make no empty arguments. For example "  -size 50x50
    // a###b.jpg " gives "-size", "50x50" and "a b.jpg".
    while (at < command.size()) {
        const auto begin = command.find_first_not_of(' ', at);
        if (begin == std::string::npos) break;
        const auto end = command.find(' ', begin);
        // When no blank follows, a length of npos takes the rest of the text.
        args.push_back(unmarkBlanks(command.substr(begin, end == std::string::npos ? end : end - begin)));
        // With npos here the loop ends, since npos is larger than any size.
        at = end;
    }
    return args;
}

std::string escapeBlanks(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == ' ')
            escaped += kBlankMark;
        else
            escaped += c;
    }
    return escaped;
}

bool imConvert(const std::string& command, const std::string& context, std::string& error) {
    return runCommand(MagickTool::Convert, "Convert", command, context, nullptr, error);
}

bool imMontage(const std::string& command, const std::string& context, std::string& error) {
    return runCommand(MagickTool::Montage, "Montage", command, context, nullptr, error);
}

bool imIdentify(const std::string& command, const std::string& context, std::string& output, std::string& error,
                MagickRead read) {
    return runCommand(MagickTool::Identify, "Identify", command, context, &output, error, read);
}

// A single function-local static serves the whole process, so each failed image call overwrites
// the text that earlier calls left.
std::string& lastImageMagickError() {
    static std::string text;
    return text;
}

} // namespace orv
