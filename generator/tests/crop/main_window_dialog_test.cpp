// The dialog behind the main window's material-image button: the list prepared by the
// initial preview, OK's values in the window's summary, the working folder emptied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>

#include "crop_fixture.h"
#include "foundation/tests/gui/qt_test_app.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/ui/main_window.h"
#include "generator/ui/program_start.h"
#include "generator/ui/thumbnail_dialog.h"
#include "testing/temp_dir.h"

namespace orv {
namespace {

TEST(ThumbnailInMainWindow, ButtonShowsTheDialogAndOkReachesTheWindow) {
    orv::testing::qtTestApp();
    engineState() = EngineState{};
    templateState() = TemplateState{};
    orv::testing::TempDir dir;
    TAppRegistry registry;
    TAppRegistrySettingsStore store{registry};
    initSettingsObject(registry);
    initMainUnit(dir / "bin/teskgen");
    registry.setSettingKey("InputTesk", "Activated", "0");
    const std::string input = dir / "in/";
    std::filesystem::create_directories(input);
    for (const char* name : {"b.png", "a.png"}) crop_test::makePicture("64x64", "#996633", input + name);

    TfrmMainSetup setup;
    setup.store = &store;
    setup.pickFolder = [&](QWidget*, const std::string&) { return std::optional<std::string>(input); };
    TfrmMain window(std::move(setup));
    const auto dialog =
        makeThumbnailDialog({[&window] { return window.rbInputTesk->isChecked(); }, window.imgPreviewSmall1}, &window);
    window.setMaterialImageDialog(dialog);
    window.show();
    window.btnInput->click(); // the initial preview lists the folder in the dialog
    EXPECT_EQ(dialog->entries(), (std::vector<std::string>{"a.png", "b.png"}));

    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = dialog->isVisible();
        dialog->ListBox1->setCurrentRow(1);
        dialog->imgCrop->setFrame({50, 60, 80, 80});
        dialog->btnOk->click();
        dialog->close(); // never leave the modal loop running
    });
    window.btnThmb->click();

    EXPECT_TRUE(shown);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const EngineState& engine = engineState();
    EXPECT_EQ(engine.selectedPreviewFile, input + "b.png");
    EXPECT_EQ(engine.cropOffsetX, 50);
    EXPECT_EQ(engine.cropY, 80);
    EXPECT_EQ(window.lblOffset->text().toStdString(), txtOffset + ": 50x60");
    EXPECT_FALSE(window.imgPreviewSmall1->pixmap().isNull());
    // The window empties the working folder after the dialog.
    EXPECT_FALSE(std::filesystem::exists(engine.tempFolder + "texture.png"));
}

} // namespace
} // namespace orv
