// Shared test fixture of the imaging tests.
#include "imaging_fixture.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/magick_runner.h"

namespace orv::imaging_test {

void makePicture(const std::string& convertArgs, const std::string& path) {
    std::vector<std::string> args;
    std::istringstream words(convertArgs);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back(path);
    const MagickResult result = runMagick(MagickTool::Convert, args);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
}

Picture measure(const std::string& path) {
    const MagickResult result =
        runMagick(MagickTool::Identify, {"-format", "%w %h %m %[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", path});
    Picture picture;
    if (!result.ok) return picture;
    std::istringstream fields(result.output);
    fields >> picture.width >> picture.height >> picture.format >> picture.red >> picture.green >> picture.blue;
    return picture;
}

void ImagingTest::SetUp() {
    engineState() = EngineState{};
    templateState() = TemplateState{};
    engineState().tempFolder = folder("work tmp");
    initLog();
    ASSERT_FALSE(logFileName().empty());
}

void ImagingTest::TearDown() {
    engineState() = EngineState{};
    templateState() = TemplateState{};
}

std::vector<std::string> ImagingTest::logLines() const {
    std::vector<std::string> lines;
    std::istringstream text(orv::testing::readFile(logFileName()));
    int skip = 3; // the start lines
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (skip > 0) {
            --skip;
            continue;
        }
        const auto stamp = line.find("] ");
        lines.push_back(line.rfind("[", 0) == 0 && stamp != std::string::npos ? line.substr(stamp + 2) : line);
    }
    return lines;
}

std::string ImagingTest::folder(const std::string& relative) const {
    const std::string path = dir / relative;
    std::filesystem::create_directories(path);
    return path + "/";
}

} // namespace orv::imaging_test
