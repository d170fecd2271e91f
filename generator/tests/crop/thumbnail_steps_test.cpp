// The dialog's window-free rules: load steps, the list order, the picture shown first, the
// crop frame on the working picture, the size edits, the aspect ratio and the frame colour.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "crop_fixture.h"
#include "foundation/core/dialogs.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/ui/thumbnail_steps.h"

namespace orv::crop_test {
namespace {

// Answers every box with a fixed button and keeps what it was asked.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    explicit RecordingPresenter(std::int32_t answer) : answer_(answer) {}
    std::int32_t showMessageBox(const std::string& text, const std::string& caption, std::int32_t flags,
                                bool) override {
        texts.push_back(text);
        captions.push_back(caption);
        lastFlags = flags;
        return answer_;
    }
    std::vector<std::string> texts, captions;
    std::int32_t lastFlags = 0;

private:
    std::int32_t answer_;
};

struct ListStepCase {
    std::size_t inputs;
    int firstListed;       // FormShow
    int secondStep;        // "load more"
    std::size_t leftAfter; // names not listed after it
};

TEST(ThumbnailSteps, ListStepsOfTextureInput) {
    const ListStepCase cases[] = {{8, 8, 0, 0}, {25, 25, 0, 0}, {26, 10, 10, 6}, {40, 10, 10, 20}, {150, 10, 10, 130}};
    for (const ListStepCase& c : cases) {
        SCOPED_TRACE(c.inputs);
        std::vector<std::string> remaining(c.inputs, "t.png");
        const int first = firstListingCount(kLoadStepSize, remaining.size());
        EXPECT_EQ(first, c.firstListed);
        takeFirstNames(remaining, static_cast<std::size_t>(first));
        const int second = loadStepCount(first, remaining.size(), false);
        EXPECT_EQ(second, c.secondStep);
        takeFirstNames(remaining, static_cast<std::size_t>(second));
        EXPECT_EQ(remaining.size(), c.leftAfter);
        // "Load all" takes whatever is left.
        EXPECT_EQ(loadStepCount(second, remaining.size(), true), static_cast<int>(c.leftAfter));
    }
    // A step once shortened by the end of the list stays short until the next showing.
    EXPECT_EQ(loadStepCount(4, 30, false), 4);
}

TEST(ThumbnailSteps, LoadAllAsksFromHundredAndOnePackages) {
    setLanguage("en");
    auto presenter = std::make_shared<RecordingPresenter>(IDNO);
    setMessageBoxPresenter(presenter);
    setApplicationTitle("ORV-TeskGenerator");

    EXPECT_TRUE(confirmLoadAll(true, 100)); // no question below 101
    EXPECT_TRUE(confirmLoadAll(false, 500)); // texture input never asks
    EXPECT_TRUE(presenter->texts.empty());

    EXPECT_FALSE(confirmLoadAll(true, 140)); // "No" keeps everything as it is
    ASSERT_EQ(presenter->texts.size(), 1u);
    EXPECT_EQ(presenter->texts[0], "There are 140 materials to process. Do you realy want to load all previews?");
    EXPECT_EQ(presenter->captions[0], "ORV-TeskGenerator - Confirmation");
    EXPECT_EQ(presenter->lastFlags & 0xF, MB_YESNO);

    // Any other answer loads, also a box that couldn't be shown.
    for (std::int32_t answer : {IDYES, 0}) {
        setMessageBoxPresenter(std::make_shared<RecordingPresenter>(answer));
        EXPECT_TRUE(confirmLoadAll(true, 101));
    }
    setMessageBoxPresenter(nullptr);
}

TEST(ThumbnailSteps, ListKeepsAlphabeticalOrderAndEachNameOnce) {
    std::vector<std::string> list{"b.png", "d.png"};
    addSortedNames(list, {"C.png", "a.jpg", "b.png", "B.png", "_x.png"});
    // Ignoring case, letters before '_'; an exact duplicate is left out, another case is not.
    EXPECT_EQ(list, (std::vector<std::string>{"a.jpg", "b.png", "B.png", "C.png", "d.png", "_x.png"}));
}

using ThumbnailFiles = CropTest;

TEST_F(ThumbnailFiles, NamesComeMaskByMaskWithoutCompanionMaps) {
    for (const char* name : {"b.png", "a.jpg", "c.png", "wood_normal.png", "wood_Roughness.jpg", "x.txt"})
        orv::testing::writeFile(input + name, "x");
    EXPECT_EQ(namesByMasks(input, {"*.png", "*.jpg"}, true), (std::vector<std::string>{"b.png", "c.png", "a.jpg"}));
    EXPECT_EQ(namesByMasks(input, {"*.png"}, false), (std::vector<std::string>{"b.png", "c.png", "wood_normal.png"}));
}

TEST_F(ThumbnailFiles, PictureShownFirst) {
    const std::string other = folder("other");
    orv::testing::writeFile(input + "b.png", "x");
    orv::testing::writeFile(other + "b.png", "x");
    const std::vector<std::string> entries{"a.png", "b.png"};

    std::string selected = input + "b.png"; // remembered and listed
    ShownPicture shown = pictureToShow(selected, input, entries, input);
    EXPECT_EQ(shown.index, 1);
    EXPECT_EQ(shown.file, input + "b.png");

    selected = other + "b.png"; // another folder: forgotten
    shown = pictureToShow(selected, input, entries, input);
    EXPECT_EQ(selected, "");
    EXPECT_EQ(shown.index, 0);
    EXPECT_EQ(shown.file, input + "a.png");

    selected = input + "gone.png"; // missing: kept, the first entry shown
    shown = pictureToShow(selected, input, entries, input);
    EXPECT_EQ(selected, input + "gone.png");
    EXPECT_EQ(shown.file, input + "a.png");

    EXPECT_EQ(pictureToShow(selected, input, {}, input).index, -1);
}

struct ClipCase {
    CropFrame frame;
    double ratio;
    CropFrame expected;
};

TEST(ThumbnailSteps, CropFrameClip) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ClipCase cases[] = {
        {{0, 0, 100, 100}, 1.0, {0, 0, 100, 100}},
        {{10, 20, 200, 50}, 0.75, {10, 20, 200, 150}},    // height follows the width
        {{0, 450, 100, 100}, 1.0, {0, 450, 62, 62}},      // cut at the bottom, width follows
        {{0, 400, 100, 100}, 2.0, {0, 400, 56, 112}},
        {{450, 0, 100, 100}, 1.0, {450, 0, 62, 62}},      // cut at the right edge too
        {{480, 480, 100, 100}, 0.5, {480, 480, 32, 16}},
        {{-20, -5, 100, 100}, 1.0, {0, 0, 100, 100}},     // moved back onto the picture
        {{600, 0, 100, 100}, 1.0, {502, 0, 10, 10}},
        {{0, 0, 100, 100}, 0.0, {0, 0, 100, 100}},        // no usable ratio counts as 1
        {{0, 0, 100, 100}, nan, {0, 0, 100, 100}},
        {{0, 0, 10, 10}, 0.01, {0, 0, 10, 10}},           // never below 10x10
        {{0, 0, 10, 10}, 0.5, {0, 0, 10, 10}},
        {{0, 500, 30, 30}, 2.0, {0, 500, 10, 12}},
    };
    for (const ClipCase& c : cases) {
        const CropFrame got = clipCropFrame(c.frame, c.ratio);
        SCOPED_TRACE(cropGeometry(c.frame) + " ratio " + std::to_string(c.ratio));
        EXPECT_EQ(cropGeometry(got), cropGeometry(c.expected));
    }
}

TEST(ThumbnailSteps, BigImageEditClamp) {
    struct Case {
        const char* text;
        int value;
        std::optional<std::string> newText;
        bool goOn;
    };
    const Case cases[] = {
        {"500", 1000, "1000", true}, {"abc", 2000, "2000", false}, {"2500", 2000, "2000", true},
        {"1500", 1500, std::nullopt, true}, {"1000", 1000, std::nullopt, true}, {"", 2000, "2000", false},
        {" 1200", 1200, std::nullopt, true}, {"-5", 1000, "1000", true}, {"12a", 2000, "2000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BigImageSide side = clampBigImageSide(c.text);
        EXPECT_EQ(side.value, c.value);
        EXPECT_EQ(side.newText, c.newText);
        EXPECT_EQ(side.goOn, c.goOn);
    }
    // The values equal to the parser's fallbacks are read as numbers, not as failures.
    EXPECT_EQ(editInteger("0"), 0);
    EXPECT_EQ(editInteger("1"), 1);
    EXPECT_EQ(editInteger("$10"), 16);
    EXPECT_EQ(editInteger("1.5"), std::nullopt);

    // OK's fallback when either edit holds no integer.
    EXPECT_EQ(okBigImageSize("1800", "1200").x, 1800);
    EXPECT_EQ(okBigImageSize("1800", "abc").x, 2000);
    EXPECT_EQ(okBigImageSize("1800", "abc").y, 1500);
    EXPECT_EQ(okBigImageSize("", "1200").y, 1500);
}

TEST(ThumbnailSteps, AspectRatio) {
    struct Case {
        bool old, sm;
        int x, y;
        std::optional<double> ratio;
    };
    const Case cases[] = {
        {true, false, 0, 0, 1.0},      {false, true, 2000, 1000, 1.0}, {false, false, 2000, 1500, 0.75},
        {false, false, 1000, 2000, 2.0}, {false, false, 0, 1500, std::nullopt}, {false, false, 2000, 0, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(aspectRatioFor(c.old, c.sm, c.x, c.y), c.ratio);
    EXPECT_EQ(resolutionWrongText("0", "1500"), "Material images resolution is wrong! Please correct it.\n\r\n\r0x1500");
}

TEST(ThumbnailSteps, FrameColourFromMeanBrightness) {
    EXPECT_EQ(frameColorForMean(""), FrameColor::Black);
    EXPECT_EQ(frameColorForMean("0.7"), FrameColor::Black);
    EXPECT_EQ(frameColorForMean("0.5"), FrameColor::White);
    EXPECT_EQ(frameColorForMean("0.1234"), FrameColor::White);
    EXPECT_EQ(frameColorForMean("n/a"), FrameColor::Black); // no number counts as 1
}

} // namespace
} // namespace orv::crop_test
