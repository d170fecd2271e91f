// Benchmark: the whole material-image set (sphere preview, 50, 200 and big pictures) for N
// generated 1024x1024 textures, run in-process, against the very same commands run as
// convert/montage/identify processes. Usage: bench_imaging [N=3]
//
// Each side runs in a child process of its own, so the peak memory of one side is not
// counted in the other (a spawned process starts from its parent's high-water mark).
#include <fcntl.h>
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

// Runs `side` in a child process and returns what it reported.
template <class Side>
Report inChildProcess(Side side) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Report report = side();
        if (write(fds[1], &report, sizeof report) != sizeof report) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Report report;
    const bool complete = read(fds[0], &report, sizeof report) == sizeof report;
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (!complete) {
        std::fprintf(stderr, "a benchmark side failed\n");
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
        std::vector<std::string> argv{tool};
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
            fs::remove(entry.path());
    }
    for (const char* folder : {"mat/l", "mat/m", "mat/s"}) fs::create_directories(out / folder);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 3;
    if (count < 1) {
        std::fprintf(stderr, "usage: bench_imaging [N>=1]\n");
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

    const Report inProcess = inChildProcess([&] {
        for (const std::string& name : names)
            runMagick(MagickTool::Convert, {"-size", "1024x1024", "xc:gray", "-attenuate", "0.5", "+noise", "Uniform",
                                            "-blur", "0x2", (work / name).string()});
        MaterialImageOptions options;
        options.previewOld = options.previewSM = options.previewL = true;
        std::ofstream file(commandFile);
        Report report;
        setMagickObserver([&](MagickTool tool, const std::vector<std::string>& args) {
            saveCommand(file, tool, args);
            ++report.commands;
        });
        const auto start = Clock::now();
        for (const std::string& name : names) {
            CreateThumbnail(work.string() + "/", name);
            CreateMaterialImages(work.string() + "/", out.string() + "/", name, options);
        }
        report.seconds = secondsSince(start);
        report.peakMiB = peakMemoryMiB();
        return report;
    });

    clearOutputs(work, out, names);
    const Report commandLine = inChildProcess([&] {
        const auto commands = loadCommands(commandFile);
        // identify's answers go to standard output; they are not wanted here.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        Report report;
        const auto start = Clock::now();
        for (const auto& command : commands) {
            ++report.commands;
            if (runProgram(command) != 0) ++report.failures;
        }
        report.seconds = secondsSince(start);
        report.peakMiB = childrenPeakMemoryMiB();
        return report;
    });

    std::printf("textures: %d (1024x1024), commands: %d in-process, %d as processes (%d failed)\n", count,
                inProcess.commands, commandLine.commands, commandLine.failures);
    std::printf("in-process:   %.3f s, peak memory %.1f MiB (whole program)\n", inProcess.seconds, inProcess.peakMiB);
    std::printf("command line: %.3f s, peak memory %.1f MiB (largest process)\n", commandLine.seconds,
                commandLine.peakMiB);
    std::printf("ratio in-process / command line: %.2f (goal <= 0.5)\n", inProcess.seconds / commandLine.seconds);
    fs::remove_all(root);
    return 0;
}
