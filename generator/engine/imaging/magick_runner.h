#pragma once
// In-process ImageMagick: runs the convert, montage and identify tools through MagickWand
// with an argument array. The library is started once per process under a restrictive
// security policy (PNG, JPEG and the xc: canvas only; no delegates, filters or file
// lists), and calls are serialised, so any thread may call.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace orv {

enum class MagickTool { Convert, Montage, Identify };

// "convert", "montage", "identify".
const char* magickToolName(MagickTool tool);

struct MagickResult {
    bool ok = false;
    std::string output; // identify's formatted text
    std::string error;  // ImageMagick's message when !ok
};

// How identify reads its pictures: whole, or only as far as their headers, for a format
// that asks for sizes alone (the answer is the same, without decoding the pixels).
enum class MagickRead { whole, headers };

// Runs `tool` with `args` (without the tool's name). A command with fewer arguments than
// the tool needs (convert and montage: input and output; identify: a file) is refused
// without reaching ImageMagick. File paths with characters ImageMagick reads as syntax
// ('%', '[', ']', '*', '?', '{', '}') still name exactly that file.
MagickResult runMagick(MagickTool tool, const std::vector<std::string>& args, MagickRead read = MagickRead::whole);

// Each command is cancelled (and fails, writing nothing) once it has run this long:
// 300 seconds unless set here; zero or less restores that default.
void setMagickCommandTimeLimit(std::chrono::milliseconds limit);

// Sees every command that runMagick is asked to run, before it runs (benchmarks replay
// them as processes). It runs under the call's lock, so it must not run commands itself.
// An empty function removes the observer.
using MagickObserver = std::function<void(MagickTool, const std::vector<std::string>&)>;
void setMagickObserver(MagickObserver observer);

// Sees each command once it has run, with how long it ran (benchmarks weigh the job's own
// work against ImageMagick's). Same rules as the observer; an empty function removes it.
using MagickTimer = std::function<void(MagickTool, std::chrono::steady_clock::duration)>;
void setMagickTimer(MagickTimer timer);

} // namespace orv
