// The dialog behind the main window's material-image button: the list prepared by the
// initial preview, OK's values in the window's summary, the working folder emptied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "crop_fixture.h"
#include "foundation/tests/gui/qt_test_app.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/ui/main_window.h"
#include "generator/ui/program_start.h"
#include "generator/tests/run_log_lines.h"
#include "generator/tests/window_start.h"
#include "generator/ui/thumbnail_dialog.h"
#include "testing/temp_dir.h"

namespace orv {
namespace {

// Builds a real main window, injects the dialog with setMaterialImageDialog and drives both
// through their buttons.
TEST(ThumbnailInMainWindow, ButtonShowsTheDialogAndOkReachesTheWindow) {
    orv::testing::TeskgenStart start;
    const orv::testing::TempDir& dir = start.dir;
    TAppRegistry& registry = start.registry;
    TAppRegistrySettingsStore& store = start.store;
    // Set before TfrmMain is constructed, so the window starts with this stored value.
    registry.setSettingKey("InputTesk", "Activated", "0");
    const std::string input = dir / "in/";
    std::filesystem::create_directories(input);
    for (const char* name : {"b.png", "a.png"}) crop_test::makePicture("64x64", "#996633", input + name);

    TfrmMainSetup setup;
    setup.store = &store;
    // pickFolder always answers with the input folder, so btnInput picks it without opening a
    // folder chooser.
    setup.pickFolder = [&](QWidget*, const std::string&) { return std::optional<std::string>(input); };
    TfrmMain window(std::move(setup));
    const auto dialog =
        makeThumbnailDialog({[&window] { return window.rbInputTesk->isChecked(); }, window.imgPreviewSmall1}, &window);
    window.setMaterialImageDialog(dialog);
    window.show();
    window.btnInput->click(); // the initial preview lists the folder in the dialog
    EXPECT_EQ(dialog->entries(), (std::vector<std::string>{"a.png", "b.png"}));

    bool shown = false;
    // btnThmb->click() blocks in the dialog's modal loop, so this zero-delay timer fires inside
    // that loop. It works on the open dialog and records whether it was visible.
    QTimer::singleShot(0, [&] {
        shown = dialog->isVisible();
        dialog->ListBox1->setCurrentRow(1);
        // The frame at left 50 and top 60 becomes the offset 50x60 in the window's label, and its
        // height 80 becomes cropY.
        dialog->imgCrop->setFrame({50, 60, 80, 80});
        dialog->btnOk->click();
        dialog->close(); // never leave the modal loop running
    });
    window.btnThmb->click();

    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const EngineState& engine = engineState();
    EXPECT_EQ(engine.selectedPreviewFile, input + "b.png");
    EXPECT_EQ(engine.materialImages.cropOffsetX, 50);
    EXPECT_EQ(engine.materialImages.cropY, 80);
    EXPECT_EQ(window.lblOffset->text().toStdString(), txtOffset + ": 50x60");
    EXPECT_FALSE(window.imgPreviewSmall1->pixmap().isNull());
    // The window empties the working folder after the dialog.
    EXPECT_FALSE(std::filesystem::exists(engine.tempFolder + "texture.png"));
}

// Stored settings are written in SetUp, and each test may add more before makeWindow, so the
// window reads all of them when it is constructed.
class DialogThroughTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        registry.setSettingKey("InputTesk", "Activated", "0");
        registry.setSettingKey("Paths", "WorkDir", input);
        std::filesystem::create_directories(input);
        for (const char* name : {"b.png", "a.png"}) crop_test::makePicture("64x64", "#996633", input + name);
    }

    TfrmMain& makeWindow() {
        TfrmMainSetup setup;
        setup.store = &store;
        window = std::make_unique<TfrmMain>(std::move(setup));
        window->show();
        return *window;
    }

    // Shows the dialog from the window's button, runs `inside` while it is open, and makes
    // sure the modal loop ends.
    void withDialog(const std::function<void(TfrmThumbnail&)>& inside) {
        // materialImageDialog() returns a base reference. If it is not a TfrmThumbnail, ASSERT_NE
        // returns from withDialog before the button is clicked.
        auto* dialog = dynamic_cast<TfrmThumbnail*>(&window->materialImageDialog());
        ASSERT_NE(dialog, nullptr);
        // Capturing by reference is sound here, because click() does not return until the modal
        // loop ends. reject() ends a loop that `inside` left open.
        QTimer::singleShot(0, [&] {
            inside(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        window->btnThmb->click();
    }

    // Members are initialised in declaration order, so start must come first: input, registry and
    // store are all taken from it.
    orv::testing::TeskgenStart start;
    const std::string input = start.dir / "in/";
    TAppRegistry& registry = start.registry;
    TAppRegistrySettingsStore& store = start.store;
    std::unique_ptr<TfrmMain> window;
};

TEST_F(DialogThroughTheWindow, CancelChangesNoStoredSetting) {
    // Stored: every size, a big size of 1800x900 and a moved crop frame; no preview
    // settings file in the input folder.
    for (const char* key : {"PreviewOLD", "PreviewSM", "PreviewL"}) registry.setSettingKey("Create", key, "1");
    registry.setSettingKey("Preview", "ResolutionX", "1800");
    registry.setSettingKey("Preview", "ResolutionY", "900");
    registry.setSettingKey("Preview", "CropOffsetX", "20");
    TfrmMain& w = makeWindow();
    EXPECT_EQ(w.lblResolution->text().toStdString(), txtResult + ": " + txtOld + ", s, m, l");

    bool bigSizeShown = false;
    withDialog([&](TfrmThumbnail& dialog) {
        bigSizeShown = dialog.cbPreviewL->isChecked() && dialog.editPreviewX->isEnabled();
        dialog.cbPreviewOLD->setChecked(false);
        dialog.cbPreviewL->setChecked(false);
        // Unticking and reticking the big size runs its handler in both directions before Cancel.
        dialog.cbPreviewL->setChecked(true);
        dialog.editPreviewX->setText("1200");
        // Emitting returnPressed runs the edit's handler as a press of Enter would.
        emit dialog.editPreviewX->returnPressed();
        dialog.imgCrop->setFrame({50, 60, 80, 80});
        dialog.btnCancel->click();
    });

    EXPECT_TRUE(bigSizeShown);
    EXPECT_EQ(w.lblResolution->text().toStdString(), txtResult + ": " + txtOld + ", s, m, l");
    // Only CropOffsetX was stored, so the label shows 20 for the left and 0 for the top.
    EXPECT_EQ(w.lblOffset->text().toStdString(), txtOffset + ": 20x0");
    // The registry is checked only after the window closes, so anything written at close would
    // show up in the checks below.
    ASSERT_TRUE(w.close());
    for (const char* key : {"PreviewOLD", "PreviewSM", "PreviewL"})
        EXPECT_EQ(registry.getSettingKey("Create", key), "1") << key;
    EXPECT_EQ(registry.getSettingKey("Preview", "ResolutionX"), "1800");
    EXPECT_EQ(registry.getSettingKey("Preview", "ResolutionY"), "900");
    EXPECT_EQ(registry.getSettingKey("Preview", "CropOffsetX"), "20");
}

// A stored frame whose left and top differ, and whose sides differ (only the big size,
// 2000x1000, so the frame keeps half its width as height): placed and labelled as stored.
TEST_F(DialogThroughTheWindow, StoredFrameIsPlacedAndLabelledLeftByTop) {
    // With only the big size of 2000x1000, the ratio is 1000/2000 = 0.5. The stored 160x80 frame
    // already keeps it, so clipping leaves the frame unchanged.
    for (const auto& [key, value] :
         {std::pair{"PreviewOLD", "0"}, std::pair{"PreviewSM", "0"}, std::pair{"PreviewL", "1"}})
        registry.setSettingKey("Create", key, value);
    for (const auto& [key, value] : {std::pair{"ResolutionX", "2000"}, std::pair{"ResolutionY", "1000"},
                                     std::pair{"CropOffsetX", "40"}, std::pair{"CropOffsetY", "70"},
                                     std::pair{"CropX", "160"}, std::pair{"CropY", "80"}})
        registry.setSettingKey("Preview", key, value);
    makeWindow();
    QRect frame;
    std::string offset, zoom;
    withDialog([&](TfrmThumbnail& dialog) {
        frame = dialog.imgCrop->geometry();
        offset = dialog.lblOffset->text().toStdString();
        zoom = dialog.lblZoom->text().toStdString();
        dialog.btnCancel->click();
    });
    // Geometry and labels both read left by top: 40x70 and not 70x40.
    EXPECT_EQ(frame, QRect(40, 70, 160, 80));
    EXPECT_EQ(offset, "Offset (40x70)");
    EXPECT_EQ(zoom, "Zoom (160x80)");
}

// OLD is unticked and the big size ticked at 1600x1200. The window's label drops the old size, and
// the registry holds the new values after close.
TEST_F(DialogThroughTheWindow, OkStoresTheSizesChosen) {
    TfrmMain& w = makeWindow();
    withDialog([&](TfrmThumbnail& dialog) {
        dialog.cbPreviewOLD->setChecked(false);
        dialog.cbPreviewL->setChecked(true);
        dialog.editPreviewX->setText("1600");
        dialog.editPreviewY->setText("1200");
        dialog.btnOk->click();
    });
    EXPECT_EQ(w.lblResolution->text().toStdString(), txtResult + ": s, m, l");
    ASSERT_TRUE(w.close());
    EXPECT_EQ(registry.getSettingKey("Create", "PreviewOLD"), "0");
    EXPECT_EQ(registry.getSettingKey("Create", "PreviewL"), "1");
    EXPECT_EQ(registry.getSettingKey("Preview", "ResolutionX"), "1600");
    EXPECT_EQ(registry.getSettingKey("Preview", "ResolutionY"), "1200");
}

// The input folder has no preview settings file. The dialog must still show both pictures and
// write no error to the run log.
TEST_F(DialogThroughTheWindow, FirstShowingWithoutPreviewSettingsFileLogsNoError) {
    makeWindow();
    bool pictureShown = false;
    withDialog([&](TfrmThumbnail& dialog) {
        pictureShown = !dialog.imgmain->pixmap().isNull() && !dialog.imgPreview->pixmap().isNull();
        dialog.btnCancel->click();
    });
    EXPECT_TRUE(pictureShown);
    const std::vector<std::string> log = orv::testing::runLogLines();
    // Any line containing "ERROR" anywhere counts, not only lines that begin with it.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.find("ERROR") != std::string::npos; }), 0);
}

} // namespace
} // namespace orv
