// Shared fixture of the crop dialog tests.
#include "crop_fixture.h"

#include <filesystem>
#include <sstream>

#include "foundation/tests/gui/qt_test_app.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/imaging/magick_runner.h"

namespace orv::crop_test {

// A failed convert fails the test with ImageMagick's error text, but ASSERT_TRUE only returns from
// this helper, so the calling test carries on.
void makePicture(const std::string& size, const std::string& colour, const std::string& path) {
    const MagickResult result = runMagick(MagickTool::Convert, {"-size", size, "xc:" + colour, path});
    ASSERT_TRUE(result.ok) << result.error;
}

Size pictureSize(const std::string& path) {
    const MagickResult result = runMagick(MagickTool::Identify, {"-format", "%w %h", path});
    Size size;
    // Identify prints "%w %h", for example "64 64", which is read into width and height; if
    // Identify fails, both stay 0.
    if (result.ok) std::istringstream(result.output) >> size.width >> size.height;
    return size;
}

// Widgets of a fixture may be made before SetUp.
CropTest::CropTest() { orv::testing::qtTestApp(); }

// Resets the global engine and template state first, so values set by an earlier test cannot leak
// in. The folder names contain spaces, so every path built from them has one.
void CropTest::SetUp() {
    engineState() = EngineState{};
    templateState() = TemplateState{};
    setLanguage("en");
    EngineState& engine = engineState();
    engine.tempFolder = folder("work tmp");
    engine.previewTempFolder = folder("preview tmp");
    input = folder("in put");
    engine.inputFolder = input;
    engine.outputFolder = folder("out");
}

// Resets again, so the next test starts from the default states.
void CropTest::TearDown() {
    engineState() = EngineState{};
    templateState() = TemplateState{};
}

// The returned path ends in '/', so callers append file names directly: folder("out") gives
// dir/out/.
std::string CropTest::folder(const std::string& relative) const {
    const std::string path = dir / relative;
    std::filesystem::create_directories(path);
    return path + "/";
}

} // namespace orv::crop_test
