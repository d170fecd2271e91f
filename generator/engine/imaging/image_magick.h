#pragma once
// The generator's only way to ImageMagick: command texts of blank-separated arguments
// ("###" stands for a blank inside one argument) run as convert, montage or identify. A
// failure never raises: it gives false, an error text and three run-log lines.
#include <string>
#include <vector>

#include "generator/engine/imaging/magick_runner.h"

namespace orv {

// The arguments of a command text: the runs of non-blank characters, each with "###"
// turned into a blank. An empty text gives none.
std::vector<std::string> splitCommand(const std::string& command);

// Every blank of `text` as "###", so a path travels as one argument.
std::string escapeBlanks(const std::string& text);

// Runs convert. On failure: error = "IM >> CreatePreview " + context + " >> " + message,
// and the run log gets "  ERROR:", the command and the message. With the debug switch, a
// success logs "  DEBUG:" and the command.
bool imConvert(const std::string& command, const std::string& context, std::string& error);
// As imConvert with montage; no debug lines.
bool imMontage(const std::string& command, const std::string& context, std::string& error);
// As imMontage with identify; `output` gets the formatted text (empty after a failure).
// MagickRead::headers: a format of sizes alone, answered from the pictures' headers.
bool imIdentify(const std::string& command, const std::string& context, std::string& output, std::string& error,
                MagickRead read = MagickRead::whole);

// The shared error text of the image steps: the message of the last failed command.
std::string& lastImageMagickError();

} // namespace orv
