// Fixture of the batch tests.
#include "batch_fixture.h"
#include "generator/tests/run_log_lines.h"

#include <chrono>
#include <filesystem>
#include <sstream>

#include "foundation/zip/orv_zip.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/base/working_folders.h"
#include "generator/engine/imaging/image_magick.h"

namespace orv::batch_test {

// The path goes through escapeBlanks because the fixture's folders contain blanks ("in put/"). A
// failing ASSERT returns only from this helper, and the test itself goes on.
void makePicture(const std::string& convertArgs, const std::string& path) {
    std::string error;
    ASSERT_TRUE(imConvert(convertArgs + " " + escapeBlanks(path), "(test picture)", error)) << error;
    ASSERT_TRUE(exists(path)) << path;
}

std::vector<std::string> zipEntries(const std::string& archive) {
    TOrvUnZip zip;
    zip.SetZipFileName(archive);
    std::vector<std::string> names;
    // Entries are read by index, so the names come back in archive order, which the package order
    // tests depend on.
    for (int i = 0; i < zip.Count(); ++i) names.push_back(zip.getDirEntry(i)->name);
    return names;
}

std::string zipEntryText(const std::string& archive, const std::string& entry) {
    TOrvUnZip zip;
    zip.SetZipFileName(archive);
    std::stringstream* stream = nullptr;
    // Returns "" when extraction fails or yields no stream, so a missing entry and an empty one
    // compare alike.
    if (!zip.extractToStream(entry, stream) || !stream) return "";
    return stream->str();
}

std::map<std::string, std::string> filesBelow(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    // Keys are relative to `root` and the map is sorted, so two snapshots of the same folder
    // compare equal exactly when names and contents match.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files[item.path().lexically_relative(root).string()] = orv::testing::readFile(item.path());
    return files;
}

bool exists(const std::string& path) {
    std::error_code ec;
    // With the error_code overload, a path that can't be examined counts as absent instead of
    // throwing.
    return std::filesystem::exists(path, ec);
}

void BatchTest::SetUp() {
    // The global engine and template state are reset first, so no setting from an earlier test
    // reaches this one. The language is set to English because the tests compare English texts.
    engineState() = EngineState{};
    templateState() = TemplateState{};
    setLanguage("en");
    initWorkingFolders();
    initLog();
    ASSERT_FALSE(logFileName().empty());

    // The trailing '/' of each literal survives the path join, and the blanks check that paths
    // with spaces work.
    input = dir / "in put/";
    output = dir / "out put/";
    std::filesystem::create_directories(input);
    std::filesystem::create_directories(output);

    // Updates from the worker wait in this queue until the test pumps it. Pointing
    // presenter->events at view->calls puts message boxes and view calls into one list in their
    // real order.
    invoker = std::make_shared<TQueuedMainThreadInvoker>();
    setMainThreadInvoker(invoker);
    presenter = std::make_shared<RecordingPresenter>();
    setMessageBoxPresenter(presenter);
    view = std::make_shared<RecordingView>();
    presenter->events = &view->calls;
    job = std::make_unique<BatchJob>(view, invoker);
}

void BatchTest::TearDown() {
    // The job goes first; its destruction waits for a running worker, which may still call the
    // presenter and invoker unhooked below.
    job.reset();
    setMessageBoxPresenter(nullptr);
    setMainThreadInvoker(nullptr);
    engineState() = EngineState{};
    templateState() = TemplateState{};
}

MainFormSnapshot BatchTest::textureJob() const {
    MainFormSnapshot controls;
    controls.rbInputTesk = false;
    controls.rbInputTexture = true;
    // `input` and `output` end in '/'; the form fields get them without it.
    controls.editInput = input.substr(0, input.size() - 1);
    controls.editOutput = output.substr(0, output.size() - 1);
    controls.cbOutputMat = true;
    controls.cbOutputPreview = true;
    controls.cbOutputTesk = true;
    return controls;
}

MainFormSnapshot BatchTest::packageJob() const {
    // Differs from a texture job only in the input radio buttons.
    MainFormSnapshot controls = textureJob();
    controls.rbInputTesk = true;
    controls.rbInputTexture = false;
    return controls;
}

MainFormSnapshot BatchTest::definitionsJob() const {
    MainFormSnapshot controls = textureJob();
    // Only definitions are made; the .mat output stays on, and the tests then find each material's
    // .mat and .png in the output folder.
    controls.cbOutputPreview = false;
    controls.cbOutputTesk = false;
    return controls;
}

void BatchTest::pumpUntil(const std::function<bool()>& done) {
    while (!done()) invoker->waitAndProcess(std::chrono::milliseconds(20));
}

bool BatchTest::runJob(const MainFormSnapshot& controls) {
    job->btnTeskCreateClick(controls);
    // No job starts when a start check refused it with a box; nothing is pumped then.
    if (!job->jobRunning()) return false;
    pumpUntil([&] { return !job->jobRunning(); });
    return true;
}

std::vector<std::string> BatchTest::logLines() const { return orv::testing::runLogLines(); }

void BatchTest::texture(const std::string& name, const std::string& colour) {
    makePicture("-size 64x64 xc:" + colour, input + name);
}

} // namespace orv::batch_test
