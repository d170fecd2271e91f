// Option lookup in the command line and in "ORV_DEBUG_PARAM", text joining and
// splitting, and tolerant number parsing that never depends on the C locale.
#include "foundation/core/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/console.h"
#include "platform/core/exceptions.h"
#include "platform/core/process.h"
#include "platform/core/text_case.h"

namespace orv {

namespace {

struct ProcessOptions {
    std::mutex mutex;
    std::optional<std::string> commandLine;
    TFormatSettings formatSettings;
};

ProcessOptions& processOptions() {
    static ProcessOptions instance;
    return instance;
}

bool needsQuotes(std::string_view argument) {
    if (argument.empty()) return true;
    for (unsigned char c : argument)
        if (c <= ' ') return true;
    return false;
}

// Arguments joined so that readParamToken gives each one back.
std::string joinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (i > 0) line += ' ';
        if (needsQuotes(argument)) line.append("\"").append(argument).append("\"");
        else line += argument;
    }
    return line;
}

// A library that nobody told the command line reads the one the process started with.
std::string ownCommandLine() {
    const std::vector<std::string> arguments = platform::processArguments();
    std::vector<const char*> argv;
    for (const auto& argument : arguments) argv.push_back(argument.c_str());
    return joinCommandLine(static_cast<int>(argv.size()), argv.data());
}

bool isBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

// The text to search: the command line for an empty text, lower-cased when asked.
std::string searchedText(const std::string& text, bool lowerCase) {
    const std::string searched = text.empty() ? processCommandLine() : text;
    return lowerCase ? platform::asciiLower(searched) : searched;
}

// Where the value of the option starts in `searched`, or npos when the option is absent.
std::size_t valueStart(const std::string& name, const std::string& searched) {
    const std::size_t found = (" " + searched + " ").find(" " + name + " ");
    if (found == std::string::npos) return std::string::npos;
    // found is the name's index in `searched`; the value follows the blank after it.
    return found + name.size() + 1;
}

// Up to the next blank, or the end of the text.
std::string wordAt(const std::string& text, std::size_t start) {
    if (start >= text.size()) return {};
    const std::size_t blank = text.find(' ', start);
    return text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
}

// One reading of a number with the given decimal separator; nothing else is accepted.
std::optional<double> parseNumber(std::string_view text, char decimalSeparator) {
    std::size_t first = text.find_first_not_of(' ');
    std::size_t last = text.find_last_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, last - first + 1);
    // The texts the number writer gives for what has no digits.
    if (platform::equalsIgnoreCase(text, "NAN")) return std::numeric_limits<double>::quiet_NaN();
    if (platform::equalsIgnoreCase(text, "INF") || platform::equalsIgnoreCase(text, "+INF"))
        return std::numeric_limits<double>::infinity();
    if (platform::equalsIgnoreCase(text, "-INF")) return -std::numeric_limits<double>::infinity();

    std::string normal;
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t count = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') normal += text[i++], ++count;
        return count;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') normal += '-';
        ++i;
    }
    std::size_t mantissaDigits = digits();
    if (i < text.size() && text[i] == decimalSeparator) {
        normal += '.';
        ++i;
        mantissaDigits += digits();
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        normal += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) normal += text[i++];
        if (digits() == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    double number = 0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), number);
    if (result.ec != std::errc() || result.ptr != normal.data() + normal.size()) return std::nullopt;
    return number;
}

} // namespace

void setProcessCommandLine(int argc, const char* const* argv) {
    ProcessOptions& options = processOptions();
    std::lock_guard guard(options.mutex);
    options.commandLine = joinCommandLine(argc, argv);
}

std::string processCommandLine() {
    ProcessOptions& options = processOptions();
    std::lock_guard guard(options.mutex);
    if (!options.commandLine) options.commandLine = ownCommandLine();
    return *options.commandLine;
}

void initProgram(int argc, char** argv) {
    setProcessCommandLine(argc, argv);
    setProcessFormatSettings({'.', processFormatSettings().ThousandSeparator});
    // A console: the parent's, unless the value is exactly "NoAttach".
    if (hasParam("-allocConsole")) initConsole(getParamValue("-allocConsole") != "NoAttach", false);
}

void initConsole(bool attach, bool redirect) {
    if (attach && platform::attachParentConsole()) return; // output reaches the terminal already
    // A failed allocation leaves the program without a console and is not reported; but
    // without a console of its own there is nothing to reopen standard input and output on.
    if (!platform::allocOwnConsole() && redirect)
        throw EInOutError("Cannot redirect standard input and output: no console of the program's own was created");
}

void flushConsoleInput() {}

void doneConsole() {}

bool hasParamIn(const std::string& name, const std::string& text, bool lowerCase) {
    const std::string searched = searchedText(text, lowerCase);
    return valueStart(lowerCase ? platform::asciiLower(name) : name, searched) != std::string::npos;
}

std::string getParamValueIn(const std::string& name, const std::string& text, bool lowerCase) {
    const std::string searched = searchedText(text, lowerCase);
    const std::size_t start = valueStart(lowerCase ? platform::asciiLower(name) : name, searched);
    if (start == std::string::npos) return {};
    std::size_t pos = std::min(start, searched.size());
    std::string token = readParamToken(searched, pos);
    return token.empty() ? wordAt(searched, start) : token;
}

std::string readParamToken(std::string_view text, std::size_t& pos) {
    while (pos < text.size()) {
        if (isBlankOrControl(text[pos])) ++pos;
        else if (text[pos] == '"' && pos + 1 < text.size() && text[pos + 1] == '"') pos += 2;
        else break;
    }
    std::string token;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '"') quoted = !quoted;
        else if (!quoted && static_cast<unsigned char>(c) <= ' ') break;
        else token += c;
    }
    return token;
}

bool envVarExists(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value && *value;
}

namespace {
// The debugging variable's text when it holds the option.
std::optional<std::string> debugParamText(const std::string& name, bool lowerCase) {
    if (!envVarExists(kDebugParamVariable)) return std::nullopt;
    std::string text = std::getenv(kDebugParamVariable);
    if (!hasParamIn(name, text, lowerCase)) return std::nullopt;
    return text;
}
} // namespace

bool hasParam(const std::string& name, bool lowerCase) {
    return debugParamText(name, lowerCase) || hasParamIn(name, {}, lowerCase);
}

std::string getParamValue(const std::string& name, bool lowerCase) {
    return getParamValueIn(name, debugParamText(name, lowerCase).value_or(std::string{}), lowerCase);
}

namespace cmdline_only {

bool hasParamIn(const std::string& name, const std::string& text) { return orv::hasParamIn(name, text, false); }

std::string getParamValueIn(const std::string& name, const std::string& text) {
    const std::string searched = searchedText(text, false);
    const std::size_t start = valueStart(name, searched);
    return start == std::string::npos ? std::string{} : wordAt(searched, start);
}

bool hasParam(const std::string& name) { return hasParamIn(name, {}); }
std::string getParamValue(const std::string& name) { return getParamValueIn(name, {}); }

} // namespace cmdline_only

std::string joinArgs(const VariantArray& values, const std::string& separator) {
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) joined += separator;
        const std::string text = variantToText(values[i]);
        joined += text.empty() ? "\"\"" : text;
    }
    return joined;
}

void splitAtChar(char c, std::string& text, std::string& head) {
    const std::size_t at = text.find(c);
    if (at == std::string::npos) {
        head = std::move(text);
        text.clear();
        return;
    }
    head = text.substr(0, at);
    text.erase(0, at + 1);
}

TFormatSettings processFormatSettings() {
    ProcessOptions& options = processOptions();
    std::lock_guard guard(options.mutex);
    return options.formatSettings;
}

void setProcessFormatSettings(const TFormatSettings& settings) {
    ProcessOptions& options = processOptions();
    std::lock_guard guard(options.mutex);
    options.formatSettings = settings;
}

bool tryStrToFloatAny(std::string_view text, double& value, const TFormatSettings& settings) {
    const TFormatSettings process = processFormatSettings();
    std::optional<double> number = parseNumber(text, settings.DecimalSeparator);
    if (!number && (settings.DecimalSeparator != process.DecimalSeparator ||
                    settings.ThousandSeparator != process.ThousandSeparator))
        number = parseNumber(text, process.DecimalSeparator);
    if (!number) number = parseNumber(text, '.');
    if (!number) return false;
    value = *number;
    return true;
}

bool tryStrToFloatAny(std::string_view text, double& value) {
    return tryStrToFloatAny(text, value, processFormatSettings());
}

} // namespace orv
