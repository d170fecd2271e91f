// Windows command lines (see command_line.h).
#include "platform/core/command_line.h"

#include <sys/stat.h>

#include "platform/core/files.h"

namespace orv::platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::size_t skipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size() && isBlank(line[at])) ++at;
    return at;
}

// The program name from `at`: quotes toggle, backslashes are plain characters.
std::string parseProgram(std::string_view line, std::size_t& at) {
    std::string program;
    bool quoted = false;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && isBlank(c)) break;
        program += c;
    }
    return program;
}

// Every argument from `at` on, by the backslash and quote rules.
void parseArguments(std::string_view line, std::size_t at, std::vector<std::string>& arguments) {
    for (;;) {
        at = skipBlanks(line, at);
        if (at >= line.size()) return;
        std::string argument;
        bool quoted = false;
        for (;;) {
            std::size_t slashes = 0;
            while (at < line.size() && line[at] == '\\') {
                ++at;
                ++slashes;
            }
            const bool atEnd = at >= line.size();
            bool literal = true;
            if (!atEnd && line[at] == '"') {
                if (slashes % 2 == 0) {
                    if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                        ++at; // "" inside quotes: one literal quote
                    } else {
                        literal = false;
                        quoted = !quoted;
                    }
                }
                slashes /= 2;
            }
            argument.append(slashes, '\\');
            if (atEnd || (!quoted && isBlank(line[at]))) break;
            if (literal) argument += line[at];
            ++at;
        }
        arguments.push_back(std::move(argument));
    }
}

bool namesFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> arguments;
    std::size_t at = skipBlanks(commandLine, 0);
    if (at >= commandLine.size()) return arguments;
    arguments.push_back(parseProgram(commandLine, at));
    parseArguments(commandLine, at, arguments);
    return arguments;
}

std::vector<std::string> commandLineArguments(std::string_view commandLine) {
    const std::size_t start = skipBlanks(commandLine, 0);
    const std::string_view line = commandLine.substr(start);
    if (!line.empty() && line.front() != '"') {
        // Where a run of words from the start ends: before a blank, or at the line's end,
        // never past a quote (a quoted part belongs to the arguments).
        const std::size_t quote = line.find('"');
        const std::string_view unquoted = line.substr(0, quote);
        std::vector<std::size_t> ends;
        for (std::size_t i = 1; i < unquoted.size(); ++i)
            if (isBlank(unquoted[i]) && !isBlank(unquoted[i - 1])) ends.push_back(i);
        if (quote == std::string_view::npos && !isBlank(line.back())) ends.push_back(line.size());
        // Longest first: a file planted at a shorter prefix ("/opt/my") never takes over.
        for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
            const std::string_view words = line.substr(0, *end);
            if (words.find_first_of(" \t") == std::string_view::npos) break; // one word: the plain split
            const std::string program = resolveCaseInsensitive(toForwardSlashes(words));
            if (!namesFile(program)) continue;
            std::vector<std::string> arguments{program};
            parseArguments(line, *end, arguments);
            return arguments;
        }
    }
    std::vector<std::string> arguments = splitCommandLine(line);
    if (!arguments.empty()) arguments.front() = resolveCaseInsensitive(toForwardSlashes(arguments.front()));
    return arguments;
}

} // namespace orv::platform
