#pragma once
// Command-line options (with the debugging environment variable "ORV_DEBUG_PARAM" in
// front of the command line), joining and splitting texts, locale-independent tolerant
// number parsing, and the program's start-up step for options and console.
#include <string>
#include <string_view>

#include "foundation/core/variant.h"

namespace orv {

// Records the program's command line (the arguments joined the way a Windows command
// line holds them, program path first) and runs the start-up rule of "-allocConsole".
// Called once at the start of main().
void initProgram(int argc, char** argv);
// Only records the command line (libraries and tests).
void setProcessCommandLine(int argc, const char* const* argv);
// Gives the program a console: the parent's when attach is set and that works (the
// controlling terminal, see platform/core/console.h), else one of its own. With redirect,
// standard input and output are reopened on the console of its own; no such console can
// be created here, so that raises EInOutError (standard input and output stay as they
// were). An attached console is never redirected to.
void initConsole(bool attach, bool redirect);
// Discards pending input of the console standard input was redirected to, and, at
// shutdown, closes the redirected standard input and output. Only a console of the
// program's own is redirected to, so no handle is ever saved here and both leave
// standard input and output alone.
void flushConsoleInput();
void doneConsole();
// The command line the option lookup searches; before any of the above: the process's own.
std::string processCommandLine();

// Option syntax: the name (with its dash) is present as a word of its own, separated by
// blanks (space only); its value is the token that follows. An empty text means the
// process command line. lowerCase: match ignoring case (the value comes back lower-cased).
bool hasParamIn(const std::string& name, const std::string& text = {}, bool lowerCase = false);
std::string getParamValueIn(const std::string& name, const std::string& text = {}, bool lowerCase = false);
// Reads one command-line token from pos (skipping blanks and empty "" pairs; double
// quotes group and are dropped); pos moves past it.
std::string readParamToken(std::string_view text, std::size_t& pos);

// The variable is set and not empty.
bool envVarExists(const std::string& name);
inline constexpr const char* kDebugParamVariable = "ORV_DEBUG_PARAM";
// Looked up in "ORV_DEBUG_PARAM" first, then in the command line. An option in the
// variable hides the same option on the command line.
bool hasParam(const std::string& name, bool lowerCase = false);
std::string getParamValue(const std::string& name, bool lowerCase = false);

// The installer library's older lookup: command line only, no environment variable; the
// value is the text up to the next blank, quotes included.
namespace cmdline_only {
bool hasParamIn(const std::string& name, const std::string& text);
std::string getParamValueIn(const std::string& name, const std::string& text);
bool hasParam(const std::string& name);
std::string getParamValue(const std::string& name);
} // namespace cmdline_only

// Values as text, an empty text written as "", joined with the separator.
std::string joinArgs(const VariantArray& values, const std::string& separator);
// head := text before the first c, text := text after it; without c: head := text, text := "".
void splitAtChar(char c, std::string& text, std::string& head);

// The separators a number is read or written with.
struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};
// The program's own settings: '.' as decimal separator whatever the locale.
TFormatSettings processFormatSettings();
void setProcessFormatSettings(const TFormatSettings& settings);

// Reads a number written with any separator the system has used: with the given
// settings, then the program's, then with '.'. Accepts blanks around, a sign, digits
// with one decimal separator and an exponent, and "NAN", "INF" and "-INF" (any case) as
// the number writer gives them; no thousands separators or hex. On failure returns false
// and leaves value untouched.
bool tryStrToFloatAny(std::string_view text, double& value, const TFormatSettings& settings);
bool tryStrToFloatAny(std::string_view text, double& value);

} // namespace orv
