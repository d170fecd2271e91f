// The main window offscreen: its controls, the toolkit convention of its handlers, a
// whole batch driven through it (folders from an injected picker), a stop, and a close
// while a job runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "foundation/qt/qt_main_thread_invoker.h"
#include "foundation/qt/qt_message_box.h"
#include "foundation/tests/gui/qt_test_app.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/base/working_folders.h"
#include "generator/engine/imaging/magick_runner.h"
#include "generator/ui/auxiliary_forms.h"
#include "generator/ui/main_window.h"
#include "generator/ui/program_start.h"
#include "generator/tests/run_log_lines.h"
#include "platform/core/encoding.h"
#include "testing/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Answers every box with Yes (or OK) and keeps the texts.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    // Records the text and answers by button set: the low four bits of flags choose the buttons,
    // as the Win32 MB_ constants do, so a plain OK box gets IDOK and any other set, such as
    // Yes/No, gets IDYES, which lets every question go ahead. The caption and the last flag are
    // ignored.
    std::int32_t showMessageBox(const std::string& text, const std::string&, std::int32_t flags, bool) override {
        texts.push_back(text);
        return (flags & 0xF) == MB_OK ? IDOK : IDYES;
    }
    // Every box text in the order shown; tests compare the whole vector to prove that exactly one
    // box, with that text, appeared.
    std::vector<std::string> texts;
};

// Each test builds windows on fresh global engine and template state, this fixture's registry and
// injected pickers, so no dialog ever opens and each test can choose what the user picks.
class MainWindowTest : public ::testing::Test {
protected:
    // The Qt application must exist before any widget is made. The presenter and the invoker are
    // installed before any window, so boxes raised at show or close reach the recorder.
    void SetUp() override {
        orv::testing::qtTestApp();
        presenter = std::make_shared<RecordingPresenter>();
        setMessageBoxPresenter(presenter);
        setMainThreadInvoker(std::make_shared<TQtMainThreadInvoker>());
        // Engine and template state are globals that outlive a test; resetting them stops one
        // test's folders or template from reaching the next.
        engineState() = EngineState{};
        templateState() = TemplateState{};
        // Settings and the main unit are set up before makeWindow, since a window reads its stored
        // settings when shown.
        initSettingsObject(registry);
        initMainUnit(dir / "bin/teskgen");
        // The trailing slash matters: tests append file names directly, as in input + name and
        // output + "wood.mat".
        input = dir / "in/";
        output = dir / "out/";
        fs::create_directories(input);
        fs::create_directories(output);
    }
    // The window goes first, while the presenter and the invoker are still installed; the hive is
    // put back only if useHive touched it.
    void TearDown() override {
        window.reset();
        setMessageBoxPresenter(nullptr);
        setMainThreadInvoker(nullptr);
        // The hive serves the binary's other tests too: put back as it was.
        if (keptHive) {
            // An empty kept text means no hive existed before the test, so the file is removed
            // rather than left empty.
            if (keptHive->empty())
                fs::remove(hive());
            else
                orv::testing::writeFile(hive(), *keptHive);
        }
    }

    // The registry hive file lives in the directory named by the ORV_REGISTRY_DIR environment
    // variable.
    static std::string hive() { return std::string(std::getenv("ORV_REGISTRY_DIR")) + "/user.reg"; }
    // The user hive with the settings' identification key and the given lines below its key line.
    std::string useHive(const std::string& identKeyLines, const std::string& more = "") {
        // Only the first call keeps the original, so a second call in the same test still restores
        // the state from before the test.
        if (!keptHive) keptHive = fs::exists(hive()) ? orv::testing::readFile(hive()) : std::string();
        // The text is a REGEDIT4 header, a blank line, the settings' identification key line, then
        // identKeyLines and more. It is returned so tests can check after close that the hive was
        // not rewritten.
        const std::string text = "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orvelin\\ORV-TeskGenerator\\1.1]\r\n" +
                                 identKeyLines + "\r\n" + more;
        orv::testing::writeFile(hive(), text);
        return text;
    }

    // The picker lambdas read pickedFolder and pickedFile at call time, so a test can change the
    // answer between clicks. The folder picker also records where it started.
    TfrmMain& makeWindow() {
        TfrmMainSetup setup;
        setup.store = &store;
        setup.pickFolder = [this](QWidget*, const std::string& startFolder) {
            pickerStarts.push_back(startFolder);
            return pickedFolder;
        };
        setup.pickFile = [this](QWidget*, const std::string&, const std::string&, const std::string&) {
            return pickedFile;
        };
        // Assigning destroys any earlier window first, so only one window exists at a time.
        window = std::make_unique<TfrmMain>(std::move(setup));
        return *window;
    }

    void texture(const std::string& name, const std::string& colour = "#996633") {
        // ImageMagick's xc: source paints a solid canvas, giving a 64x64 image of one colour in
        // the input folder.
        ASSERT_TRUE(runMagick(MagickTool::Convert, {"-size", "64x64", "xc:" + colour, input + name}).ok);
    }

    // Runs the event loop until `done` holds; false after the time limit.
    static bool pumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
        // The deadline is taken once on the steady clock, so changes to the wall clock can't
        // stretch or cut the wait.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Lets queued events, the job's updates among them, run for up to 20 ms per pass; the
            // short sleep keeps the loop from spinning hot.
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // A shown window with the folders chosen through the picker and every output on.
    TfrmMain& preparedJob() {
        // Stored package input off makes the window start with texture input, so the tesk and
        // material options begin enabled.
        registry.setSettingKey("InputTesk", "Activated", "0");
        TfrmMain& w = makeWindow();
        w.show();
        // Folders go through the picker as a user would choose them, so the edits and the engine
        // state are filled by the window's own handlers.
        pickedFolder = input;
        w.btnInput->click();
        pickedFolder = output;
        w.btnOutput->click();
        // All three outputs on, so one job writes materials, packages and images.
        for (QCheckBox* box : {w.cbOutputMat, w.cbOutputTesk, w.cbOutputPreview}) box->setChecked(true);
        return w;
    }

    // Counts .tesk files directly in the output folder, without subfolders; the stop tests use it
    // to show the job ended before all four packages.
    int packages() const {
        int count = 0;
        // The comparison adds as 0 or 1.
        for (const auto& entry : fs::directory_iterator(output)) count += entry.path().extension() == ".tesk";
        return count;
    }

    // The end of a job is seen when the current-file label shows txtDone.
    bool done(TfrmMain& w) const { return w.lblCurrentFile->text().toStdString() == txtDone; }

    orv::testing::TempDir dir;
    std::string input, output;
    TAppRegistry registry;
    // store is built from registry, which works only because registry is declared, and so
    // constructed, before it.
    TAppRegistrySettingsStore store{registry};
    std::shared_ptr<RecordingPresenter> presenter;
    // The folder picker returns this value; nullopt stands for Cancel.
    std::optional<std::string> pickedFolder; // nullopt: the user cancels
    std::vector<std::string> pickerStarts;   // where each folder picker started
    std::optional<std::string> pickedFile;
    std::unique_ptr<TfrmMain> window;
    // nullopt: the hive was never touched; an empty string: no hive file existed before useHive
    // ran.
    std::optional<std::string> keptHive;
};

// Each control is looked up by object name; a missing one fails with its name in the message.
TEST_F(MainWindowTest, EveryControlCarriesItsName) {
    TfrmMain& w = makeWindow();
    for (const char* name :
         {"pnlGeneral", "gbFolders", "lblInput", "editInput", "lblOutput", "editOutput", "btnInput", "btnOutput",
          "gbCreate", "cbOutputMat", "cbOutputTesk", "cbOutputPreview", "PageControlSettings", "TabTemplate",
          "TabTextures", "gbTemplate", "cbTemplate", "editTemplate", "btnTemplate", "gbSettings", "lblSpeR", "lblRVal",
          "lblSpeG", "lblGVal", "lblSpeB", "lblBVal", "lblPhongVal", "lblTRAVal", "lblSHIVal", "cbSPE", "trackSPER",
          "trackSPEG", "trackSPEB", "cbPHONG", "trackPhong", "cbTRA", "trackTRA", "cbSHI", "trackSHI", "gbMappings",
          "lblOffset2", "imgHelpAuto", "editOffsetX", "editOffsetY", "comboAuto", "gbResolution", "memoTemplate",
          "Shape1", "imgPreview", "lblSelectFiles", "rbInputTesk", "rbInputTeskInfo", "rbInputTexture",
          "rbInputTextureInfo", "Image1", "cbRemoveTexture", "GaugeProgress", "lblCurrentFile", "lblTemplateInfo",
          "btnTeskCreate", "btnThmb", "lblResolution", "lblOffset", "lblZoom", "Shape2", "imgPreviewSmall1",
          "comboMapping", "comboPrj", "comboRAuto", "cbMapping", "lblImport", "cbNormalMap"})
        EXPECT_NE(w.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(w.size(), QSize(547, 683));
    EXPECT_EQ(w.windowTitle(), "ORV-TeskGenerator");
    // Keeping it out of the panel lets it stay clickable as the stop button while a job runs.
    EXPECT_EQ(w.btnTeskCreate->parentWidget(), &w); // outside the panel a job disables

    // Both pages as pictures beside the build, to look at.
    w.show();
    // The pictures are written to the build folder for a person to look at; nothing is asserted on
    // them.
    for (int page : {0, 1}) {
        w.PageControlSettings->setCurrentIndex(page);
        w.grab().save(QString::fromStdString(std::string(ORV_BUILD_DIR) + "/main-window-page" +
                                             std::to_string(page) + ".png"));
    }
}

// Qt sends toggled and valueChanged for changes made from code, so those handlers run here; a
// combo's activated is sent only for a user's choice, so setCurrentIndex alone leaves the mapping
// controls as they were.
TEST_F(MainWindowTest, CodeRunsCheckBoxRadioAndTrackHandlersButNoListHandler) {
    TfrmMain& w = makeWindow();
    w.show();
    // Ticking mapping starts on index 0, the planar kind, which hides the axes combo.
    w.cbMapping->setChecked(true);
    EXPECT_EQ(w.comboMapping->currentIndex(), 0);
    EXPECT_TRUE(w.comboAuto->isHidden());

    w.comboMapping->setCurrentIndex(1); // from code: no handler
    EXPECT_TRUE(w.comboAuto->isHidden());
    EXPECT_FALSE(w.comboPrj->isHidden());
    // Emitting activated stands in for the user's choice; index 1 is the box kind, which shows the
    // axes combo and hides the projection combo.
    emit w.comboMapping->activated(1); // the user's choice
    EXPECT_FALSE(w.comboAuto->isHidden());
    EXPECT_TRUE(w.comboPrj->isHidden());

    // The specular label shows the slider value over 100 with two places: 35 gives 0.35 (and 50
    // gives 0.50 further down); the transparency slider at 4 shows 0.4.
    w.trackSPER->setValue(35);
    EXPECT_EQ(w.lblRVal->text(), "0.35");
    w.trackTRA->setValue(4);
    EXPECT_EQ(w.lblTRAVal->text(), "0.4");
    w.cbSPE->setChecked(true);
    EXPECT_TRUE(w.trackSPEG->isEnabled());
    w.cbSPE->setChecked(false);
    EXPECT_FALSE(w.trackSPEG->isEnabled());

    // Sets a state that package input must override: remove-texture enabled, materials unchecked,
    // specular on. The radio's handler then disables remove-texture, forces materials checked and
    // turns specular off and disables it.
    w.cbRemoveTexture->setEnabled(true);
    w.cbOutputMat->setChecked(false);
    w.cbSPE->setChecked(true);
    w.rbInputTesk->setChecked(true);
    EXPECT_FALSE(w.cbRemoveTexture->isEnabled());
    EXPECT_TRUE(w.cbOutputMat->isChecked());
    EXPECT_FALSE(w.cbSPE->isEnabled());
    EXPECT_FALSE(w.cbSPE->isChecked()); // the options go off with their boxes
}

// Each enable rule of the window, both ways: after `act`, the named controls are enabled
// or disabled as listed.
struct EnableRule {
    const char* name;
    // Runs on a freshly shown window; the "off" rules tick the box first, because toggled is sent
    // only on a change and unticking an unticked box would run no handler.
    std::function<void(TfrmMain&)> act;
    std::vector<const char*> enabled;
    std::vector<const char*> disabled;
};

// Each rule gets a window of its own, so the rules can't see each other's state.
TEST_F(MainWindowTest, EveryEnableRuleBothWays) {
    const std::vector<const char*> mappingControls = {"editOffsetX", "editOffsetY", "comboMapping", "comboPrj",
                                                      "comboAuto",   "comboRAuto",  "imgHelpAuto"};
    const std::vector<const char*> materialOptions = {"cbSPE", "cbPHONG", "cbTRA", "cbSHI"};
    const std::vector<const char*> templateControls = {"editTemplate", "btnTemplate", "memoTemplate"};
    // This folder is never created, so the create button must stay disabled for it.
    const std::string missingFolder = dir / "gone";
    // Reflection, transparency and shininess exclude each other: turning one on disables the other
    // two sliders, while specular stands alone.
    const EnableRule rules[] = {
        {"specular on", [](TfrmMain& w) { w.cbSPE->setChecked(true); }, {"trackSPER", "trackSPEG", "trackSPEB"}, {}},
        {"specular off", [](TfrmMain& w) { w.cbSPE->setChecked(true), w.cbSPE->setChecked(false); }, {},
         {"trackSPER", "trackSPEG", "trackSPEB"}},
        {"reflection on", [](TfrmMain& w) { w.cbPHONG->setChecked(true); }, {"trackPhong"}, {"trackTRA", "trackSHI"}},
        {"reflection off", [](TfrmMain& w) { w.cbPHONG->setChecked(true), w.cbPHONG->setChecked(false); }, {},
         {"trackPhong"}},
        {"transparency on", [](TfrmMain& w) { w.cbTRA->setChecked(true); }, {"trackTRA"}, {"trackPhong", "trackSHI"}},
        {"transparency off", [](TfrmMain& w) { w.cbTRA->setChecked(true), w.cbTRA->setChecked(false); }, {},
         {"trackTRA"}},
        {"shininess on", [](TfrmMain& w) { w.cbSHI->setChecked(true); }, {"trackSHI"}, {"trackPhong", "trackTRA"}},
        {"shininess off", [](TfrmMain& w) { w.cbSHI->setChecked(true), w.cbSHI->setChecked(false); }, {},
         {"trackSHI"}},
        {"mapping on", [](TfrmMain& w) { w.cbMapping->setChecked(true); }, mappingControls, {}},
        {"mapping off", [](TfrmMain& w) { w.cbMapping->setChecked(true), w.cbMapping->setChecked(false); }, {},
         mappingControls},
        {"package input", [](TfrmMain& w) { w.rbInputTesk->setChecked(true); }, {},
         {"cbSPE", "cbPHONG", "cbTRA", "cbSHI", "cbRemoveTexture"}},
        {"texture input again",
         [](TfrmMain& w) { w.rbInputTesk->setChecked(true), w.rbInputTexture->setChecked(true); },
         {"cbSPE", "cbPHONG", "cbTRA", "cbSHI", "cbRemoveTexture", "cbOutputTesk", "cbTemplate", "gbTemplate"},
         {}},
        {"texture input with the template ticked",
         [](TfrmMain& w) {
             // With package input and the template ticked, going back to texture input keeps the
             // material options disabled, since the template's values replace them.
             w.rbInputTesk->setChecked(true);
             w.cbTemplate->setChecked(true);
             w.rbInputTexture->setChecked(true);
         },
         {"cbRemoveTexture", "cbTemplate"}, materialOptions},
        {"template on", [](TfrmMain& w) { w.cbTemplate->setChecked(true); }, templateControls, materialOptions},
        {"template off", [](TfrmMain& w) { w.cbTemplate->setChecked(true), w.cbTemplate->setChecked(false); },
         materialOptions, {"editTemplate", "btnTemplate", "memoTemplate", "cbNormalMap"}},
        {"input folder exists", [this](TfrmMain& w) { w.editInput->setText(QString::fromStdString(input)); },
         {"btnTeskCreate"}, {}},
        {"input folder missing",
         [missingFolder](TfrmMain& w) { w.editInput->setText(QString::fromStdString(missingFolder)); }, {},
         {"btnTeskCreate"}},
        {"input folder empty", [](TfrmMain& w) { w.editInput->clear(); }, {}, {"btnTeskCreate"}},
    };
    // Texture input at start gives every rule the same baseline, with the material options
    // enabled.
    registry.setSettingKey("InputTesk", "Activated", "0");
    for (const EnableRule& rule : rules) {
        // Failures below carry the rule's name.
        SCOPED_TRACE(rule.name);
        TfrmMain& w = makeWindow();
        w.show();
        rule.act(w);
        for (const char* name : rule.enabled) {
            const QWidget* control = w.findChild<QWidget*>(name);
            // A control missing from the window ends the test, since its enabled state can't be
            // checked.
            ASSERT_NE(control, nullptr) << name;
            EXPECT_TRUE(control->isEnabled()) << name;
        }
        for (const char* name : rule.disabled) {
            const QWidget* control = w.findChild<QWidget*>(name);
            ASSERT_NE(control, nullptr) << name;
            EXPECT_FALSE(control->isEnabled()) << name;
        }
        // The window is destroyed before the next rule makes a new one.
        window.reset();
    }
}

TEST_F(MainWindowTest, ActiveSettingsPageIsSavedAtCloseAndShownAtTheNextStart) {
    // Runs once per tab through a pointer to member: close stores the current page as "0" for the
    // template tab and "1" for the textures tab, and the next window opens on that page.
    for (QWidget* TfrmMain::*page : {&TfrmMain::TabTemplate, &TfrmMain::TabTextures}) {
        {
            TfrmMain& w = makeWindow();
            w.show();
            w.PageControlSettings->setCurrentWidget(w.*page);
            // Close succeeds since no job runs; resetting inside the block means the next window
            // reads the value just saved.
            ASSERT_TRUE(w.close());
            window.reset();
        }
        EXPECT_EQ(registry.getSettingKey("PageControl", "Tab"), page == &TfrmMain::TabTemplate ? "0" : "1");
        TfrmMain& w = makeWindow();
        w.show();
        // A tab page is visible only while it is the current page of a shown window.
        EXPECT_TRUE((w.*page)->isVisible()) << (w.*page)->objectName().toStdString();
        window.reset();
    }
}

// What each mapping kind the user chooses shows of the mapping controls.
TEST_F(MainWindowTest, EachMappingKindShowsItsControlsAndTheHelpPicture) {
    struct Kind {
        const char* name;
        int index;
        // Each flag is whether the control in the trailing comment is visible for that kind.
        bool help, axes, projection, tiling, importText; // imgHelpAuto, comboAuto, comboPrj, comboRAuto, lblImport
    };
    const Kind kinds[] = {
        {"box", 1, true, true, false, true, false},
        {"import", 2, false, false, false, false, true},
        {"planar", 0, false, false, true, true, false},
    };
    TfrmMain& w = makeWindow();
    w.show();
    // The textures page must be current: isVisible is false for any control on a hidden page,
    // whatever its own state.
    w.PageControlSettings->setCurrentWidget(w.TabTextures);
    w.cbMapping->setChecked(true);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Both the index and activated are set, as a user's choice does both.
        w.comboMapping->setCurrentIndex(kind.index);
        emit w.comboMapping->activated(kind.index);
        EXPECT_EQ(w.imgHelpAuto->isVisible(), kind.help);
        EXPECT_EQ(w.comboAuto->isVisible(), kind.axes);
        EXPECT_EQ(w.comboPrj->isVisible(), kind.projection);
        EXPECT_EQ(w.comboRAuto->isVisible(), kind.tiling);
        EXPECT_EQ(w.lblImport->isVisible(), kind.importText);
    }
}

// A stored template whose file can't be loaded: at show the box is unticked, the edit cleared and
// the normal-map box and the picker button disabled; close then writes the cleared state back.
TEST_F(MainWindowTest, StoredTemplateThatCantBeLoadedIsUntickedAtShow) {
    registry.setSettingKey("Template", "Activated", "1");
    // This file is never created.
    registry.setSettingKey("Template", "File", dir / "templates/gone.mat");
    registry.setSettingKey("Template", "UseNormalMap", "1");
    TfrmMain& w = makeWindow();
    w.show();
    EXPECT_FALSE(w.cbTemplate->isChecked());
    EXPECT_EQ(w.editTemplate->text(), "");
    EXPECT_FALSE(w.cbNormalMap->isEnabled());
    EXPECT_FALSE(w.btnTemplate->isEnabled());
    ASSERT_TRUE(w.close());
    EXPECT_EQ(registry.getSettingKey("Template", "Activated"), "0");
    EXPECT_EQ(registry.getSettingKey("Template", "File"), "");
}

// The stored specular value 50 must reach both the slider and its label, and its slider must be
// enabled by the handler that runs at show.
TEST_F(MainWindowTest, TextureInputAtShowRunsTheRadioHandler) {
    registry.setSettingKey("InputTesk", "Activated", "0");
    registry.setSettingKey("Specular", "Activated", "1");
    registry.setSettingKey("Specular", "nSPER", "50");
    TfrmMain& w = makeWindow();
    w.cbSPE->setEnabled(false); // only the handler enables it again
    w.show();
    EXPECT_TRUE(w.rbInputTexture->isChecked());
    EXPECT_TRUE(w.cbSPE->isEnabled());
    EXPECT_TRUE(w.cbSPE->isChecked());
    EXPECT_EQ(w.trackSPER->value(), 50);
    EXPECT_EQ(w.lblRVal->text(), "0.50");
    EXPECT_TRUE(w.trackSPER->isEnabled());
}

// Package input forces materials and images checked at show, even with materials stored as off and
// the images box unchecked before show.
TEST_F(MainWindowTest, PackageInputStartsWithMatAndImagesChecked) {
    registry.setSettingKey("InputTesk", "Activated", "1");
    registry.setSettingKey("Create", "mat", "0");
    TfrmMain& w = makeWindow();
    w.cbOutputPreview->setChecked(false);
    w.show();
    EXPECT_TRUE(w.rbInputTesk->isChecked());
    EXPECT_TRUE(w.cbOutputMat->isChecked());
    EXPECT_TRUE(w.cbOutputPreview->isChecked());
    EXPECT_FALSE(w.cbRemoveTexture->isEnabled());
}

// Each output check box starts from its own stored choice: rows whose stored choices differ.
TEST_F(MainWindowTest, EachOutputChoiceStartsFromItsOwnSetting) {
    // One row per stored combination; matChecked and teskChecked are the states expected after
    // show.
    struct Row {
        const char* name;
        const char* inputTesk;
        const char* mat;
        const char* tesk;
        bool matChecked, teskChecked;
    };
    const Row rows[] = {
        {"textures, mat only", "0", "1", "0", true, false},
        {"textures, tesk only", "0", "0", "1", false, true},
        {"packages: mat checked whatever was stored", "1", "0", "1", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        registry.setSettingKey("InputTesk", "Activated", row.inputTesk);
        registry.setSettingKey("Create", "mat", row.mat);
        registry.setSettingKey("Create", "tesk", row.tesk);
        // Stored off, yet the images box is expected checked.
        registry.setSettingKey("Create", "preview", "0"); // never read: images start checked
        TfrmMain& w = makeWindow();
        w.show();
        EXPECT_EQ(w.cbOutputMat->isChecked(), row.matChecked);
        EXPECT_EQ(w.cbOutputTesk->isChecked(), row.teskChecked);
        EXPECT_TRUE(w.cbOutputPreview->isChecked());
        // Each row reads its own settings in a new window.
        window.reset();
    }
}

// Cancel in the folder picker keeps the folder: in the edit, for the job and in the settings.
TEST_F(MainWindowTest, CancelledFolderPickerKeepsTheFolder) {
    // Pointers to members let one loop cover both pickers: its button, its edit, its setting name
    // and its engine-state field.
    struct Row {
        const char* name;
        QPushButton* TfrmMain::*button;
        QLineEdit* TfrmMain::*edit;
        const char* setting;
        std::string EngineState::*folder;
    };
    const Row rows[] = {
        {"input folder", &TfrmMain::btnInput, &TfrmMain::editInput, "WorkDir", &EngineState::inputFolder},
        {"output folder", &TfrmMain::btnOutput, &TfrmMain::editOutput, "OutDir", &EngineState::outputFolder},
    };
    // The stored folders exist, so each window shows them in the edits at start.
    registry.setSettingKey("Paths", "WorkDir", input);
    registry.setSettingKey("Paths", "OutDir", output);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = registry.getSettingKey("Paths", row.setting);
        TfrmMain& w = makeWindow();
        w.show();
        ASSERT_EQ((w.*row.edit)->text().toStdString(), folder);
        pickerStarts.clear();
        // The picker answers Cancel.
        pickedFolder = std::nullopt;
        (w.*row.button)->click();
        // The picker ran once and started at the folder already chosen.
        EXPECT_EQ(pickerStarts, std::vector<std::string>{folder});
        EXPECT_EQ((w.*row.edit)->text().toStdString(), folder);
        EXPECT_EQ(engineState().*row.folder, folder);
        // Close must store the kept folder, not an empty one.
        ASSERT_TRUE(w.close());
        EXPECT_EQ(registry.getSettingKey("Paths", row.setting), folder);
        window.reset();
    }
}

// Losing the focus because the window was deactivated or a popup opened must not take the edit's
// text; only moving to the next control with Tab puts it into the engine state.
TEST_F(MainWindowTest, InputEditIsLeftOnlyWhenTheFocusMovesToAnotherControl) {
    TfrmMain& w = makeWindow();
    w.show();
    const std::string before = engineState().inputFolder;
    w.editInput->setText(QString::fromStdString(input));
    // The reason is printed as its enum value when an expectation fails.
    for (const Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
        QFocusEvent away(QEvent::FocusOut, reason);
        QApplication::sendEvent(w.editInput, &away);
        EXPECT_EQ(engineState().inputFolder, before) << reason;
    }
    QFocusEvent toNextControl(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w.editInput, &toNextControl);
    EXPECT_EQ(engineState().inputFolder, input);
}

// An offset typed with a comma is rewritten with a point at close, both in the edit and in the
// setting. The images box starts checked, so preview is stored as "1".
TEST_F(MainWindowTest, CloseSavesTheControlsAndTheOffsetsWithAPoint) {
    TfrmMain& w = makeWindow();
    w.show();
    pickedFolder = input;
    w.btnInput->click();
    w.cbMapping->setChecked(true);
    w.editOffsetX->setText("0,5");
    w.cbRemoveTexture->setChecked(true);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(w.editOffsetX->text(), "0.5");
    EXPECT_EQ(registry.getSettingKey("Mapping", "offsetX"), "0.5");
    EXPECT_EQ(registry.getSettingKey("Paths", "WorkDir"), input);
    EXPECT_EQ(registry.getSettingKey("Create", "preview"), "1");
    EXPECT_EQ(registry.getSettingKey("RemoveTexture", "Activated"), "1");
}

// Three inputs; the one named "Bad Name.png" is skipped with a box naming it, but it still counts
// as a progress step.
TEST_F(MainWindowTest, WholeBatchThroughTheWindow) {
    texture("wood.png");
    texture("stone.png", "#336699");
    texture("Bad Name.png");
    TfrmMain& w = preparedJob();
    EXPECT_EQ(w.editInput->text().toStdString(), input);
    // The input folder exists, which enables the create button.
    ASSERT_TRUE(w.btnTeskCreate->isEnabled());
    // The input edit loses the focus when the job disables the panel.
    QApplication::setActiveWindow(&w);
    w.editInput->setFocus();
    // Cleared so the last check can show that no preview was drawn into it while the job ran.
    w.imgPreviewSmall1->clear();

    // Every position the progress bar is given, with its end at that moment.
    std::vector<std::pair<int, int>> progress;
    // Records each value with the bar's maximum at that moment, so the expected steps are 1, 2 and
    // 3 of 3, then 0 of 3 at the end.
    QObject::connect(w.GaugeProgress, &QProgressBar::valueChanged,
                     [&](int value) { progress.emplace_back(value, w.GaugeProgress->maximum()); });

    // The click starts the job and turns the button into its stop button.
    w.btnTeskCreate->click();
    EXPECT_EQ(w.btnTeskCreate->text().toStdString(), txtStop);
    ASSERT_TRUE(pumpUntil([&] { return done(w); }));
    // One step per input, the skipped one too, up to the end; then back to 0.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {0, 3}}));

    EXPECT_TRUE(fs::exists(output + "wood.mat"));
    EXPECT_TRUE(fs::exists(output + "stone.tesk"));
    EXPECT_TRUE(fs::exists(output + "wood.tesk"));
    EXPECT_FALSE(fs::exists(output + "Bad Name.tesk"));
    // The job also wrote into the mat subfolder of the output.
    EXPECT_FALSE(fs::is_empty(output + "mat"));
    ASSERT_FALSE(presenter->texts.empty());
    // The first box names the skipped file.
    EXPECT_NE(presenter->texts.front().find("Bad Name"), std::string::npos);
    // After the end the panel is enabled again, the bar hidden, the button back to its create text
    // and no job running.
    EXPECT_TRUE(w.pnlGeneral->isEnabled());
    EXPECT_TRUE(w.GaugeProgress->isHidden());
    EXPECT_EQ(w.btnTeskCreate->text().toStdString(), txtCreateMaterials);
    EXPECT_FALSE(w.job().jobRunning());
    // No initial preview ran in the job's working folder meanwhile.
    EXPECT_TRUE(w.imgPreviewSmall1->pixmap().isNull());
}

// Four inputs leave time to press stop after the first file; the job finishes the current file, so
// at least one package and fewer than four result.
TEST_F(MainWindowTest, SecondClickStopsAfterTheCurrentFile) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) texture(name);
    TfrmMain& w = preparedJob();
    w.btnTeskCreate->click();
    ASSERT_TRUE(pumpUntil([&] { return w.GaugeProgress->value() >= 1; }));
    EXPECT_FALSE(w.pnlGeneral->isEnabled());
    // The progress stays readable: the current-file line and the bar look as they do with
    // the panel enabled, while the panel's other controls are greyed. No event runs in
    // between, so the job's updates can't change them meanwhile.
    const auto lookWithPanel = [&w](QWidget* control, bool enabled) {
        w.pnlGeneral->setEnabled(enabled);
        const QImage look = control->grab().toImage();
        w.pnlGeneral->setEnabled(false);
        return look;
    };
    ASSERT_FALSE(w.lblCurrentFile->text().isEmpty());
    for (QWidget* progress : std::initializer_list<QWidget*>{w.lblCurrentFile, w.GaugeProgress})
        EXPECT_TRUE(lookWithPanel(progress, false) == lookWithPanel(progress, true)) << progress->objectName().toStdString();
    // The input label does change, which shows that the panel really greys its other controls and
    // that the equality above means something.
    EXPECT_FALSE(lookWithPanel(w.lblInput, false) == lookWithPanel(w.lblInput, true));
    w.btnTeskCreate->click();
    ASSERT_TRUE(pumpUntil([&] { return done(w); }));
    EXPECT_GE(packages(), 1);
    EXPECT_LT(packages(), 4);
    EXPECT_TRUE(w.pnlGeneral->isEnabled());
}

// Close during a job is refused and stops the job; the window then closes by itself when the job
// has ended, saving the settings as a normal close does.
TEST_F(MainWindowTest, CloseDuringAJobStopsItAndClosesWhenItEnded) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) texture(name);
    TfrmMain& w = preparedJob();
    w.btnTeskCreate->click();
    ASSERT_TRUE(pumpUntil([&] { return w.GaugeProgress->value() >= 1; }));
    // The close event is ignored while the job runs.
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    // Fewer than four packages shows that the job stopped before its end.
    ASSERT_TRUE(pumpUntil([&] { return !w.isVisible(); }));
    EXPECT_FALSE(w.job().jobRunning());
    EXPECT_LT(packages(), 4);
    // These settings were written by the close that followed the job's end.
    EXPECT_EQ(registry.getSettingKey("Paths", "WorkDir"), input);
    EXPECT_EQ(registry.getSettingKey("Create", "tesk"), "1");
}

TEST_F(MainWindowTest, TemplateChosenThroughThePickerAndRestoredAtShow) {
    const std::string oak = dir / "templates/oak.mat";
    // A text definition with a spe line, a scale line and a bumps line.
    orv::testing::writeFile(oak, "type 1\r\nspe 0.5 0.5 0.5\r\nscale 2 3\r\nbumps png oak_normal\r\n");
    const std::string binary = dir / "templates/binary.mat";
    // Twelve bytes: the first line, 8 characters, then four bytes that are not text; the explicit
    // length keeps all of them.
    orv::testing::writeFile(binary, std::string("type 1\r\n\x01\x02\xff\xfe", 12));
    {
        TfrmMain& w = makeWindow();
        w.show();
        // The template page is made current, so its controls are visible.
        w.PageControlSettings->setCurrentIndex(0);
        pickedFile = oak;
        w.btnTemplate->click();
        // Picking a file ticks the template, loads its text into the memo and parses it into
        // templateState: spe becomes "0.5 0.5 0.5" and the second number of scale, 3, becomes
        // templateScaleY.
        EXPECT_TRUE(w.cbTemplate->isChecked());
        EXPECT_EQ(w.editTemplate->text().toStdString(), oak);
        EXPECT_TRUE(w.memoTemplate->toPlainText().contains("spe 0.5 0.5 0.5"));
        EXPECT_TRUE(w.cbNormalMap->isEnabled());
        EXPECT_TRUE(w.cbNormalMap->isChecked());
        EXPECT_EQ(templateState().tplValues.spe, "0.5 0.5 0.5");
        EXPECT_EQ(templateState().templateScaleY, "3");
        EXPECT_FALSE(w.cbSPE->isEnabled()); // template values replace the surface options

        // A definition that is not text turns the template off.
        pickedFile = binary;
        w.btnTemplate->click();
        EXPECT_FALSE(w.cbTemplate->isChecked());
        EXPECT_EQ(w.editTemplate->text(), "");
        EXPECT_FALSE(w.cbNormalMap->isEnabled());

        // With the template off its button is disabled; ticking the box again enables it, so oak
        // can be picked once more before the close stores it.
        EXPECT_FALSE(w.btnTemplate->isEnabled());
        w.cbTemplate->setChecked(true);
        pickedFile = oak;
        w.btnTemplate->click();
        ASSERT_TRUE(w.close());
    }
    // The next start shows the stored template again.
    templateState() = TemplateState{};
    TfrmMain& w = makeWindow();
    w.show();
    EXPECT_TRUE(w.cbTemplate->isChecked());
    EXPECT_EQ(w.editTemplate->text().toStdString(), oak);
    EXPECT_TRUE(w.memoTemplate->toPlainText().contains("bumps png oak_normal"));
    EXPECT_EQ(templateState().tplValues.spe, "0.5 0.5 0.5");
}

// Offsets typed with commas: the run log keeps them as typed, the edits show points after the job,
// and the material file gets "offset 0.5 1.25 0".
TEST_F(MainWindowTest, JobLogsTheOffsetsAsTypedAndTheEditsShowThemWithAPoint) {
    texture("wood.png");
    TfrmMain& w = preparedJob();
    w.cbMapping->setChecked(true);
    w.editOffsetX->setText("0,5");
    w.editOffsetY->setText("1,25");
    // A start that fails changes nothing.
    w.cbOutputMat->setChecked(false);
    w.cbOutputTesk->setChecked(false);
    w.cbOutputPreview->setChecked(false);
    w.btnTeskCreate->click();
    EXPECT_EQ(presenter->texts, std::vector<std::string>{txtSelectOutputType});
    EXPECT_EQ(w.editOffsetX->text(), "0,5");

    // Materials only, so the job writes wood.mat.
    w.cbOutputMat->setChecked(true);
    w.btnTeskCreate->click();
    ASSERT_TRUE(pumpUntil([&] { return done(w); }));
    const std::vector<std::string> log = orv::testing::runLogLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "- Write offset 0,5 1,25"), log.end());
    EXPECT_EQ(w.editOffsetX->text(), "0.5");
    EXPECT_EQ(w.editOffsetY->text(), "1.25");
    EXPECT_NE(orv::testing::readFile(output + "wood.mat").find("offset 0.5 1.25 0"), std::string::npos);
}

// Material-image settings are read at show and written back at close as a whole; only the crop
// offsets differ, because the engine state was changed in between.
TEST_F(MainWindowTest, StoredMaterialImageSettingsAreShownAndSavedWhole) {
    struct Value {
        const char* setup;
        const char* key;
        const char* stored;
        const char* saved; // after the crop frame was moved to 20, 30
    };
    const Value values[] = {
        {"Create", "PreviewOLD", "0", "0"},          {"Create", "PreviewSM", "1", "1"},
        {"Create", "PreviewL", "1", "1"},            {"Preview", "ResolutionX", "1200", "1200"},
        {"Preview", "ResolutionY", "1000", "1000"},  {"Preview", "CropX", "150", "150"},
        {"Preview", "CropY", "90", "90"},            {"Preview", "CropOffsetX", "12", "20"},
        {"Preview", "CropOffsetY", "34", "30"},
    };
    for (const Value& v : values) registry.setSettingKey(v.setup, v.key, v.stored);
    TfrmMain& w = makeWindow();
    w.show();
    // The labels are built from the stored values: offset 12x34 from CropOffsetX and CropOffsetY,
    // zoom 150x90 px from CropX and CropY.
    EXPECT_EQ(w.lblResolution->text().toStdString(), txtResult + ": s, m, l");
    EXPECT_EQ(w.lblOffset->text().toStdString(), txtOffset + ": 12x34");
    EXPECT_EQ(w.lblZoom->text().toStdString(), txtZoom + ": 150x90 px");

    // Changing the engine state stands in for the material-image dialog.
    engineState().materialImages.cropOffsetX = 20; // as the material-image dialog's OK does
    engineState().materialImages.cropOffsetY = 30;
    ASSERT_TRUE(w.close());
    for (const Value& v : values) EXPECT_EQ(registry.getSettingKey(v.setup, v.key), v.saved) << v.key;
}

// Every access to the settings key is refused: one box at show, defaults in use, one box at close,
// the hive left as it was and the errors in the run log.
TEST_F(MainWindowTest, SettingsThatCantBeOpenedAreReportedOnceAndNothingIsSaved) {
    // The settings key refuses every access, as a hive that can't be written.
    const std::string before = useHive("; orv-access: deny-all\r\n");
    TfrmMain& w = makeWindow();
    w.show();
    EXPECT_EQ(presenter->texts, std::vector<std::string>{"Open IdentKey failed."});
    EXPECT_TRUE(w.cbOutputPreview->isChecked()); // defaults
    // 2000 is the default preview width used when nothing can be read.
    EXPECT_EQ(engineState().materialImages.previewResX, 2000);

    presenter->texts.clear();
    ASSERT_TRUE(w.close());
    EXPECT_EQ(presenter->texts, std::vector<std::string>{"The settings could not be saved."});
    EXPECT_EQ(orv::testing::readFile(hive()), before);
    const std::vector<std::string> log = orv::testing::runLogLines();
    // The folder setting may fail more than once, so only its presence is checked.
    EXPECT_GT(std::count(log.begin(), log.end(), "  ERROR: setting Paths\\WorkDir: Open IdentKey failed."), 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "  ERROR: The settings could not be saved."), log.end());
}

// Writes to the Settings subkey are refused while reads still work: one box at show for the first
// refusal, one box at close, and every refusal in the run log.
TEST_F(MainWindowTest, WriteProtectedSettingsShowOneBoxAndClosingSaysOnceThatNothingWasSaved) {
    // Reads work, every setting's write is refused.
    const std::string settingsKey = "[HKEY_CURRENT_USER\\Software\\Orvelin\\ORV-TeskGenerator\\1.1\\Settings]\r\n";
    // The access marker goes below the Settings subkey line, not the identification key.
    const std::string before = useHive("", settingsKey + "; orv-access: deny-write\r\n\r\n");
    // The box shows this text in UTF-8.
    const std::string refused = "Fehler beim Setzen der Daten f\xC3\xBCr 'Software\\Orvelin\\ORV-TeskGenerator\\1.1'";
    TfrmMain& w = makeWindow();
    w.show();
    // Both folders are written back at start; the first refusal is shown.
    EXPECT_EQ(presenter->texts, std::vector<std::string>{refused});

    presenter->texts.clear();
    // Page 1 is current at close, so the tab setting's write is refused and logged once.
    w.PageControlSettings->setCurrentIndex(1);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(presenter->texts, std::vector<std::string>{"The settings could not be saved."});
    EXPECT_EQ(orv::testing::readFile(hive()), before);
    // Every refusal is in the run log (a Windows-1252 file).
    const std::vector<std::string> log = orv::testing::runLogLines();
    // The log is Windows-1252, so the expected text is converted before comparing.
    const std::string refusedInLog = platform::utf8ToCp1252(refused);
    // The output folder at start and at close; the normal-map option twice without a template.
    for (const auto& [setting, times] : {std::pair{"Paths\\OutDir", 2}, std::pair{"Specular\\nSPEB", 1},
                                         std::pair{"Template\\UseNormalMap", 2}, std::pair{"PageControl\\Tab", 1}})
        EXPECT_EQ(std::count(log.begin(), log.end(), "  ERROR: setting " + std::string(setting) + ": " + refusedInLog), times)
            << setting;
    // The close reports its failure only once, however many writes were refused.
    EXPECT_EQ(std::count(log.begin(), log.end(), "  ERROR: The settings could not be saved."), 1);
}

// The about form shows one of two pictures by language; Escape hides it and the help form, and the
// help form's result is Accepted, not the Rejected that Escape gives a plain QDialog.
TEST(AuxiliaryForms, AboutPictureFollowsTheLanguageAndEscapeClosesBoth) {
    orv::testing::qtTestApp();
    for (const bool german : {true, false}) {
        TfrmAbout about(german);
        // isVisibleTo checks against the form before it is shown: only the picture for the chosen
        // language is set visible.
        EXPECT_EQ(about.img_DE->isVisibleTo(&about), german);
        EXPECT_EQ(about.img_EN->isVisibleTo(&about), !german);
        EXPECT_EQ(about.lblVersion->text(), "ORV-TeskGenerator 1.4.0.102");
        about.show();
        // The pictures are written to the build folder for a person to look at.
        about.grab().save(QString::fromStdString(std::string(ORV_BUILD_DIR) + (german ? "/about-de.png" : "/about-en.png")));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&about, &escape);
        EXPECT_FALSE(about.isVisible());
    }
    TfrmHelpAuto help;
    help.show();
    help.grab().save(QString::fromStdString(std::string(ORV_BUILD_DIR) + "/help-auto.png"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&help, &escape);
    EXPECT_FALSE(help.isVisible());
    // Accepted is expected even though Escape closed the form.
    EXPECT_EQ(help.result(), QDialog::Accepted);
}

} // namespace
} // namespace orv
