// Shared test fixture of the imaging tests.
#include "imaging_fixture.h"
#include "generator/tests/run_log_lines.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/magick_runner.h"

namespace orv::imaging_test {

// Arguments are split at whitespace only, so the convert arguments here cannot hold blanks, unlike
// the "###" marks of the command layer. The path is appended whole, so it may contain blanks.
void makePicture(const std::string& convertArgs, const std::string& path) {
    std::vector<std::string> args;
    std::istringstream words(convertArgs);
    for (std::string word; words >> word;) args.push_back(word);
    args.push_back(path);
    const MagickResult result = runMagick(MagickTool::Convert, args);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
}

// identify is asked for six blank-separated fields. If it fails, the default Picture with width 0
// comes back.
Picture measure(const std::string& path) {
    const MagickResult result =
        runMagick(MagickTool::Identify, {"-format", "%w %h %m %[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", path});
    Picture picture;
    if (!result.ok) return picture;
    std::istringstream fields(result.output);
    fields >> picture.width >> picture.height >> picture.format >> picture.red >> picture.green >> picture.blue;
    return picture;
}

// Both global states are reset here and again in TearDown, so settings such as debugMode or
// inputFolder set by one test never reach the next. The temp folder is set before initLog is
// called.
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

std::vector<std::string> ImagingTest::logLines() const { return orv::testing::runLogLines(); }

// Missing parents are created as well. The trailing '/' lets callers append file names with plain
// string concatenation.
std::string ImagingTest::folder(const std::string& relative) const {
    const std::string path = dir / relative;
    std::filesystem::create_directories(path);
    return path + "/";
}

} // namespace orv::imaging_test
