// The job's texts, the template page's reading, the preview settings file, the probe of
// a folder and the initial preview's file steps.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>

#include "batch_fixture.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/batch/initial_preview.h"
#include "generator/engine/batch/input_files.h"
#include "generator/engine/batch/job_messages.h"
#include "generator/engine/batch/preview_info.h"
#include "generator/engine/batch/settings_dump.h"
#include "generator/engine/batch/template_values.h"
#include "platform/core/files.h"

namespace orv::batch_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// With texture input chosen and all three output boxes set false, the block is only the heading,
// the mode line, both paths, "Creation of" and one unticked line per output kind; no template,
// material-value or preview lines appear.
TEST(JobTexts, SettingsBlockOfAPlainTextureJobHasEightLines) {
    MainFormSnapshot controls;
    controls.rbInputTesk = false;
    controls.rbInputTexture = true;
    controls.editInput = "/in";
    controls.editOutput = "/out";
    controls.cbOutputMat = controls.cbOutputPreview = controls.cbOutputTesk = false;
    EXPECT_THAT(settingsLines(controls, EngineState{}),
                ElementsAre("Settings:", "- Create Lumo.tablo and/or OFML materials from textures ", "- Input path /in",
                            "- Output path /out", "- Creation of", "  [ ] OFML material (mat)",
                            "  [ ] Material images (thumbnails)", "  [ ] Lumo.tablo materials (tesk)"));
}

// Neither rbInputTesk nor cbOutputMat nor cbOutputPreview is set here, yet the expected block
// shows the package mode line and ticks for mat and thumbnails, so those are the snapshot's
// defaults.
TEST(JobTexts, SettingsBlockWithEveryOption) {
    MainFormSnapshot c;
    c.editInput = "/in";
    c.editOutput = "/out";
    c.cbTemplate = true;
    c.editTemplate = "/t/oak.mat";
    c.material.cbSPE = c.material.cbPHONG = c.material.cbTRA = c.material.cbSHI = c.material.cbMapping = true;
    c.material.lblRVal = "0.35";
    c.lblTRAVal = "0.3";
    c.lblSHIVal = "40";
    // The offset is written as typed, comma and all, giving "- Write offset 0,5 1".
    c.material.editOffsetX = "0,5";
    c.material.editOffsetY = "1";
    // With comboMapping at 1 the mapping line uses comboMappingText and comboAuto ("Box mapping =
    // xyz"); the second check below sets 0, and the line switches to comboPrjText instead.
    c.material.comboMapping = 1;
    c.material.comboAuto = "xyz";
    c.comboMappingText = "Box mapping";
    c.comboRAutoText = "scaled";
    c.cbRemoveTexture = true;
    c.cbOutputTesk = true;
    EngineState state;
    MaterialImageSettings& images = state.materialImages;
    // The crop size shows up as "zoom 120x80" on the two thumbnail lines only; the resized preview
    // line names just previewResX by previewResY.
    images.cropX = 120;
    images.cropY = 80;
    images.previewOld = images.previewSM = images.previewL = true;
    images.previewResX = 2000;
    images.previewResY = 1500;
    EXPECT_THAT(settingsLines(c, state),
                ElementsAre("Settings:", "- Create OFML material from Lumo.tablo materials", "- Input path /in",
                            "- Output path /out", "- Use template file /t/oak.mat", "- Write spe 0.35 1.00 1.00",
                            "- Write reflection 1.00", "- Write tra 0.3", "- Write shi 40", "- Write offset 0,5 1",
                            "- Write Box mapping = xyz", "- Write scaled", "- Remove texture (monochrome materials)",
                            "- Creation of", "  [x] OFML material (mat)",
                            "  [x] Material images (thumbnails) - (50x50 px and 50x18 px) - zoom 120x80",
                            "  [x] Material images (thumbnails) - (200x200 px and 200x72 px) - zoom 120x80",
                            "  [x] Material images (thumbnails) - (2000x1500 px)", "  [x] Lumo.tablo materials (tesk)"));
    c.material.comboMapping = 0;
    c.comboMappingText = "Planar mapping";
    c.comboPrjText = "y axis";
    EXPECT_THAT(settingsLines(c, state), ::testing::Contains("- Write mapping Planar mapping = y axis"));
}

// Up to five names each end in "\r\n"; past five, only the first five are listed, joined by "\n",
// followed by the count of the rest (7 names give "... and 2 more.").
TEST(JobTexts, SkippedFilesListFiveNamesAndCountTheRest) {
    setLanguage("en");
    const std::string head = txtBadFileNameChars + "\n\r\n\r" + txtSkippedFiles;
    EXPECT_EQ(skippedFilesMessage({"a", "b", "c", "d", "e"}), head + "\na\r\nb\r\nc\r\nd\r\ne\r\n");
    EXPECT_EQ(skippedFilesMessage({"a", "b", "c", "d", "e", "f", "g"}), head + "\na\nb\nc\nd\ne\n... and 2 more.");
    // The resolution text is added in parentheses only when it is not empty.
    EXPECT_EQ(processingFileLabel("wood.png", "res 64x64 pixels"), "Processing file wood.png (res 64x64 pixels)");
    EXPECT_EQ(processingFileLabel("wood.tesk", ""), "Processing file wood.tesk");
}

// '/' and ':' sit just below and above '0'-'9', '`' and '{' just below and above 'a'-'z', so these
// cases pin the exact range ends; the empty name counts as valid.
TEST(JobTexts, FileNameCheckAcceptsOnlyLowerCaseDigitsMinusAndUnderscore) {
    // The ends of each allowed range, and the characters just outside them.
    for (const char* good : {"tex-01_a", "", "0", "9", "a", "z"}) EXPECT_FALSE(containsInvalidChars(good)) << good;
    for (const char* bad : {"Tex_01", "a b", "a.b", "\xC3\xA4", "a+", "/", ":", "`", "{"})
        EXPECT_TRUE(containsInvalidChars(bad)) << bad;
    // The map suffix is matched regardless of case, and "_normalized" is not taken for a map
    // suffix.
    EXPECT_TRUE(isCompanionMap("Wood_Roughness.JPG"));
    EXPECT_FALSE(isCompanionMap("wood_normalized.png"));
}

class TemplatePage : public BatchTest {
protected:
    // Returns the full path under dir/templates, so the selections below pass absolute paths; a
    // bare name is refused later in this file.
    std::string templateFile(const std::string& name, const std::string& text) {
        const std::string path = dir / ("templates/" + name);
        orv::testing::writeFile(path, text);
        return path;
    }
};

// Of several prj lines the last is kept whole ("prjz 0 0 1"), of auto and rauto the later one
// wins, and a single scale value sets X while Y stays 1.
TEST_F(TemplatePage, SelectionReadsLastProjectionAndAxisAndOneScaleValue) {
    const std::string file = templateFile("oak.mat",
                                          "type wood\r\nscale 2\r\nprjy 1 0 0\r\nprjz 0 0 1\r\nauto xyz\r\nrauto yzx\r\n"
                                          "bumps png oak_normal\r\nshi 30\r\n");
    const TemplatePageState page = selectTemplate(file);
    const TemplateState& state = templateState();
    EXPECT_TRUE(page.useTemplate);
    EXPECT_TRUE(page.text.shown);
    EXPECT_TRUE(page.normalMapEnabled);
    EXPECT_EQ(page.templateFile, file);
    EXPECT_EQ(state.tplValues.type, "wood");
    EXPECT_EQ(state.tplValues.shi, "30");
    EXPECT_EQ(state.tplValues.projection, "prjz 0 0 1");
    EXPECT_EQ(state.tplValues.axis, "rauto yzx");
    EXPECT_EQ(state.tplValues.bumps, "png oak_normal");
    EXPECT_EQ(state.templateScaleX, "2");
    EXPECT_EQ(state.templateScaleY, "1");

    // After a restart the window-show reading gives the bare projection key.
    templateState().tplValues = TemplateValues{};
    // Reading again from the stored template path, as on window show, keeps only the projection
    // key and leaves bumps empty.
    ASSERT_TRUE(loadTemplateValues().useTemplate);
    EXPECT_EQ(state.tplValues.projection, "prjz");
    EXPECT_EQ(state.tplValues.bumps, "");

    // Runs of spaces still split the values, a third value is ignored (3 and 4), and an empty
    // scale resets both to 1.
    setTemplateScale("3  4 5");
    EXPECT_EQ(state.templateScaleX + "/" + state.templateScaleY, "3/4");
    setTemplateScale("");
    EXPECT_EQ(state.templateScaleX + "/" + state.templateScaleY, "1/1");
}

TEST_F(TemplatePage, UnusableTemplatesTurnTheTemplateOffWithAReason) {
    // Capital extension: taken as a definition, and refused as not being text.
    const std::string capital = templateFile("oak.TESK", std::string("PK\x03\x04\x00\x00\xff\xfe", 8));
    // The refused selection also clears the page's template file, so no stale path is shown.
    TemplatePageState page = selectTemplate(capital);
    EXPECT_FALSE(page.useTemplate);
    EXPECT_EQ(page.templateFile, "");
    EXPECT_THAT(page.text.text, HasSubstr("not a valid"));

    // A damaged package: a message, not a crash.
    page = selectTemplate(templateFile("broken.tesk", "no zip at all"));
    EXPECT_FALSE(page.useTemplate);
    EXPECT_FALSE(page.text.text.empty());
    EXPECT_EQ(templateState().templateFile, "");

    // A stored path to a damaged package is cleared by the window-show reading too, so the broken
    // template is not kept for the next run.
    templateState().templateFile = dir / "templates/broken.tesk";
    page = loadTemplateValues();
    EXPECT_FALSE(page.useTemplate);
    EXPECT_EQ(templateState().templateFile, "");

    // A missing file turns the template off in the page and in the shared template state alike.
    page = selectTemplate(dir / "templates/missing.mat");
    EXPECT_FALSE(page.useTemplate);
    EXPECT_FALSE(templateState().useTemplate);

    // A bare name, though the current folder holds it: the job would look for its maps in
    // no folder at all.
    templateFile("oak.mat", "type wood\r\n");
    // The working folder is restored right after the call, before any check, so later tests run in
    // the folder they expect.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir / "templates");
    page = selectTemplate("oak.mat");
    std::filesystem::current_path(before);
    EXPECT_FALSE(page.useTemplate);
    EXPECT_EQ(page.text.text, "Template file does not exist!");
}

TEST_F(BatchTest, PreviewSettingsFileIsWrittenAndReadBack) {
    EngineState& state = engineState();
    state.inputFolder = input;
    MaterialImageSettings& images = state.materialImages;
    const std::string file = input + "ORV-TeskGenerator_PreviewImages.txt";
    // An existing section of the user's is kept; the [preview] section is appended after it.
    orv::testing::writeFile(file, "[mine]\r\nkeep=1\r\n");
    images.previewOld = true;
    images.previewSM = false;
    images.previewL = true;
    images.previewResX = 1024;
    images.previewResY = 1200;
    images.cropX = 150;
    images.cropY = 90;
    images.cropOffsetX = 12;
    images.cropOffsetY = 34;
    ASSERT_TRUE(writePreviewInfo());
    // Keys are written in a fixed order, each line ending in "\r\n".
    EXPECT_EQ(orv::testing::readFile(file),
              "[mine]\r\nkeep=1\r\n[preview]\r\nold=1\r\nsm=0\r\nl=1\r\nresizex=1024\r\nresizey=1200\r\ncropx=150\r\n"
              "cropy=90\r\ncropoffsetx=12\r\ncropoffsety=34\r\n");

    // Zeroing the fields first proves the values seen afterwards come from the file.
    images.previewResX = images.previewResY = images.cropX = images.cropY = images.cropOffsetX = images.cropOffsetY = 0;
    const auto options = readPreviewInfo();
    ASSERT_TRUE(options.has_value());
    EXPECT_TRUE(options->old);
    EXPECT_FALSE(options->sm);
    EXPECT_TRUE(options->l);
    EXPECT_EQ(images.previewResX, 1024);
    EXPECT_EQ(images.cropOffsetY, 34);

    // A value that is not a number ends the reading there.
    orv::testing::writeFile(file, "[preview]\r\nold=1\r\nresizex=abc\r\nresizey=5\r\n");
    // resizex=abc stops the reading, so resizey=5 is never applied and the 7 set here survives;
    // old was read before the stop, and sm, absent, reads false.
    images.previewResY = 7;
    const auto partial = readPreviewInfo();
    ASSERT_TRUE(partial.has_value());
    EXPECT_TRUE(partial->old);
    EXPECT_FALSE(partial->sm);
    EXPECT_EQ(images.previewResY, 7);

    // A file that can't be written is reported, not taken for written.
    ASSERT_TRUE(platform::setReadOnly(file, true));
    // With the file read-only, writing reports failure instead of success.
    EXPECT_FALSE(writePreviewInfo());
    platform::setReadOnly(file, false);

    std::filesystem::remove(file);
    // Without the file there are no options at all, not default ones.
    EXPECT_FALSE(readPreviewInfo().has_value());
}

// From the cases: resize x takes 1000 to 2000 (default 2000), resize y up to 2000 (default 1500),
// crop 1 to 512 (default 100), offsets 0 to 502 (default 0).
TEST_F(BatchTest, PreviewSizesOutOfRangeTakeTheDefaultWithALogLine) {
    EngineState& state = engineState();
    state.inputFolder = input;
    MaterialImageSettings& images = state.materialImages;
    using S = MaterialImageSettings;
    struct Case {
        const char* key;
        const char* value;
        int S::*target;
        int expected;
    };
    const Case cases[] = {
        {"resizex", "2147483647", &S::previewResX, 2000}, {"resizex", "999", &S::previewResX, 2000},
        {"resizex", "1000", &S::previewResX, 1000}, {"resizey", "2001", &S::previewResY, 1500},
        {"resizey", "2000", &S::previewResY, 2000}, {"cropx", "0", &S::cropX, 100},
        {"cropy", "513", &S::cropY, 100}, {"cropy", "512", &S::cropY, 512},
        {"cropoffsetx", "-1", &S::cropOffsetX, 0}, {"cropoffsety", "503", &S::cropOffsetY, 0},
        {"cropoffsety", "502", &S::cropOffsetY, 502},
    };
    for (const Case& c : cases) {
        // Every key gets an in-range value except the one under test, so only that key can produce
        // a log line.
        std::string text = "[preview]\r\nold=1\r\n";
        for (const auto& [key, inRange] : {std::pair{"resizex", "1111"}, {"resizey", "1111"}, {"cropx", "11"},
                                           {"cropy", "11"}, {"cropoffsetx", "11"}, {"cropoffsety", "11"}})
            text += std::string(key) + "=" + (key == std::string(c.key) ? c.value : inRange) + "\r\n";
        orv::testing::writeFile(input + "ORV-TeskGenerator_PreviewImages.txt", text);
        // Presetting -5 shows whether the key was assigned at all; cropOffsetY, the last key, is
        // preset too to prove the reading went on.
        images.*c.target = -5;
        images.cropOffsetY = -5;
        ASSERT_TRUE(readPreviewInfo().has_value());
        EXPECT_EQ(images.*c.target, c.expected) << c.key << "=" << c.value;
        // When cropOffsetY is itself the key under test it holds the case's value, not 11.
        if (c.target != &S::cropOffsetY) {
            EXPECT_EQ(images.cropOffsetY, 11) << "the reading goes on after " << c.key;
        }
    }
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("- Preview settings file: resizex=2147483647 is out of range (1000 to 2000), 2000 is used"));
    // Seven of the eleven cases are out of range: 2147483647, 999, 2001, 0, 513, -1 and 503, one
    // log line each.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.find("out of range") != std::string::npos; }), 7);
}

TEST_F(BatchTest, FolderProbeNeverTouchesTheUsersFiles) {
    // The file has the probe's own name; the probe must neither overwrite nor delete it, and must
    // leave nothing else behind.
    const std::string userFile = input + "__testfolder_";
    orv::testing::writeFile(userFile, "mine");
    EXPECT_FALSE(isFolderReadOnly(input));
    EXPECT_EQ(orv::testing::readFile(userFile), "mine");
    EXPECT_THAT(platform::listFolder(input, platform::EntryKinds::All), ElementsAre("__testfolder_"));

    // A read-only input folder is reported as read-only, and the settings file can't be written
    // there.
    ASSERT_TRUE(platform::setReadOnly(input, true));
    EXPECT_TRUE(isFolderReadOnly(input));
    engineState().inputFolder = input;
    EXPECT_FALSE(writePreviewInfo());
    platform::setReadOnly(input, false);
    EXPECT_THAT(platform::listFolder(input, platform::EntryKinds::All), ElementsAre("__testfolder_"));
    // A folder that does not exist also counts as read-only.
    EXPECT_TRUE(isFolderReadOnly(dir / "missing/"));
}

TEST(InitialPreview, CropFrameIsFittedToTheWorkingPicture) {
    struct Case {
        CropFrame stored;
        double ratio;
        CropFrame expected;
    };
    const Case cases[] = {
        {{10, 20, 100, 5}, 1.0, {10, 20, 100, 100}},     // height follows the width
        {{0, 0, 200, 200}, 0.36, {0, 0, 200, 72}},       // strip proportions
        {{0, 450, 100, 100}, 1.0, {0, 450, 62, 62}},     // reaches below: cut at the bottom
        {{0, 400, 300, 0}, 0.5, {0, 400, 224, 112}},     // ... the width follows the ratio
        {{0, 0, 100, 100}, 0.0, {0, 0, 100, 100}},       // no ratio counts as 1
    };
    for (const Case& c : cases) {
        const CropFrame got = fitInitialPreviewCrop(c.stored, c.ratio);
        EXPECT_EQ(std::vector<int>({got.left, got.top, got.width, got.height}),
                  std::vector<int>({c.expected.left, c.expected.top, c.expected.width, c.expected.height}));
    }
}

TEST_F(BatchTest, InitialPreviewListsTexturesAndCutsTheThumbnail) {
    // The normal map is left out of the list, the capitalised name is listed, and the result is
    // sorted, "Aa.jpg" before "wood.png".
    texture("wood.png");
    texture("wood_normal.png");
    texture("Aa.jpg");
    EngineState& state = engineState();
    state.inputFolder = input;
    const InitialPreviewFiles files = initialPreviewFiles(false);
    EXPECT_EQ(files.folder, input);
    EXPECT_THAT(files.files, ElementsAre("Aa.jpg", "wood.png"));

    const std::string tex = state.tempFolder + "texture.png";
    makePicture("-size 512x512 xc:#336699", tex);
    const std::string prev = state.tempFolder + "preview.png";
    // A 100 by 100 frame at the origin fits inside the 512 by 512 picture unchanged, and the cut
    // is written to the working folder.
    ASSERT_TRUE(cropInitialPreview(tex, fitInitialPreviewCrop({0, 0, 100, 100}, 1.0), prev));
    EXPECT_TRUE(exists(prev));
    // Clearing the preview folders removes the written thumbnail.
    clearInitialPreviewFolders();
    EXPECT_FALSE(exists(prev));

    // Package input without packages: nothing to show, and nothing emptied.
    orv::testing::writeFile(state.tempFolder + "keep.txt", "x");
    // Package input with no packages lists nothing and leaves the working folder's files in place.
    EXPECT_THAT(initialPreviewFiles(true).files, IsEmpty());
    EXPECT_TRUE(exists(state.tempFolder + "keep.txt"));
    // Texture input without textures empties the working folder.
    std::filesystem::remove_all(input);
    std::filesystem::create_directories(input);
    EXPECT_THAT(initialPreviewFiles(false).files, IsEmpty());
    EXPECT_FALSE(exists(state.tempFolder + "keep.txt"));
}

} // namespace
} // namespace orv::batch_test
