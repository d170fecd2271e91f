// The batch job end to end: real ImageMagick, real ZIP archives, generated 64x64 pictures.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "batch_fixture.h"
#include "foundation/zip/orv_zip.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/batch/job_messages.h"
#include "generator/engine/batch/template_values.h"
#include "platform/core/files.h"

namespace orv::batch_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The first five entries of every package that has a texture, in teskPackageEntries' order.
const std::vector<std::string> kIdFiles = {"id.txt", "meta.txt", "name.csv", "timestamp.txt", "preview.jpeg"};

std::vector<std::string> with(std::vector<std::string> list, const std::vector<std::string>& more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    // Only regular files are listed, so the "mat" image folder is left out; sorting makes the
    // expectations independent of directory order.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A package holding `files` of `folder` under their names.
void makePackage(const std::string& package, const std::string& folder, const std::vector<std::string>& files) {
    TOrvZip zip;
    zip.SetZipFileName(package);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& file : files) entries.emplace_back(folder + file, file);
    // A failing ASSERT returns only from this helper.
    ASSERT_TRUE(zip.multiAdd(entries));
}

TEST_F(BatchTest, TextureFolderGivesDefinitionsImagesAndPackagesAndListsTheBadName) {
    texture("wood.png");
    texture("wood_normal.png", "#8080FF");
    texture("wood_metallic.png", "#202020");
    texture("wood_roughness.png", "#C0C0C0");
    texture("stone.jpg", "#777777");
    texture("Bad_Name.png");

    ASSERT_TRUE(runJob(textureJob()));

    // The wood maps are copied beside wood.png, while Bad_Name.png produces nothing.
    EXPECT_THAT(filesIn(output), ElementsAre("stone.jpg", "stone.mat", "stone.tesk", "wood.mat", "wood.png",
                                             "wood.tesk", "wood_metallic.png", "wood_normal.png",
                                             "wood_roughness.png"));
    for (const char* image : {"mat/wood_.jpg", "mat/wood.jpg", "mat/m/wood.jpg", "mat/s/wood.jpg", "mat/stone_.jpg",
                              "mat/s/stone.jpg"})
        EXPECT_TRUE(exists(output + image)) << image;
    // The archive order is the identification files, the texture, the definition, then the normal,
    // metallic and roughness maps.
    EXPECT_THAT(zipEntries(output + "wood.tesk"),
                ::testing::ElementsAreArray(with(kIdFiles, {"wood.png", "wood.mat", "wood_normal.png",
                                                            "wood_metallic.png", "wood_roughness.png"})));
    EXPECT_THAT(zipEntries(output + "stone.tesk"), ::testing::ElementsAreArray(with(kIdFiles, {"stone.jpg", "stone.mat"})));
    const std::string woodMat = orv::testing::readFile(output + "wood.mat");
    EXPECT_THAT(woodMat, HasSubstr("bumps png wood_normal"));
    EXPECT_THAT(woodMat, HasSubstr("metallic image png wood_metallic"));
    EXPECT_THAT(woodMat, HasSubstr("roughness image png wood_roughness"));
    // name.csv holds "any;" and the material's base name, ending in CR LF.
    EXPECT_EQ(zipEntryText(output + "wood.tesk", "name.csv"), "any;wood\r\n");
    // The working folder is emptied once the job has ended.
    EXPECT_THAT(filesIn(engineState().tempFolder), IsEmpty());
    EXPECT_TRUE(exists(input + "ORV-TeskGenerator_PreviewImages.txt"));

    // The skipped file is named in the one box; the preview file was written, so no second box.
    EXPECT_THAT(presenter->texts, ElementsAre(skippedFilesMessage({"Bad_Name"})));
    EXPECT_THAT(presenter->texts[0], HasSubstr("\nBad_Name\r\n"));

    const std::vector<std::string> log = logLines();
    // Gives the index of the first line equal to `line`, or log.size() when there is none.
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    EXPECT_EQ(log.front(), "=== Start creating materials ===");
    EXPECT_LT(at("Settings:"), at("--------------------------------"));
    EXPECT_LT(at("--------------------------------"), at(">>> Processing file Bad_Name.png (res 64x64 pixels)"));
    EXPECT_EQ(log[at(">>> Processing file Bad_Name.png (res 64x64 pixels)") + 1],
              ">>> Contains characters not allowed in file names. File will not be processed.");
    EXPECT_LT(at(">>> Processing file stone.jpg (res 64x64 pixels)"), at(">>> Processing file wood.png (res 64x64 pixels)"));
    EXPECT_LT(at(">>> Processing file wood.png (res 64x64 pixels)"), at("+ Create Lumo.tablo material " + output + "wood.tesk"));
    EXPECT_LT(at("+ Create Lumo.tablo material " + output + "wood.tesk"), at("=== End creating materials ==="));
    // The log ends with an empty line after the end marker.
    EXPECT_EQ(log.back(), "");
    EXPECT_THAT(log, Not(Contains(HasSubstr("ERROR"))));

    // The window saw every update on its own thread, in the job's order.
    EXPECT_FALSE(view->offMainThread);
    const std::vector<std::string>& calls = view->calls;
    ASSERT_GE(calls.size(), 6u);
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 5),
                ElementsAre("caption:Stop", "panel:0", "gaugeMax:3", "gauge:0", "gaugeVisible:1"));
    EXPECT_THAT(calls, Contains("label:Processing file wood.png (res 64x64 pixels)"));
    // At the end the panel is enabled again and the controls are reset. The skipped-files box
    // comes before "Done" and "ended".
    EXPECT_THAT(std::vector<std::string>(calls.end() - 8, calls.end()),
                ElementsAre("panel:1", "label:", "gauge:0", "gaugeVisible:0", "caption:Create materials",
                            "box:" + skippedFilesMessage({"Bad_Name"}), "label:Done", "ended"));
}

TEST_F(BatchTest, NameCheckSwitchLetsEveryNameThrough) {
    texture("Tex_01.png");
    // With the name check off, Tex_01.png is processed; no skipped-files box appears.
    templateState().noFileNameCheck = true;

    ASSERT_TRUE(runJob(definitionsJob()));

    EXPECT_TRUE(exists(output + "Tex_01.mat"));
    EXPECT_THAT(presenter->texts, IsEmpty());
}

TEST_F(BatchTest, PackageInputIgnoresTextures) {
    texture("aa.png");

    // The input folder holds only a texture, so a package job finds no files and never starts.
    job->btnTeskCreateClick(packageJob());

    EXPECT_THAT(presenter->texts, ElementsAre(txtNoFiles));
    EXPECT_FALSE(job->jobRunning());
}

// The first run's outputs, used as input, must produce the same definitions and package contents
// again.
TEST_F(BatchTest, PackagesAndDefinitionsComeBackAsTheyWereWritten) {
    texture("wood.png");
    texture("wood_normal.png", "#8080FF");
    texture("stone.png", "#777777");
    ASSERT_TRUE(runJob(textureJob()));

    // Second run: the wood package and the stone definition with its texture as input.
    const std::string secondInput = dir / "second/";
    const std::string secondOutput = dir / "second out/";
    std::filesystem::create_directories(secondInput);
    for (const char* name : {"wood.tesk", "stone.mat", "stone.png"})
        std::filesystem::copy_file(output + name, secondInput + name);
    MainFormSnapshot controls = packageJob();
    controls.editInput = secondInput;
    // The default answer IDYES to the creation question makes the missing folder. This field is
    // given with its trailing '/', unlike the fixture's jobs.
    controls.editOutput = secondOutput; // missing: the box asks, Yes creates it
    ASSERT_TRUE(runJob(controls));

    EXPECT_THAT(presenter->texts, ElementsAre(HasSubstr("Do you want to create it?")));
    EXPECT_EQ(orv::testing::readFile(secondOutput + "wood.mat"), orv::testing::readFile(output + "wood.mat"));
    EXPECT_EQ(orv::testing::readFile(secondOutput + "stone.mat"), orv::testing::readFile(output + "stone.mat"));
    EXPECT_TRUE(exists(secondOutput + "wood_normal.png"));
    EXPECT_THAT(zipEntries(secondOutput + "wood.tesk"),
                ::testing::ElementsAreArray(with(kIdFiles, {"wood.png", "wood.mat", "wood_normal.png"})));
    EXPECT_THAT(zipEntries(secondOutput + "stone.tesk"),
                ::testing::ElementsAreArray(with(kIdFiles, {"stone.png", "stone.mat"})));
    // The identification files are written anew for each package, so id.txt differs from the first
    // run's.
    EXPECT_NE(zipEntryText(secondOutput + "wood.tesk", "id.txt"), zipEntryText(output + "wood.tesk", "id.txt"));
}

// Jobs with the template oak.mat (text `definition`) and a normal map picture `map` beside it.
class TemplateJob : public BatchTest {
protected:
    MainFormSnapshot templateJob(const std::string& definition, const std::string& map) {
        templates = dir / "templates/";
        std::filesystem::create_directories(templates);
        orv::testing::writeFile(templates + "oak.mat", definition);
        makePicture("-size 64x64 xc:#8080FF", templates + map);
        // The template is first checked to be accepted on its own, before the job uses it.
        EXPECT_TRUE(selectTemplate(templates + "oak.mat").useTemplate);
        MainFormSnapshot controls = textureJob();
        controls.cbTemplate = true;
        controls.editTemplate = templates + "oak.mat";
        controls.material.useTemplateNormalMap = true;
        return controls;
    }
    std::string templates;
};

TEST_F(TemplateJob, TemplateValuesAndMapsGoIntoEveryMaterial) {
    const MainFormSnapshot controls =
        templateJob("shi 42\r\nspe 0.5 0.5 0.5\r\nbumps png oak_normal\r\n", "oak_normal.png");
    texture("aa.png");
    texture("bb.png", "#336699");
    ASSERT_TRUE(runJob(controls));

    // Both materials get the template's values, and each package carries the template's normal
    // map, which is copied once into the output folder.
    for (const std::string base : {"aa", "bb"}) {
        const std::string mat = orv::testing::readFile(output + base + ".mat");
        EXPECT_THAT(mat, HasSubstr("shi 42"));
        EXPECT_THAT(mat, HasSubstr("spe 0.5 0.5 0.5"));
        EXPECT_THAT(mat, HasSubstr("bumps png oak_normal"));
        EXPECT_TRUE(exists(output + "oak_normal.png"));
        EXPECT_THAT(zipEntries(output + base + ".tesk"), Contains("oak_normal.png"));
    }
    EXPECT_THAT(logLines(), Contains("- Use template file " + templates + "oak.mat"));
}

// Lines of a definition file, CR LF taken off.
std::vector<std::string> fileLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream text(orv::testing::readFile(path));
    for (std::string line; std::getline(text, line);) {
        // Only a trailing CR is removed, so the blank check below sees each line's own content.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST_F(TemplateJob, MatTemplateWithGenericMapNameAndBareMappingLines) {
    // A template as users write them: the normal map under the generic name beside it, and
    // a projection and a box-mapping key without values.
    const MainFormSnapshot controls = templateJob("shi 42\r\nbumps png bump\r\nprjz\r\nauto\r\n", "bump.png");
    texture("aa.png");
    ASSERT_TRUE(runJob(controls));

    const std::vector<std::string> lines = fileLines(output + "aa.mat");
    // The map named generically "bump" in the template comes out under the template's name as
    // "oak_normal". The bare keys "prjz" and "auto" come out with no trailing blank.
    EXPECT_THAT(lines, Contains("bumps png oak_normal"));
    EXPECT_THAT(lines, Contains("prjz"));
    EXPECT_THAT(lines, Contains("auto"));
    for (const std::string& line : lines) EXPECT_FALSE(line.ends_with(" ")) << "'" << line << "'";
    EXPECT_TRUE(exists(output + "oak_normal.png"));
    EXPECT_THAT(zipEntries(output + "aa.tesk"), Contains("oak_normal.png"));
}

TEST_F(TemplateJob, MonochromeJobPacksNoTextureButItsMaps) {
    // Monochrome definitions name no map of their own; the template's normal map still
    // reaches every material.
    MainFormSnapshot controls = templateJob("shi 42\r\nbumps png oak_normal\r\n", "oak_normal.png");
    controls.cbRemoveTexture = true;
    texture("wood.png");
    texture("wood_normal.png", "#8080FF");
    ASSERT_TRUE(runJob(controls));

    const std::string mat = orv::testing::readFile(output + "wood.mat");
    EXPECT_THAT(mat, Not(HasSubstr("tex image")));
    EXPECT_THAT(mat, HasSubstr("bumps png oak_normal"));
    // wood_normal.png is not copied to the output folder, and no texture is either.
    EXPECT_THAT(filesIn(output), ElementsAre("oak_normal.png", "wood.mat", "wood.tesk"));
    EXPECT_THAT(zipEntries(output + "wood.tesk"),
                ElementsAre("id.txt", "meta.txt", "name.csv", "timestamp.txt", "wood.mat", "oak_normal.png"));
    EXPECT_THAT(logLines(), Contains("- Remove texture (monochrome materials)"));
}

TEST_F(BatchTest, ImageMagickThatMakesNoPictureStopsTheStart) {
    texture("aa.png");
    // The test picture's folder lies below a file: no picture can be made there.
    orv::testing::writeFile(dir / "blocker", "x");
    // The working folder lies below a plain file, so the start's test picture can't be made and
    // the job refuses to start.
    engineState().tempFolder = dir / "blocker/tesk_tmp/";

    job->btnTeskCreateClick(definitionsJob());

    EXPECT_THAT(presenter->texts, ElementsAre(txtImageMagickMissing));
    EXPECT_FALSE(job->jobRunning());
    // A refused start writes neither the preview info file nor any output.
    EXPECT_FALSE(exists(input + "ORV-TeskGenerator_PreviewImages.txt"));
    EXPECT_FALSE(exists(output + "aa.mat"));
}

TEST_F(BatchTest, SecondClickStopsAfterTheCurrentFile) {
    for (const char* name : {"aa.png", "bb.png", "cc.png"}) texture(name);
    const MainFormSnapshot controls = definitionsJob();

    job->btnTeskCreateClick(controls);
    ASSERT_TRUE(job->jobRunning());
    // While the job runs, the same button asks for a stop.
    job->btnTeskCreateClick(controls); // a stop, never a second job
    EXPECT_TRUE(job->stopRequested());
    pumpUntil([&] { return !job->jobRunning(); });

    // Only aa is finished: the stop takes effect after the current file.
    EXPECT_THAT(filesIn(output), ElementsAre("aa.mat", "aa.png"));
    EXPECT_EQ(std::count(view->calls.begin(), view->calls.end(), "caption:Stop"), 1);
    EXPECT_EQ(view->calls.back(), "ended");
    // The stop request is cleared at the job's end, so the next click starts a full run.
    EXPECT_FALSE(job->stopRequested());
    EXPECT_THAT(logLines(), Contains("=== End creating materials ==="));

    // The button works again: the next click runs the whole folder.
    ASSERT_TRUE(runJob(controls));
    // The next run processes every file, aa included again.
    EXPECT_THAT(filesIn(output), ElementsAre("aa.mat", "aa.png", "bb.mat", "bb.png", "cc.mat", "cc.png"));
}

TEST_F(BatchTest, StopPendingAtASkippedFileIsSeenByTheNextProcessedFile) {
    for (const char* name : {"Ab.png", "bb.png", "cc.png"}) texture(name);
    const MainFormSnapshot controls = definitionsJob();
    // The stop is asked for as the job starts, before the worker reaches the first file.
    view->onCall = [&](const std::string& call) {
        // "caption:Stop" is the first view call of a job, so the stop is requested before any file
        // is reached.
        if (call == "caption:Stop") job->btnTeskCreateClick(controls);
    };

    ASSERT_TRUE(runJob(controls));

    // Ab is skipped for its name without seeing the stop; bb is the next processed file and cc is
    // never reached.
    EXPECT_THAT(filesIn(output), ElementsAre("bb.mat", "bb.png"));
    EXPECT_THAT(presenter->texts, ElementsAre(skippedFilesMessage({"Ab"})));
}

TEST_F(BatchTest, ClosingTheWindowStopsTheJobAndWaitsForIt) {
    for (const char* name : {"aa.png", "bb.png", "cc.png"}) texture(name);
    const MainFormSnapshot controls = definitionsJob();
    job->btnTeskCreateClick(controls);
    ASSERT_TRUE(job->jobRunning());
    // Destroying the job stops it and waits for the worker; the queued updates are left
    // unprocessed.
    job.reset(); // returns once the current file is done

    invoker->processPending(); // updates queued for a job that is gone are harmless
    EXPECT_THAT(filesIn(output), ElementsAre("aa.mat", "aa.png"));
    // "ended" never arrives, because the job was gone before its end was shown.
    EXPECT_THAT(view->calls, Not(Contains("ended")));
    EXPECT_THAT(logLines(), Contains("=== End creating materials ==="));
}

TEST_F(BatchTest, DamagedPackageIsLoggedAndTheBatchGoesOn) {
    orv::testing::writeFile(input + "aa.tesk", "this is not a zip archive");
    const std::string parts = dir / "parts/";
    std::filesystem::create_directories(parts);
    orv::testing::writeFile(parts + "bb.mat", "dif 0.5 0.5 0.5\r\ntex image png bb\r\n");
    makePicture("-size 64x64 xc:#446688", parts + "bb.png");
    makePackage(input + "bb.tesk", parts, {"bb.mat", "bb.png"});

    ASSERT_TRUE(runJob(packageJob()));

    const std::vector<std::string> log = logLines();
    const auto damaged = std::find(log.begin(), log.end(), ">>> Processing file aa.tesk");
    ASSERT_NE(damaged, log.end());
    // The ERROR line appears after aa.tesk's processing line, and the batch still reaches its end.
    EXPECT_THAT(std::vector<std::string>(damaged, log.end()), Contains(HasSubstr("  ERROR: ")));
    EXPECT_THAT(log, Contains("=== End creating materials ==="));
    EXPECT_TRUE(exists(output + "bb.mat"));
    EXPECT_THAT(zipEntries(output + "bb.tesk"), Contains("bb.png"));
    EXPECT_EQ(view->calls.back(), "ended");
    EXPECT_THAT(filesIn(engineState().tempFolder), IsEmpty());
}

TEST_F(BatchTest, PackageFoldersLeaveNothingInTheWorkingFolder) {
    const std::string parts = dir / "parts/";
    orv::testing::writeFile(parts + "cc.mat", "dif 0.5 0.5 0.5\r\ntex image png cc\r\n");
    makePicture("-size 64x64 xc:#446688", parts + "cc.png");
    orv::testing::writeFile(parts + "extra/deeper/notes.txt", std::string(4096, 'n'));
    // One entry lies two folders deep; unpacking it must still leave the working folder empty
    // afterwards.
    makePackage(input + "cc.tesk", parts, {"cc.mat", "cc.png", "extra/deeper/notes.txt"});

    ASSERT_TRUE(runJob(packageJob()));

    EXPECT_TRUE(exists(output + "cc.tesk"));
    EXPECT_TRUE(std::filesystem::is_empty(engineState().tempFolder));
}

struct StartCase {
    const char* name;
    bool createInput;   // the input folder exists
    bool createOutput;  // the output folder exists
    bool blockOutput;   // the output folder lies below a file, so it can't be made
    // The answer every message box returns.
    std::int32_t answer;
    bool withTexture;
    // Sets all three output check boxes at once.
    bool anyOutput;
    // Ticks the template box without naming a template.
    bool useTemplate;
};

// Lets gtest print a case by its name.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartChecks : public BatchTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartChecks, ShowTheirMessagesInOrderAndStartNothing) {
    const StartCase& c = GetParam();
    presenter->answer = c.answer;
    // Folders end in '/' here; the controls get them without it.
    const std::string in = c.createInput ? input : std::string(dir / "no input/");
    std::string out = c.createOutput ? output : std::string(dir / "new/out/");
    if (c.blockOutput) {
        orv::testing::writeFile(dir / "file", "x");
        out = dir / "file/out/";
    }
    if (c.withTexture) texture("aa.png");
    MainFormSnapshot controls = textureJob();
    controls.editInput = in.substr(0, in.size() - 1);
    controls.editOutput = out.substr(0, out.size() - 1);
    controls.cbOutputMat = controls.cbOutputPreview = controls.cbOutputTesk = c.anyOutput;
    controls.cbTemplate = c.useTemplate;

    job->btnTeskCreateClick(controls);

    const std::string missingOut = formatText(txtFolderMissing, {out});
    // The creation question is the missing-folder text, "\n\r", then the question.
    const std::string question = missingOut + "\n\r" + txtCreateFolderQuestion;
    std::vector<std::string> expected;
    const std::string name = c.name;
    if (name == "inputMissing") expected = {formatText(txtFolderMissing, {in})};
    if (name == "outputRefused") expected = {question};
    if (name == "outputCreatedNoFiles") expected = {question, txtNoFiles};
    // After a Yes, the folder below a file can't be made, so the missing-folder text follows the
    // question.
    if (name == "outputCantBeMade") expected = {question, missingOut};
    if (name == "templateMissing") expected = {txtSelectTemplatePlease};
    if (name == "noFiles") expected = {txtNoFiles};
    if (name == "noOutputKind") expected = {txtSelectOutputType};
    EXPECT_EQ(presenter->texts, expected);
    EXPECT_FALSE(job->jobRunning());
    // Every recorded call is a box: nothing of a job reached the window.
    EXPECT_THAT(view->calls, ::testing::Each(::testing::StartsWith("box:")));
    // Only a Yes with a folder that can be made creates dir/new/out.
    EXPECT_EQ(exists(dir / "new/out"), name == "outputCreatedNoFiles");
    EXPECT_FALSE(exists(in + "ORV-TeskGenerator_PreviewImages.txt"));
}

// Each case's name is also its test name.
INSTANTIATE_TEST_SUITE_P(
    Batch, StartChecks,
    ::testing::Values(StartCase{"inputMissing", false, true, false, IDYES, false, true, false},
                      StartCase{"outputRefused", true, false, false, IDNO, true, true, false},
                      StartCase{"outputCreatedNoFiles", true, false, false, IDYES, false, true, false},
                      StartCase{"outputCantBeMade", true, false, true, IDYES, true, true, false},
                      StartCase{"templateMissing", true, true, false, IDYES, true, true, true},
                      StartCase{"noFiles", true, true, false, IDYES, false, true, false},
                      StartCase{"noOutputKind", true, true, false, IDYES, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BatchTest, ReadOnlyInputFolderStillRunsAndSaysThePreviewFileWasNotWritten) {
    texture("aa.png");
    // A read-only input folder can't take the preview info file, but the job still runs and writes
    // its outputs.
    ASSERT_TRUE(platform::setReadOnly(input, true));
    ASSERT_TRUE(runJob(definitionsJob()));
    platform::setReadOnly(input, false);

    EXPECT_FALSE(job->previewInfoWritten());
    EXPECT_THAT(presenter->texts, ElementsAre(txtPreviewInfoNotWritten));
    EXPECT_TRUE(exists(output + "aa.mat"));
    // The box follows "Done".
    EXPECT_THAT(std::vector<std::string>(view->calls.end() - 3, view->calls.end()),
                ElementsAre("label:Done", "box:" + txtPreviewInfoNotWritten, "ended"));
}

} // namespace
} // namespace orv::batch_test
