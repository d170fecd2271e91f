// Benchmark: a batch of N generated 1024x1024 textures (each a different picture) through
// the whole job headless (definitions, material images in every size, packages), against
// the same job with its ImageMagick steps run as convert/montage/identify processes. Every
// round runs both sides, the order swapped each round; the pictures the replay made are
// compared byte for byte with the job's (material images and each package's sphere preview).
// Then one run of the job on 4N textures (the first N the same) shows whether its peak
// memory stays flat in the number of files.
// Usage: bench_batch [N=20] [rounds=5]
//
// The program runs itself for each side: once as the job ("--job"), once replaying the
// job's recorded ImageMagick commands as processes ("--replay"), so neither side's peak
// memory counts in the other's. The job's own work besides ImageMagick is the same on both
// sides: the job measures it (its time less the time of its ImageMagick commands) and the
// process side of the same round is charged with it too. A failed command, a file the job
// could not process or a message box stops the benchmark.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support.h"
#include "platform/core/memory.h"
#include "foundation/core/dialogs.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/working_folders.h"
#include "generator/engine/batch/batch_job.h"
#include "generator/engine/imaging/magick_runner.h"
#include "foundation/zip/zip_reader.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::bench;

namespace {

// The layout below the benchmark's folder; the textures of a batch of `count` in a folder of
// their own.
struct Paths {
    Paths(const fs::path& root, int count)
        : root(root), input(root / ("input-" + std::to_string(count))), output(root / "output"), replayed(root / "replayed"),
          commands(root / "commands.tsv"), jobReport(root / "job.txt"), replayReport(root / "replay.txt") {}
    fs::path root, input, output, replayed, commands, jobReport, replayReport;
};

std::string textureName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "texture%04d.png", i);
    return name;
}

// Keeps the benchmark's temporary and application folders below its own folder.
void useOwnFolders(const Paths& paths) {
    fs::create_directories(paths.root / "tmp");
    fs::create_directories(paths.root / "common");
    setenv("TMPDIR", (paths.root / "tmp").c_str(), 1);
    setenv("ORV_COMMON_APPDATA", (paths.root / "common").c_str(), 1);
    unsetenv("TEMP");
    unsetenv("TMP");
}

// The shown end of the job is all the benchmark waits for.
class QuietView : public IBatchView {
public:
    void setCurrentFileLabel(const std::string&) override {}
    void setGaugeMax(int) override {}
    void setGaugePosition(int) override {}
    void setGaugeVisible(bool) override {}
    void setPanelEnabled(bool) override {}
    void setButtonCaption(const std::string&) override {}
    void jobEnded() override { ended = true; }
    bool ended = false;
};

// Any box the job shows (failed or skipped files, a missing preview info) means the run
// is not the benchmark's run.
class FailingPresenter : public IMessageBoxPresenter {
public:
    std::int32_t showMessageBox(const std::string& text, const std::string&, std::int32_t, bool) override {
        std::fprintf(stderr, "the job showed a message: %s\n", text.c_str());
        shown = true;
        return 0;
    }
    bool shown = false;
};

// One recorded command a line: the tool, then its arguments, separated by tabs; the
// file index it belongs to first.
void recordCommand(std::ofstream& out, int file, MagickTool tool, const std::vector<std::string>& args) {
    out << file << '\t' << imageMagickProgram(magickToolName(tool));
    for (const std::string& arg : args) out << '\t' << arg;
    out << '\n';
}

// --make N root: generates the textures, taking those a smaller batch already has.
int makeTextures(int count, const Paths& paths, const Paths& smaller) {
    fs::create_directories(paths.input);
    for (int i = 0; i < count; ++i) {
        if (std::error_code ec; fs::is_regular_file(smaller.input / textureName(i))) {
            fs::create_hard_link(smaller.input / textureName(i), paths.input / textureName(i), ec);
            if (!ec) continue;
        }
        const MagickResult made =
            runMagick(MagickTool::Convert, textureArguments(i, (paths.input / textureName(i)).string()));
        if (!made.ok) {
            std::fprintf(stderr, "texture not made: %s\n", made.error.c_str());
            return 1;
        }
    }
    return 0;
}

// --job N record root: runs the job on the textures (a run of its own: nothing of an
// earlier round is left), records its commands when asked, writes its time and peak memory.
int runJobSide(int count, bool record, const Paths& paths) {
    platform::keepFreedMemoryInProcess(); // as the program does
    platform::shareOneHeapBetweenThreads();
    fs::remove_all(paths.root / "common");
    fs::remove_all(paths.root / "tmp");
    useOwnFolders(paths);
    fs::remove_all(paths.output);
    fs::create_directories(paths.output);

    setLanguage("en");
    initWorkingFolders();
    initLog();
    engineState().materialImages.previewL = true; // all three sizes

    // Commands are grouped by the texture they work on.
    std::ofstream commands;
    if (record) commands.open(paths.commands);
    int currentFile = 0;
    if (record)
        setMagickObserver([&](MagickTool tool, const std::vector<std::string>& args) {
            for (const std::string& arg : args) {
                const auto pos = arg.find("texture");
                if (pos == std::string::npos || arg.size() < pos + 11) continue;
                currentFile = std::atoi(arg.substr(pos + 7, 4).c_str());
                break;
            }
            recordCommand(commands, currentFile, tool, args);
        });
    std::chrono::steady_clock::duration magickTime{};
    setMagickTimer([&](MagickTool, std::chrono::steady_clock::duration spent) { magickTime += spent; });
    auto presenter = std::make_shared<FailingPresenter>();
    setMessageBoxPresenter(presenter);

    auto invoker = std::make_shared<TQueuedMainThreadInvoker>();
    setMainThreadInvoker(invoker);
    auto view = std::make_shared<QuietView>();
    BatchJob job(view, invoker);
    MainFormSnapshot controls;
    controls.rbInputTesk = false;
    controls.rbInputTexture = true;
    controls.editInput = paths.input.string();
    controls.editOutput = paths.output.string();
    controls.cbOutputMat = controls.cbOutputPreview = controls.cbOutputTesk = true;

    const auto start = Clock::now();
    job.btnTeskCreateClick(controls);
    if (!job.jobRunning()) {
        std::fprintf(stderr, "the job did not start\n");
        return 1;
    }
    while (!view->ended) invoker->waitAndProcess(std::chrono::milliseconds(50));
    const double seconds = secondsSince(start);
    setMagickObserver({});
    setMagickTimer({});
    if (presenter->shown) return 1;
    // Every texture gave its package, its definition and its biggest picture.
    for (int i = 0; i < count; ++i) {
        const std::string base = fs::path(textureName(i)).stem().string();
        for (const fs::path& made : {paths.output / (base + ".tesk"), paths.output / (base + ".mat"),
                                     paths.output / "mat" / "l" / (base + ".jpg")})
            if (!fs::is_regular_file(made)) {
                std::fprintf(stderr, "the job did not make %s\n", made.c_str());
                return 1;
            }
    }
    std::ofstream(paths.jobReport) << seconds << ' ' << std::chrono::duration<double>(magickTime).count() << ' '
                                   << peakMemoryMiB() << '\n';
    return 0;
}

// The pictures of one file that the replay made in the working folder, kept beside the
// job's: its material images below replayed/mat, its sphere preview as
// replayed/preview/<texture base>.jpeg.
void keepReplayedPictures(const fs::path& work, const Paths& paths, int file) {
    const fs::path images = work / ".orv-images";
    if (fs::exists(images)) fs::copy(images, paths.replayed, fs::copy_options::recursive);
    if (fs::exists(work / "preview.jpeg")) {
        fs::create_directories(paths.replayed / "preview");
        fs::copy_file(work / "preview.jpeg",
                      paths.replayed / "preview" / (fs::path(textureName(file)).stem().string() + ".jpeg"));
    }
}

// --replay root: runs the recorded commands as processes, file by file, with the texture
// (and the sphere's pictures that the job makes once per run, once made) put into the
// working folder first as the job does; writes time and memory.
int runReplaySide(const Paths& paths) {
    useOwnFolders(paths);
    fs::remove_all(paths.replayed);
    std::vector<std::pair<int, std::vector<std::string>>> commands;
    std::ifstream in(paths.commands);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string field;
        std::getline(fields, field, '\t');
        std::pair<int, std::vector<std::string>> command{std::atoi(field.c_str()), {}};
        while (std::getline(fields, field, '\t')) command.second.push_back(field);
        commands.push_back(std::move(command));
    }
    // The working folder as the job had it: its path is in the commands.
    std::string work;
    for (const auto& [file, argv] : commands)
        for (const std::string& arg : argv)
            if (const auto pos = arg.find("/tesk_tmp/"); pos != std::string::npos && work.empty())
                work = arg.substr(0, pos + 10);
    if (work.empty()) return 1;

    double seconds = 0;
    double peak = 0;
    int currentFile = -1;
    // The sphere's background, look-up picture, mask and overlay: the job makes them for its
    // first file and writes the same bytes for every later one.
    const fs::path keptSphere = paths.root / "sphere";
    auto keepSphere = [&] {
        if (fs::exists(keptSphere)) return;
        fs::create_directories(keptSphere);
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.path().filename().string().rfind("sphere_", 0) == 0)
                fs::copy_file(entry.path(), keptSphere / entry.path().filename());
    };
    for (const auto& [file, argv] : commands) {
        if (file != currentFile) { // not timed: the job's own file steps
            if (currentFile >= 0) {
                keepReplayedPictures(work, paths, currentFile);
                keepSphere();
            }
            currentFile = file;
            fs::remove_all(work);
            fs::create_directories(work);
            fs::copy_file(paths.input / textureName(file), fs::path(work) / textureName(file));
            if (fs::exists(keptSphere)) fs::copy(keptSphere, work);
        }
        fs::create_directories(fs::path(argv.back()).parent_path()); // as the job made them
        const ProgramRun run = runMeasured(argv, {}, true); // identify's answers are not wanted
        if (run.exitCode != 0) {
            std::fprintf(stderr, "command failed (%d):", run.exitCode);
            for (const std::string& arg : argv) std::fprintf(stderr, " %s", arg.c_str());
            std::fprintf(stderr, "\n");
            return 1;
        }
        seconds += run.seconds;
        peak = std::max(peak, run.peakMiB);
    }
    if (currentFile >= 0) keepReplayedPictures(work, paths, currentFile);
    std::ofstream(paths.replayReport) << seconds << ' ' << peak << ' ' << commands.size() << '\n';
    return 0;
}

// Empty when the replay made the job's pictures byte for byte: the material images, and
// each package's sphere preview; else the first difference.
std::string replayDifference(int count, const Paths& paths) {
    const fs::path jobImages = paths.root / "job-images";
    fs::remove_all(jobImages);
    fs::create_directories(jobImages);
    fs::copy(paths.output / "mat", jobImages / "mat", fs::copy_options::recursive);
    fs::create_directories(jobImages / "preview");
    for (int i = 0; i < count; ++i) {
        const std::string base = fs::path(textureName(i)).stem().string();
        const std::unique_ptr<ZipReader> package = ZipReader::openFile((paths.output / (base + ".tesk")).string());
        for (const ZipEntry& entry : package->entries()) {
            if (entry.name != "preview.jpeg") continue;
            std::ofstream out(jobImages / "preview" / (base + ".jpeg"), std::ios::binary);
            package->readEntry(entry, [&](const char* data, std::size_t size) {
                return static_cast<bool>(out.write(data, static_cast<std::streamsize>(size)));
            }, nullptr);
        }
    }
    return treeDifference(jobImages, paths.replayed);
}

std::vector<double> readNumbers(const fs::path& file) {
    std::vector<double> numbers;
    std::ifstream in(file);
    for (double value; in >> value;) numbers.push_back(value);
    return numbers;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--make")
        return makeTextures(std::atoi(argv[2]), Paths(argv[4], std::atoi(argv[2])), Paths(argv[4], std::atoi(argv[3])));
    if (argc == 5 && std::string(argv[1]) == "--job")
        return runJobSide(std::atoi(argv[2]), std::string(argv[3]) == "record", Paths(argv[4], std::atoi(argv[2])));
    if (argc == 4 && std::string(argv[1]) == "--replay") return runReplaySide(Paths(argv[3], std::atoi(argv[2])));

    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (count < 1 || count > 2499 || rounds < 1) { // 4N keeps the four digits of a texture's name
        std::fprintf(stderr, "usage: bench_batch [N, 1 to 2499] [rounds>=1]\n");
        return 2;
    }
    std::printf("%s\n", loadAverage().c_str());
    std::fflush(stdout);
    std::string pattern = (fs::temp_directory_path() / "bench-batch-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const Paths paths{fs::path(pattern), count};
    const std::string self = fs::canonical("/proc/self/exe").string();
    auto failed = [&](const char* what) {
        std::fprintf(stderr, "%s (files kept in %s)\n", what, paths.root.c_str());
        return 1;
    };
    const int larger = 4 * count;
    if (runProgram({self, "--make", std::to_string(count), "0", paths.root.string()}) != 0 ||
        runProgram({self, "--make", std::to_string(larger), std::to_string(count), paths.root.string()}) != 0)
        return failed("the textures could not be made");

    Samples jobTimes, replayTimes, ownWork, magickTimes, jobPeaks;
    std::vector<double> job, replay;
    for (int round = 0; round < rounds; ++round) {
        const bool jobFirst = round % 2 == 0; // the first round records the commands
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == jobFirst) {
                if (runProgram({self, "--job", std::to_string(count), round == 0 ? "record" : "-",
                                paths.root.string()}) != 0)
                    return failed("the job side failed");
                job = readNumbers(paths.jobReport);
                if (job.size() != 3) return failed("the job side gave no report");
            } else {
                if (runProgram({self, "--replay", std::to_string(count), paths.root.string()}) != 0)
                    return failed("the replay failed");
                replay = readNumbers(paths.replayReport);
                if (replay.size() != 3) return failed("the replay gave no report");
            }
        }
        // The process side is charged with the job's own work of the same round.
        const double own = job[0] - job[1];
        jobTimes.add(job[0]);
        magickTimes.add(job[1]);
        ownWork.add(own);
        jobPeaks.add(job[2]);
        replayTimes.add(replay[0] + own);
        const std::string difference = replayDifference(count, paths);
        if (!difference.empty()) {
            std::fprintf(stderr, "the replay made other pictures than the job: %s\n", difference.c_str());
            return failed("pictures differ");
        }
    }
    // Not timed against anything: the job once more, on four times the files.
    if (runProgram({self, "--job", std::to_string(larger), "-", paths.root.string()}) != 0)
        return failed("the job on four times the files failed");
    const std::vector<double> largerJob = readNumbers(paths.jobReport);
    if (largerJob.size() != 3) return failed("the job on four times the files gave no report");

    std::printf("textures: %d (1024x1024, all different), %d rounds; outputs: .mat, material images (50, 200, "
                "2000x1500), .tesk\n",
                count, rounds);
    std::printf("job (in-process):    %s, %.2f files/s (ImageMagick %.3f s, the job's own work %.3f s)\n",
                jobTimes.text().c_str(), count / jobTimes.median(), magickTimes.median(), ownWork.median());
    // The peak of one run varies by a decoded texture (8 MiB) or two with the threads' timing:
    // flat means the larger batch's peak is within that spread of the smaller one's.
    std::printf("job's peak memory:   %d files %.1f MiB (%.1f .. %.1f), %d files %.1f MiB (one run, %.2f files/s): "
                "%+.1f MiB against the smaller batch's median (goal: flat)\n",
                count, jobPeaks.median(), jobPeaks.min(), jobPeaks.max(), larger, largerJob[2], larger / largerJob[0],
                largerJob[2] - jobPeaks.median());
    std::printf("as processes:        %s (%d commands, plus the job's own work), peak %.1f MiB (largest process)\n",
                replayTimes.text().c_str(), static_cast<int>(replay[2]), replay[1]);
    std::printf("pictures of both sides byte-identical (material images, sphere previews)\n");
    std::printf("ratio job / as processes (medians): %.2f (goal <= 0.20)\n",
                jobTimes.median() / replayTimes.median());
    std::printf("%s\n", loadAverage().c_str());
    fs::remove_all(paths.root);
    return 0;
}
