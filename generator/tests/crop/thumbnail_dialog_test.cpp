// The material-image dialog on the offscreen platform: OK's stored values, the crop frame
// kept on the picture, the list steps, the wait popup and the empty package input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <filesystem>

#include "crop_fixture.h"
#include "foundation/core/dialogs.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/interface_texts.h"
#include "generator/engine/imaging/magick_runner.h"
#include "generator/ui/thumbnail_dialog.h"
#include "generator/ui/wait_popup.h"

namespace orv::crop_test {
namespace {

class ThumbnailDialog : public CropTest {
protected:
    void SetUp() override {
        CropTest::SetUp();
        makePicture("64x64", "white", input + "a.png");
        makePicture("64x64", "black", input + "b.png");
    }

    std::unique_ptr<TfrmThumbnail> makeDialog(bool packageInput = false) {
        return std::make_unique<TfrmThumbnail>(TfrmThumbnailSetup{[packageInput] { return packageInput; }, &small},
                                               nullptr);
    }

    QLabel small; // the main window's small preview
};

// A drag of the left mouse button from `from` by `by` (points of the widget at the start).
void drag(QWidget* widget, const QPoint& from, const QPoint& by) {
    const QPoint start = widget->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent move(QEvent::MouseMove, from + by, start + by, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, from + by, start + by, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(ThumbnailDialog, OkWithoutSmallSizesTicksTheTwoHundredSize) {
    EngineState& engine = engineState();
    auto dialog = makeDialog();
    dialog->FormShow();
    ASSERT_EQ(dialog->entries(), (std::vector<std::string>{"a.png", "b.png"}));
    dialog->cbPreviewOLD->setChecked(false);
    dialog->cbPreviewSM->setChecked(false);
    dialog->imgCrop->setFrame({30, 40, 120, 120});

    dialog->btnOk->click();

    EXPECT_TRUE(dialog->cbPreviewSM->isChecked());
    const MaterialImageSettings& stored = engine.materialImages;
    EXPECT_TRUE(stored.previewSM);
    EXPECT_FALSE(stored.previewOld);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(stored.cropOffsetX, 30);
    EXPECT_EQ(stored.cropOffsetY, 40);
    EXPECT_EQ(stored.cropX, 120);
    EXPECT_EQ(stored.cropY, 120);
    EXPECT_EQ(stored.previewResX, 2000);
    EXPECT_EQ(stored.previewResY, 1500);
    EXPECT_EQ(engine.selectedPreviewFile, input + "a.png");
    EXPECT_FALSE(small.pixmap().isNull()); // the crop preview reached the main window
    EXPECT_TRUE(dialog->editPreviewX->text().isEmpty()); // emptied on close
}

// Keeps the texts of the message boxes and answers OK.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    std::int32_t showMessageBox(const std::string& text, const std::string&, std::int32_t, bool) override {
        texts.push_back(text);
        return IDOK;
    }
    std::vector<std::string> texts;
};

TEST_F(ThumbnailDialog, CloseWithoutAUsableSizeIsRefusedWithItsText) {
    const auto presenter = std::make_shared<RecordingPresenter>();
    setMessageBoxPresenter(presenter);
    auto dialog = makeDialog();
    dialog->FormShow();
    dialog->show();
    dialog->cbPreviewOLD->setChecked(false);
    dialog->cbPreviewSM->setChecked(false);
    dialog->cbPreviewL->setChecked(true);
    dialog->editPreviewX->setText("0");
    emit dialog->editPreviewX->returnPressed();
    ASSERT_EQ(engineState().materialImages.previewResX, 0);

    static_cast<QDialog*>(dialog.get())->done(QDialog::Accepted); // a close that is no Cancel
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(presenter->texts,
              std::vector<std::string>{"Material images resolution is wrong! Please correct it.\n\r\n\r0x1500"});
    EXPECT_EQ(dialog->editPreviewX->text(), "0");

    dialog->btnCancel->click(); // always allowed
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(presenter->texts.size(), 1u);
    setMessageBoxPresenter(nullptr);
}

TEST_F(ThumbnailDialog, SizeBoxesSetAtShowCutNothingBeforeThePictureIsThere) {
    auto dialog = makeDialog();
    // Stored sizes that differ from the boxes: showing ticks them, which runs their handlers.
    EngineState& engine = engineState();
    engine.materialImages.previewOld = !dialog->cbPreviewOLD->isChecked();
    engine.materialImages.previewSM = !dialog->cbPreviewSM->isChecked();
    int cutsWithoutPicture = 0;
    setMagickObserver([&](MagickTool tool, const std::vector<std::string>& args) {
        const bool cut = std::find(args.begin(), args.end(), "-crop") != args.end();
        if (tool == MagickTool::Convert && cut && !std::filesystem::exists(engine.tempFolder + "texture.png"))
            ++cutsWithoutPicture;
    });
    dialog->FormShow();
    setMagickObserver({});
    EXPECT_EQ(cutsWithoutPicture, 0);
    EXPECT_FALSE(dialog->imgPreview->pixmap().isNull());
    EXPECT_EQ(dialog->cbPreviewOLD->isChecked(), engine.materialImages.previewOld);
    // Two textures: all listed, nothing left to load.
    EXPECT_EQ(dialog->entries().size(), 2u);
    EXPECT_FALSE(dialog->btnLoadMore->isEnabled());
    EXPECT_FALSE(dialog->btnLoadAll->isEnabled());
}

TEST_F(ThumbnailDialog, BigSizeEditsAreEnabledExactlyWhileTheBigSizeIsTicked) {
    auto dialog = makeDialog();
    dialog->FormShow();
    EXPECT_FALSE(dialog->editPreviewX->isEnabled());
    dialog->cbPreviewL->setChecked(true);
    EXPECT_TRUE(dialog->editPreviewX->isEnabled());
    EXPECT_TRUE(dialog->editPreviewY->isEnabled());
    dialog->cbPreviewL->setChecked(false);
    EXPECT_FALSE(dialog->editPreviewX->isEnabled());
    EXPECT_FALSE(dialog->editPreviewY->isEnabled());
}

TEST_F(ThumbnailDialog, CropFrameCannotLeaveThePicture) {
    auto dialog = makeDialog();
    dialog->FormShow();
    dialog->show();
    // The dialog as a picture beside the build, to look at.
    dialog->grab().save(QString::fromStdString(std::string(ORV_BUILD_DIR) + "/thumbnail-dialog.png"));
    TCropFrame* frame = dialog->imgCrop;
    ASSERT_TRUE(frame->isActive());
    ASSERT_EQ(frame->geometry(), QRect(0, 0, 100, 100));

    drag(frame, {50, 50}, {1000, 700}); // moved far beyond the bottom-right corner
    EXPECT_EQ(frame->geometry(), QRect(412, 412, 100, 100));
    EXPECT_EQ(dialog->lblOffset->text(), "Offset (412x412)");

    drag(frame, {2, 2}, {-2000, -2000}); // the top-left handle pulled beyond the other corner
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 512, 512));

    drag(frame, {509, 509}, {-600, -600}); // the bottom-right handle: never below 10x10
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 10, 10));

    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(frame, &left); // already at the edge
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 10, 10));
    QKeyEvent grow(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
    QApplication::sendEvent(frame, &grow);
    EXPECT_EQ(frame->geometry(), QRect(0, 0, 11, 11)); // the preview cut keeps it square
    EXPECT_EQ(dialog->lblZoom->text(), "Zoom (11x11)");

    // A stored frame outside the picture is put back on it.
    frame->setFrame({700, -30, 100, 100});
    EXPECT_EQ(frame->geometry(), QRect(412, 0, 100, 100));
}

TEST_F(ThumbnailDialog, ListStepsAndAnotherPictureBehindTheWaitPopup) {
    for (int i = 2; i < 40; ++i) orv::testing::writeFile(input + "t" + std::to_string(10 + i) + ".png", "x");
    auto dialog = makeDialog();
    dialog->FormShow();
    EXPECT_EQ(dialog->entries().size(), 10u);
    EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::black)); // a.png is white
    EXPECT_TRUE(dialog->btnLoadMore->isEnabled());

    dialog->btnLoadMore->click();
    EXPECT_EQ(dialog->entries().size(), 20u);
    EXPECT_EQ(dialog->ListBox1->currentRow(), 0);
    EXPECT_FALSE(std::filesystem::exists(engineState().tempFolder + "texture.png"));
    dialog->btnLoadAll->click(); // texture input: no question
    EXPECT_EQ(dialog->entries().size(), 40u);
    EXPECT_EQ(dialog->ListBox1->count(), 40);
    EXPECT_FALSE(dialog->btnLoadMore->isEnabled());
    EXPECT_FALSE(dialog->btnLoadAll->isEnabled());

    // A click on b.png converts it while the popup is on screen.
    bool popupDuringConversion = false;
    setMagickObserver([&](MagickTool, const std::vector<std::string>&) {
        const TfrmWait* popup = TWaitPopupScope::current();
        if (popup && popup->isVisible() && popup->lblWait->text().toStdString() == txtImageLoading) popupDuringConversion = true;
    });
    dialog->ListBox1->setCurrentRow(1);
    setMagickObserver({});
    EXPECT_TRUE(popupDuringConversion);
    EXPECT_EQ(TWaitPopupScope::current(), nullptr);
    EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::white)); // b.png is black
    EXPECT_TRUE(dialog->imgCrop->isActive());
    EXPECT_FALSE(dialog->imgPreview->pixmap().isNull());
}

// Load steps whose names sort before the entry shown: that entry stays selected in its new
// row, another entry can be clicked and OK records the one on screen.
TEST_F(ThumbnailDialog, LoadStepsKeepTheShownEntrySelected) {
    struct Case {
        const char* name;
        int pngs, jpgs;   // p01.png.., j01.jpg..; the first listing takes ten .png names
        int moreClicks;   // "Load 10 more" clicks, then "Load all"
        std::size_t listed;
    };
    for (const Case& c : {Case{"load 10 more", 10, 16, 1, 20}, Case{"load all", 30, 10, 0, 40}}) {
        SCOPED_TRACE(c.name);
        const std::string in = folder(c.name);
        engineState().inputFolder = in;
        auto name = [](char kind, int i) { return std::string(1, kind) + (i < 10 ? "0" : "") + std::to_string(i); };
        for (int i = 1; i <= c.pngs; ++i) orv::testing::writeFile(in + name('p', i) + ".png", "x");
        for (int i = 1; i <= c.jpgs; ++i) orv::testing::writeFile(in + name('j', i) + ".jpg", "x");
        makePicture("64x64", "white", in + "p05.png");
        makePicture("64x64", "black", in + "j05.jpg");
        auto dialog = makeDialog();
        dialog->FormShow();
        dialog->ListBox1->setCurrentRow(4);
        ASSERT_EQ(dialog->ListBox1->currentItem()->text().toStdString(), "p05.png");
        ASSERT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::black));

        for (int i = 0; i < c.moreClicks; ++i) dialog->btnLoadMore->click();
        if (c.moreClicks == 0) dialog->btnLoadAll->click();
        ASSERT_EQ(dialog->entries().size(), c.listed);
        // j01..j10 now stand before p05.
        EXPECT_EQ(dialog->ListBox1->currentRow(), 14);
        ASSERT_NE(dialog->ListBox1->currentItem(), nullptr);
        EXPECT_EQ(dialog->ListBox1->currentItem()->text().toStdString(), "p05.png");
        EXPECT_EQ(dialog->ListBox1->selectedItems().size(), 1);
        EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::black)); // still the white p05

        dialog->ListBox1->setCurrentRow(4);
        ASSERT_EQ(dialog->ListBox1->currentItem()->text().toStdString(), "j05.jpg");
        EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::white)); // the black j05 on screen
        dialog->btnOk->click();
        EXPECT_EQ(engineState().selectedPreviewFile, in + "j05.jpg");
    }
}

// The input folder typed in another letter case is found, as the job finds it.
TEST_F(ThumbnailDialog, InputFolderIsFoundIgnoringCase) {
    engineState().inputFolder = dir / "IN PUT/";
    auto dialog = makeDialog();
    dialog->FormShow();
    EXPECT_EQ(dialog->entries(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_TRUE(dialog->btnOk->isEnabled());
    EXPECT_FALSE(dialog->imgmain->pixmap().isNull());
    EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::black)); // the white a.png

    dialog->ListBox1->setCurrentRow(1);
    EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::white)); // the black b.png
}

TEST_F(ThumbnailDialog, PackageInputListsTheTexturesFetchedInSteps) {
    for (int i = 10; i < 22; ++i) orv::testing::writeFile(input + "m" + std::to_string(i) + ".mat", "dif 0 0 0\r\n");
    auto dialog = makeDialog(true);
    dialog->FormShow();
    // Ten definitions got their plain-colour texture in the preview folder; two wait.
    ASSERT_EQ(dialog->entries().size(), 10u);
    EXPECT_EQ(dialog->entries().front(), "m10.jpg");
    EXPECT_EQ(engineState().packageFiles, (std::vector<std::string>{"m20.mat", "m21.mat"}));
    EXPECT_EQ(dialog->imgCrop->frameColor(), QColor(Qt::white)); // a black texture

    bool popupWhileFetching = false;
    setMagickObserver([&](MagickTool, const std::vector<std::string>&) {
        const TfrmWait* popup = TWaitPopupScope::current();
        popupWhileFetching |= popup && popup->lblWait->text().toStdString() == txtGeneratingPreviews;
    });
    dialog->btnLoadMore->click();
    setMagickObserver({});
    EXPECT_TRUE(popupWhileFetching);
    EXPECT_EQ(dialog->entries().size(), 12u);
    EXPECT_TRUE(engineState().packageFiles.empty());
    EXPECT_FALSE(dialog->btnLoadMore->isEnabled());
}

TEST_F(ThumbnailDialog, NothingToShowEmptiesTheListAndDisablesTheControls) {
    // Package input without packages; texture input with nothing but companion maps.
    orv::testing::writeFile(folder("maps") + "wood_normal.png", "x");
    for (const bool packages : {true, false}) {
        SCOPED_TRACE(packages);
        engineState().inputFolder = packages ? input : folder("maps");
        auto dialog = makeDialog(packages);
        dialog->prepareInitialPreview({"old.png"});
        ASSERT_EQ(dialog->ListBox1->count(), 1);

        dialog->FormShow();
        EXPECT_EQ(dialog->ListBox1->count(), 0);
        EXPECT_TRUE(dialog->entries().empty());
        for (QWidget* control : {static_cast<QWidget*>(dialog->btnOk), static_cast<QWidget*>(dialog->gbMatImgRes),
                                 dialog->Panel2, dialog->Panel5})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_TRUE(dialog->btnCancel->isEnabled());

        dialog->btnCancel->click();
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_TRUE(dialog->btnOk->isEnabled());
    }
}

} // namespace
} // namespace orv::crop_test
