// Fuzz target: the Windows command-line splitter on arbitrary text. Whatever it gives,
// quoted back the way Windows programs quote their arguments, splits into the same
// arguments again.
#include "platform/core/command_line.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The standard quoting: plain arguments stay, others are enclosed in quotes with the
// backslashes before a quote (and before the closing one) doubled.
std::string quoted(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string out = "\"";
    std::size_t slashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        out.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(2 * slashes, '\\');
    return out + "\"";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto arguments = orv::platform::splitCommandLine(line);
    if (arguments.empty()) return 0;
    // The program never keeps a quote; it is written back enclosed in quotes.
    if (arguments.front().find('"') != std::string::npos) std::abort();
    std::string again = "\"" + arguments.front() + "\"";
    for (std::size_t i = 1; i < arguments.size(); ++i) again += " " + quoted(arguments[i]);
    if (orv::platform::splitCommandLine(again) != arguments) std::abort();
    return 0;
}
