// Benchmark: the whole material-image set (sphere preview, 50, 200 and big pictures) for N
// generated 1024x1024 textures (each a different picture), run in-process, against the very
// same commands run as convert/montage/identify processes. Every round runs both sides, the
// order swapped each round, and the pictures of both sides are compared byte for byte.
// Usage: bench_imaging [N=20] [rounds=3]
//
// Each side runs in a child process of its own, so the peak memory of one side is not
// counted in the other; a process's peak is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/core/memory.h"
#include "generator/engine/imaging/magick_runner.h"
#include "generator/engine/imaging/material_images.h"
#include "generator/engine/imaging/sphere_preview.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::bench;

namespace {

struct Report {
    double seconds = 0;
    double peakMiB = 0;
    int commands = 0;
    int failures = 0;
};

// Runs `side` in a child process and returns what it reported; a side that fails stops
// the benchmark.
template <class Side>
Report inChildProcess(Side side) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        resetPeakMemory();
        const Report report = side();
        if (write(fds[1], &report, sizeof report) != sizeof report) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Report report;
    const bool complete = read(fds[0], &report, sizeof report) == sizeof report;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (!complete || report.failures > 0) {
        std::fprintf(stderr, "a benchmark side failed (%d failed commands)\n", report.failures);
        std::exit(1);
    }
    return report;
}

// Commands as text: the tool, the number of arguments, one argument a line.
void saveCommand(std::ofstream& file, MagickTool tool, const std::vector<std::string>& args) {
    file << magickToolName(tool) << '\n' << args.size() << '\n';
    for (const std::string& arg : args) file << arg << '\n';
}

std::vector<std::vector<std::string>> loadCommands(const fs::path& path) {
    std::vector<std::vector<std::string>> commands;
    std::ifstream file(path);
    for (std::string tool, count; std::getline(file, tool) && std::getline(file, count);) {
        std::vector<std::string> argv{imageMagickProgram(tool)};
        for (int i = std::atoi(count.c_str()); i > 0; --i) std::getline(file, argv.emplace_back());
        commands.push_back(std::move(argv));
    }
    return commands;
}

// Removes everything the pictures' steps made, keeping the textures.
void clearOutputs(const fs::path& work, const fs::path& out, const std::vector<std::string>& textures) {
    fs::remove_all(out);
    for (const auto& entry : fs::directory_iterator(work)) {
        if (std::find(textures.begin(), textures.end(), entry.path().filename().string()) == textures.end())
            fs::remove_all(entry.path());
    }
    for (const char* folder : {"mat/l", "mat/m", "mat/s"}) fs::create_directories(out / folder);
}

// The pictures one side made: the material images and the last sphere preview.
void keepOutputs(const fs::path& work, const fs::path& out, const fs::path& kept) {
    fs::remove_all(kept);
    fs::create_directories(kept);
    fs::copy(out, kept / "out", fs::copy_options::recursive);
    fs::copy_file(work / "preview.jpeg", kept / "preview.jpeg");
}

} // namespace

int main(int argc, char** argv) {
    platform::keepFreedMemoryInProcess(); // as the program does
    platform::shareOneHeapBetweenThreads();
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (count < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: bench_imaging [N>=1] [rounds>=1]\n");
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "bench-imaging-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    const fs::path work = root / "work";
    const fs::path out = root / "out";
    const fs::path commandFile = root / "commands.txt";
    fs::create_directories(work);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("texture" + std::to_string(i) + ".png");
    std::printf("%s\n", loadAverage().c_str());
    std::fflush(stdout);

    inChildProcess([&] {
        Report report;
        for (int i = 0; i < count; ++i)
            if (!runMagick(MagickTool::Convert, textureArguments(i, (work / names[i]).string())).ok) ++report.failures;
        return report;
    });

    auto inProcessSide = [&](bool record) {
        return inChildProcess([&] {
            MaterialImageSettings options;
            options.previewOld = options.previewSM = options.previewL = true;
            std::ofstream file;
            if (record) file.open(commandFile);
            Report report;
            setMagickObserver([&](MagickTool tool, const std::vector<std::string>& args) {
                if (record) saveCommand(file, tool, args);
                ++report.commands;
            });
            const auto start = Clock::now();
            for (const std::string& name : names) {
                if (!CreateThumbnail(work.string() + "/", name)) ++report.failures;
                if (!CreateMaterialImages(work.string() + "/", out.string() + "/", name, options).complete)
                    ++report.failures;
            }
            report.seconds = secondsSince(start);
            report.peakMiB = peakMemoryMiB();
            return report;
        });
    };
    auto commandLineSide = [&] {
        return inChildProcess([&] {
            const auto commands = loadCommands(commandFile);
            Report report;
            const auto start = Clock::now();
            for (const auto& command : commands) {
                ++report.commands;
                const ProgramRun run = runMeasured(command, {}, true); // identify's answers are not wanted
                if (run.exitCode != 0) {
                    ++report.failures;
                    std::fprintf(stderr, "failed (%d):", run.exitCode);
                    for (const std::string& arg : command) std::fprintf(stderr, " %s", arg.c_str());
                    std::fprintf(stderr, "\n");
                }
                report.peakMiB = std::max(report.peakMiB, run.peakMiB);
            }
            report.seconds = secondsSince(start);
            return report;
        });
    };

    Samples inProcessTimes, commandLineTimes;
    Report inProcess, commandLine;
    for (int round = 0; round < rounds; ++round) {
        const bool inProcessFirst = round % 2 == 0; // the first round records the commands
        for (int turn = 0; turn < 2; ++turn) {
            clearOutputs(work, out, names);
            if ((turn == 0) == inProcessFirst) {
                inProcess = inProcessSide(round == 0);
                inProcessTimes.add(inProcess.seconds);
                keepOutputs(work, out, root / "in-process");
            } else {
                commandLine = commandLineSide();
                commandLineTimes.add(commandLine.seconds);
                keepOutputs(work, out, root / "command-line");
            }
        }
        const std::string difference = treeDifference(root / "in-process", root / "command-line");
        if (!difference.empty()) {
            std::fprintf(stderr, "the two sides made different pictures: %s (kept in %s)\n", difference.c_str(),
                         root.c_str());
            return 1;
        }
    }

    std::printf("textures: %d (1024x1024, all different), %d rounds; commands: %d in-process, %d as processes\n",
                count, rounds, inProcess.commands, commandLine.commands);
    std::printf("in-process:   %s, peak memory %.1f MiB (whole side)\n", inProcessTimes.text().c_str(),
                inProcess.peakMiB);
    std::printf("command line: %s, peak memory %.1f MiB (largest process)\n", commandLineTimes.text().c_str(),
                commandLine.peakMiB);
    std::printf("pictures of both sides byte-identical\n");
    std::printf("ratio in-process / command line (medians): %.2f (goal <= 0.25)\n",
                inProcessTimes.median() / commandLineTimes.median());
    std::printf("%s\n", loadAverage().c_str());
    fs::remove_all(root);
    return 0;
}
