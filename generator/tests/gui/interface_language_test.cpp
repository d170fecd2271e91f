// What the windows say in each interface language: every caption, list entry and hint of
// the main window, the material-image dialog and the wait popup against the texts the
// program must show, the About picture by its pixels, and Qt's own buttons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/qt/qt_message_box.h"
#include "generator/engine/base/engine_state.h"
#include "generator/tests/window_start.h"
#include "generator/ui/auxiliary_forms.h"
#include "generator/ui/main_window.h"
#include "generator/ui/thumbnail_dialog.h"
#include "generator/ui/wait_popup.h"

namespace orv {
namespace {

// One text the user sees, keyed as shownTexts names it, in German and in English.
struct Expected {
    // The control's name as shownTexts keys it, with its " tab N" or " hint" suffix or its
    // "unnamed " prefix.
    const char* key;
    const char* de;
    const char* en;
};

// The main window at start with nothing stored. The second tab and the material-image
// button share their German text: only English tells those two apart.
const Expected kMainWindow[] = {
    {"window title", "ORV-TeskGenerator", "ORV-TeskGenerator"},
    {"lblSelectFiles", "Welche Dateien möchten Sie verarbeiten?", "Please select the files to process"},
    {"rbInputTesk", "Lumo.tablo Materialien (tesk oder mat)", "Lumo.tablo materials (tesk or mat)"},
    {"rbInputTeskInfo", "Generieren\u00A0Sie\u00A0OFML Materialien\u00A0aus Lumo.tablo Materialien",
     "Create OFML material from Lumo.tablo materials"},
    {"rbInputTexture", "Texturen (jpg und png)", "Textures (jpg and png)"},
    {"rbInputTextureInfo", "Generieren Sie OFML bzw.\u00A0Lumo.tablo Materialien aus Texturen",
     "Create Lumo.tablo and/or OFML materials from textures"},
    {"gbFolders", "Verzeichnisse", "Paths"},
    {"lblInput", "Quelle", "Input path"},
    {"lblOutput", "Ziel", "Output path"},
    {"btnInput", "Durchsuchen", "Select"},
    {"btnOutput", "Durchsuchen", "Select"},
    {"gbCreate", "Generierung von", "Generation of"},
    {"cbOutputMat", "OFML Materialien (mat)", "OFML material (mat)"},
    {"cbOutputTesk", "Lumo.tablo Materialien (tesk)", "Lumo.tablo materials (tesk)"},
    {"cbOutputPreview", "Vorschaubildern (für Merkmalswerte)", "Material images (thumbnails)"},
    {"PageControlSettings tab 0", "Vorlage", "Template"},
    {"PageControlSettings tab 1", "Einstellungen", "Textures"},
    {"gbTemplate", "Vorlagenmaterial (mat, tesk)", "Template file (mat or tesk)"},
    {"cbTemplate", "Benutze Vorlage", "Use template"},
    {"btnTemplate", "Durchsuchen", "Select"},
    {"cbNormalMap", "Verwende Normal Map aus Vorlage für alle Materialien",
     "Take normal map from template for all materials"},
    {"lblTemplateInfo",
     "Information: Die folgenden Werte werden, falls vorhanden, aus der Vorlage übernommen: type, spe, shi, tra, "
     "reflection, emission, luminance, scale, nscale, rotate, nrotate, sndabsorb, metallic, roughness.",
     "INFO: Following values will be used from template file, if they are available: type, spe, shi, tra, "
     "reflection, emission, luminance, scale, nscale, rotate, nrotate, sndabsorb, metallic, roughness."},
    {"gbSettings", "Materialeigenschaften", "Settings"},
    {"cbSPE", "Spekulare Farbe", "Specular"},
    {"cbSPE hint", "Simulation of the specular reflection characteristics of the object surface.",
     "Simulation of the specular reflection characteristics of the object surface."},
    {"lblSpeR", "R", "R"},
    {"lblSpeG", "G", "G"},
    {"lblSpeB", "B", "B"},
    {"cbPHONG", "Reflexion", "Reflection"},
    {"cbTRA", "Transparenz", "Transparency"},
    {"cbTRA hint", "0.0 means impervious.", "0.0 means impervious."},
    {"cbSHI", "Glanz", "Shininess"},
    {"cbSHI hint", "The greater the exponent, the smaller the spread of the specular highlights.",
     "The greater the exponent, the smaller the spread of the specular highlights."},
    {"gbMappings", "Textur Mapping", "Mapping parameters"},
    {"cbMapping", "Mapping definieren oder überschreiben", "Define or overwrite mapping"},
    {"comboMapping", "Ebenen-Mapping | Quader-Mapping | Import", "Planar mapping | Box mapping | Import"},
    {"comboRAuto", "gekachelt | skaliert", "tiled | scaled"},
    {"comboPrj", "Projektion x | Projektion y | Projektion z", "x axis | y axis | z axis"},
    {"comboAuto", "xyx | xzx | xzz | yyz | xyz | yyx | yzx | yzz | auto",
     "xyx | xzx | xzz | yyz | xyz | yyx | yzx | yzz | auto"},
    {"lblOffset2", "Versatz", "Offset"},
    {"lblImport", "Texturkoordinaten aus Geometrie übernehmen", "Take over texture coordinates from geometry"},
    {"gbResolution", "Vorschaubilder (Markmalswertbilder)", "Material images resolution"},
    {"lblResolution", "Ergebnis: alt, s, m", "Result: old, s, m"},
    {"lblOffset", "Versatz: 0x0", "Offset: 0x0"},
    {"lblZoom", "Ausschnitt: 100x100 px", "Zoom: 100x100 px"},
    {"btnThmb", "Einstellungen", "Change settings"},
    {"cbRemoveTexture", "Entferne Texturbild (für einfarbige Materialien)", "Remove texture (monochrome materials)"},
    {"btnTeskCreate", "Starten", "Create materials"},
};

// The material-image dialog as the main window made it.
const Expected kMaterialImageDialog[] = {
    {"window title", "Vorschaubildgröße - Vorschau", "Material images resolution - Preview"},
    {"unnamed 1", "1", "1"},
    {"unnamed 128", "128", "128"},
    {"unnamed 256 px", "256 px", "256 px"},
    {"unnamed 384", "384", "384"},
    {"unnamed 512", "512", "512"},
    {"btnLoadMore", "Lade 10 mehr", "Load 10 more"},
    {"btnLoadAll", "Lade alles", "Load all"},
    {"gbMatImgRes", "Vorschaubilder (Markmalswertbilder)", "Material images resolution"},
    {"cbPreviewOLD", "50 x 50 px (+ 50 x 18 px)", "50 x 50 px (+ 50 x 18 px)"},
    {"cbPreviewSM", "200 x 200 px (+ 200 x 72 px)", "200 x 200 px (+ 200 x 72 px)"},
    {"cbPreviewL", "Große Bilder (1000 - 2000 px)", "Big Images (1000 - 2000 px)"},
    {"unnamed x", "x", "x"},
    {"unnamed px", "px", "px"},
    {"lblOffset", "Versatz", "Offset"},
    {"lblZoom", "Ausschnitt", "Zoom"},
    {"btnOk", "Ok", "Ok"},
    {"btnCancel", "Abbrechen", "Cancel"},
};

// The text of the wait popup, which the test builds on its own rather than through the main
// window.
const Expected kWaitPopup[] = {
    {"lblWait", "Bild wird geladen.", "The Image is loading ... Please wait."},
};

// Labels that show values, not texts of the language (their rules are tested with them).
const std::set<std::string> kValueLabels = {"lblRVal",   "lblGVal",   "lblBVal",       "lblPhongVal",
                                            "lblTRAVal", "lblSHIVal", "lblCurrentFile"};

// Builds the key-to-text map from one column of a table. Every language other than "de" takes the
// English column.
template <std::size_t N>
std::map<std::string, std::string> expectedTexts(const Expected (&rows)[N], const std::string& language) {
    std::map<std::string, std::string> texts;
    for (const Expected& row : rows) texts[row.key] = language == "de" ? row.de : row.en;
    return texts;
}

// Every non-empty text `form` shows of its own (a window it owns is read on its own): its
// title, the captions of its labels, buttons and groups, hints, tab captions and list
// entries, keyed by the control's name ("unnamed " + the text for a control without one).
std::map<std::string, std::string> shownTexts(QWidget& form) {
    std::map<std::string, std::string> texts;
    // Adds one text under the control's name plus the suffix. An empty text adds nothing, so
    // controls without a caption or hint need no row in the tables.
    auto add = [&](const QWidget* widget, const std::string& suffix, const QString& text) {
        if (text.isEmpty()) return;
        const std::string name = widget->objectName().toStdString();
        // A control without an object name is keyed by its own text, so two unnamed controls
        // showing the same text get the same key, which the next check reports.
        const std::string key = name.empty() ? "unnamed " + text.toStdString() : name;
        // Fails on a repeated key instead of letting the later text replace the earlier one
        // unnoticed.
        EXPECT_EQ(texts.count(key + suffix), 0u) << "two controls are called " << key;
        texts[key + suffix] = text.toStdString();
    };
    // The title is keyed as "window title", to match the first row of each table.
    if (!form.windowTitle().isEmpty()) texts["window title"] = form.windowTitle().toStdString();
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Skips widgets that belong to another top-level window, and the value labels whose text
        // changes with the settings.
        if (widget->window() != &form || kValueLabels.count(widget->objectName().toStdString())) continue;
        // Each kind of control gives its caption through a different accessor: text for labels and
        // buttons, title for groups.
        if (auto* label = qobject_cast<QLabel*>(widget)) add(label, "", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button, "", button->text());
        if (auto* group = qobject_cast<QGroupBox*>(widget)) add(group, "", group->title());
        // Each tab caption gets its own key, "name tab 0", "name tab 1", as in kMainWindow.
        if (auto* tabs = qobject_cast<QTabWidget*>(widget))
            for (int i = 0; i < tabs->count(); ++i) add(tabs, " tab " + std::to_string(i), tabs->tabText(i));
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
            // All entries of a list become one string joined by " | ", such as "tiled | scaled". A
            // missing, added or reordered entry therefore shows as one difference.
            add(list, "", items.join(" | "));
        }
        // Every widget's tooltip is read under "name hint", and widgets without a tooltip add
        // nothing.
        add(widget, " hint", widget->toolTip());
    }
    return texts;
}

// Each control whose text differs, as "control: shows '...', not '...'".
std::vector<std::string> wrongTexts(const std::map<std::string, std::string>& shown,
                                    const std::map<std::string, std::string>& expected) {
    // Keys are taken from both maps so that a text missing from the window and an unexpected extra
    // text are both reported.
    std::set<std::string> keys;
    for (const auto* texts : {&shown, &expected})
        for (const auto& [key, text] : *texts) keys.insert(key);
    std::vector<std::string> wrong;
    for (const std::string& key : keys) {
        const auto s = shown.find(key), e = expected.find(key);
        // A side without the key counts as an empty text. An extra label showing "Foo" yields
        // "name: shows 'Foo', not ''".
        const std::string showing = s == shown.end() ? "" : s->second;
        const std::string should = e == expected.end() ? "" : e->second;
        if (showing != should) wrong.push_back(key + ": shows '" + showing + "', not '" + should + "'");
    }
    return wrong;
}

// The About box's picture area as the user sees it, whichever of its labels shows it.
QImage aboutPictureShown(TfrmAbout& about) {
    // Grabs the whole dialog as rendered, copies the 500 by 350 area at offset 5,5, and converts
    // it to RGB32 so its pixels compare the same way as the reference pictures.
    return about.grab().toImage().copy(5, 5, 500, 350).convertToFormat(QImage::Format_RGB32);
}

QImage referencePicture(const std::string& language) {
    const QImage picture(QString::fromStdString(std::string(ORV_TEST_DATA_DIR) + "/about-" + language + ".png"));
    // A missing file fails only this expectation. The null image then counts as wholly different
    // through the size check in differingPixels.
    EXPECT_FALSE(picture.isNull()) << "no reference picture for " << language;
    return picture.convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ visibly between two pictures of one size (all of them when the sizes differ).
int differingPixels(const QImage& a, const QImage& b) {
    // Pictures of different sizes count as wholly different: 500x350 against 400x300 gives 175000.
    if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // The change is the sum of the absolute differences of the three channels, from 0 to
            // 765.
            const int change =
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            // Only a change above 60 counts. A pixel that is off by 20 in each channel sums to 60
            // and is not counted; one that is off by 61 in red alone is counted.
            differing += change > 60;
        }
    return differing;
}

class InterfaceLanguage : public ::testing::TestWithParam<const char*> {
protected:
    // Runs before each test, for each language. It writes the language file, then sets the
    // folders, then builds the window, in that order because the window reads all of them when it
    // is built.
    void SetUp() override {
        language = GetParam();
        orv::testing::writeFile(engineState().appDataFolder + "etc/prog.ini",
                                "[application]\r\nlanguage=" + language + "\r\n");
        // An empty input folder: nothing for the initial preview.
        const std::string empty = start.dir / "empty/";
        std::filesystem::create_directories(empty);
        // Input and output both point to the same empty folder.
        start.registry.setSettingKey("Paths", "WorkDir", empty);
        start.registry.setSettingKey("Paths", "OutDir", empty);
        TfrmMainSetup setup;
        setup.store = &start.store;
        // The setup points at start.store. Because start is declared before window, it is
        // destroyed after the window that uses it.
        window = std::make_unique<TfrmMain>(std::move(setup));
        // A fatal failure here ends SetUp, and the test body does not run.
        ASSERT_EQ(engineState().uiLanguage, language);
        window->show();
    }

    orv::testing::TeskgenStart start;
    std::string language;
    std::unique_ptr<TfrmMain> window;
};

TEST_P(InterfaceLanguage, EveryTextOfTheWindowsIsTheOneOfItsControl) {
    // Comparing against an empty vector makes a failure print the list of wrong texts.
    const std::vector<std::string> none;
    EXPECT_EQ(wrongTexts(shownTexts(*window), expectedTexts(kMainWindow, language)), none);
    auto* dialog = dynamic_cast<TfrmThumbnail*>(&window->materialImageDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(wrongTexts(shownTexts(*dialog), expectedTexts(kMaterialImageDialog, language)), none);
    // The wait popup is built on its own, outside the main window.
    TfrmWait popup;
    EXPECT_EQ(wrongTexts(shownTexts(popup), expectedTexts(kWaitPopup, language)), none);
}

TEST_P(InterfaceLanguage, AboutBoxFromTheLogoShowsThePictureOfTheLanguage) {
    const QImage german = referencePicture("de"), english = referencePicture("en");
    const int betweenLanguages = differingPixels(german, english);
    // If the two references were identical, the threshold below would be zero and no picture could
    // pass.
    ASSERT_GT(betweenLanguages, 0);
    QImage shown;
    // The zero-delay timer fires inside the modal loop that the click opens. It grabs the About
    // box, then rejects it so that the click returns.
    QTimer::singleShot(0, [&] {
        // If the active modal widget is not an About box, shown stays null and the assertion after
        // the click fails.
        if (auto* about = dynamic_cast<TfrmAbout*>(QApplication::activeModalWidget())) {
            shown = aboutPictureShown(*about);
            about->reject();
        }
    });
    emit window->Image1->clicked();
    ASSERT_FALSE(shown.isNull()) << "no About box";
    // Kept in the build folder to compare by eye when the count is off.
    shown.save(QString::fromStdString(std::string(ORV_BUILD_DIR) + "/about-shown-" + language + ".png"));
    // Near the picture of the language, far from the other one; rendering may differ a little.
    const QImage& expected = language == "de" ? german : english;
    // For example, references that differ in 40000 pixels allow fewer than 10000 differing pixels
    // against the expected picture.
    EXPECT_LT(differingPixels(shown, expected), betweenLanguages / 4);
}

TEST_P(InterfaceLanguage, QtsOwnButtonsSpeakTheLanguage) {
    std::string yes;
    // Same pattern as the About test: the timer reads the Yes button inside the message box's
    // modal loop, then closes the box.
    QTimer::singleShot(0, [&] {
        if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // A box without a Yes button leaves yes empty, and the check below fails.
            if (QAbstractButton* button = box->button(QMessageBox::Yes)) yes = button->text().toStdString();
            box->reject();
        }
    });
    TQtMessageBoxPresenter().showMessageBox("?", "teskgen", MB_YESNO, false);
    // The ampersand marks the mnemonic letter. Since Qt supplies the standard button texts, this
    // checks that Qt's own translation follows the interface language.
    EXPECT_EQ(yes, language == "de" ? "&Ja" : "&Yes");
}

INSTANTIATE_TEST_SUITE_P(Languages, InterfaceLanguage, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace orv
