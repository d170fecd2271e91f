// Every caption of the main window and of the material-image dialog fits its control, in
// German and in English: the width the text needs against the width the control has.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/ui/main_window.h"
#include "generator/tests/window_start.h"
#include "generator/ui/thumbnail_dialog.h"

namespace orv {
namespace {

// The controls of `form` whose caption doesn't fit, each as "name: needed > has".
std::vector<std::string> cutCaptions(QWidget& form) {
    // Collects one entry per control that is too narrow, so an empty result means every caption
    // fits.
    std::vector<std::string> cut;
    // Compares the width a caption needs with the control's current width, and reports only
    // controls whose top-level window is the form itself.
    auto check = [&](QWidget* widget, int needed) {
        // A dialog owned by the form is checked on its own.
        if (widget->window() == &form && needed > widget->width())
            cut.push_back(widget->objectName().toStdString() + " '" +
                          widget->property("caption").toString().toStdString() + "': " + std::to_string(needed) +
                          " > " + std::to_string(widget->width()));
    };
    for (QLabel* label : form.findChildren<QLabel*>()) {
        // A word-wrapped label can spread its text over several lines, so the advance of one line
        // says nothing about it. An empty label has nothing to cut.
        if (label->text().isEmpty() || label->wordWrap()) continue;
        // The caption is kept in a dynamic property so that the shared check can quote it for
        // labels, buttons and groups alike.
        label->setProperty("caption", label->text());
        // The needed width is the text's advance plus margin and frame on both sides. A 90 px text
        // with margin 2 and frame 1 needs 96 px.
        check(label, label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
                         2 * label->frameWidth());
    }
    for (QAbstractButton* button : form.findChildren<QAbstractButton*>()) {
        if (button->text().isEmpty()) continue;
        button->setProperty("caption", button->text());
        // The style's size hint already holds the text, any icon or indicator, and the button
        // padding.
        check(button, button->sizeHint().width());
    }
    for (QGroupBox* group : form.findChildren<QGroupBox*>()) {
        if (group->title().isEmpty()) continue;
        group->setProperty("caption", group->title());
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        // The checkbox sub-control is requested only for checkable groups, so the style places the
        // label after it and the label rect starts further right.
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        // The label rect's left inset is added once before and once after the title, which gives
        // the same room on the right as on the left.
        check(group, label.left() + group->fontMetrics().horizontalAdvance(group->title()) + label.left());
    }
    return cut;
}

// The parameter is the interface language code, "de" or "en".
class CaptionFit : public ::testing::TestWithParam<const char*> {};

TEST_P(CaptionFit, EveryCaptionOfBothWindowsFits) {
    orv::testing::TeskgenStart start;
    // The language file is written before the window exists so that the window is built in that
    // language.
    orv::testing::writeFile(engineState().appDataFolder + "etc/prog.ini",
                            std::string("[application]\r\nlanguage=") + GetParam() + "\r\n");

    TfrmMainSetup setup;
    setup.store = &start.store;
    TfrmMain window(std::move(setup));
    // Without this check, the test would measure the captions of whichever language the engine
    // fell back to.
    ASSERT_EQ(engineState().uiLanguage, GetParam());
    // Widths are meaningful only after the window is shown and laid out.
    window.show();
    for (int page = 0; page < window.PageControlSettings->count(); ++page) {
        // Each settings page is made current in turn so that its controls have the sizes the user
        // sees, and a failure names the page.
        window.PageControlSettings->setCurrentIndex(page);
        EXPECT_EQ(cutCaptions(window), std::vector<std::string>{}) << "page " << page;
    }
    auto* dialog = dynamic_cast<TfrmThumbnail*>(&window.materialImageDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    EXPECT_EQ(cutCaptions(*dialog), std::vector<std::string>{});
    // A picture of the dialog is kept in the build folder for each language, to look at by eye.
    dialog->grab().save(QString::fromStdString(std::string(ORV_BUILD_DIR) + "/thumbnail-dialog-" + GetParam() + ".png"));
    dialog->hide();
}

// Test names end in the language code.
INSTANTIATE_TEST_SUITE_P(Languages, CaptionFit, ::testing::Values("de", "en"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
} // namespace orv
