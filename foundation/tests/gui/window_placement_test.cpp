// Window placement over faked screens and forms: what is stored, how a stored placement is
// clamped and put back; and the Qt adapter's round trip.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <variant>

#include "foundation/qt/qt_window_placement.h"
#include "foundation/settings/window_placement.h"
#include "qt_test_app.h"

namespace orv {
namespace {

// Two monitors side by side; the primary screen is 1920x1080.
class FakeScreen : public IPlacementScreen {
public:
    // The fake screen is fixed at 1920x1080 with two monitors, whatever the tests ask of it.
    std::int32_t width() const override { return 1920; }
    std::int32_t height() const override { return 1080; }
    std::int32_t monitorCount() const override { return 2; }
    TRect monitorWorkArea(std::int32_t index) const override { return index == 0 ? kLeft : kRight; }
    // A rectangle counts as on the right monitor only when its left edge is at 1920 or beyond, so
    // a window starting at 1919 belongs to monitor 0.
    std::int32_t monitorFromRect(const TRect& rect) const override { return rect.Left >= 1920 ? 1 : 0; }

    // Both work areas are 1040 high, 40 less than the monitor, so tests can tell work-area
    // clamping (bottom 1040) from whole-monitor clamping (bottom 1080).
    static constexpr TRect kLeft{0, 0, 1920, 1040};
    static constexpr TRect kRight{1920, 0, 3840, 1040};
};

// A 400x300 form at 100,100 on the left monitor.
class FakeForm : public IPlacementForm {
public:
    std::string className() const override { return "TfrmFake"; }
    std::int32_t left() const override { return l; }
    std::int32_t top() const override { return t; }
    std::int32_t width() const override { return w; }
    std::int32_t height() const override { return h; }
    void setBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override {
        l = left, t = top, w = width, h = height;
    }
    TWindowState windowState() const override { return state; }
    void setWindowState(TWindowState value) override { state = value; }
    void setVisible(bool value) override { visible = value; }
    bool positionScreenCenter() const override { return screenCenter; }
    bool sizeableBorder() const override { return sizeable; }
    TSizeConstraints constraints() const override { return limits; }
    std::int32_t monitorIndex() const override { return monitor; }
    // The work area follows the `monitor` field, so a test moves the form between monitors by
    // setting that field alone.
    TRect monitorWorkArea() const override { return monitor == 0 ? FakeScreen::kLeft : FakeScreen::kRight; }
    // The monitor size ignores the index, so setWindowPlacement clamps against 0..1920 and 0..1080
    // on either monitor.
    std::int32_t monitorWidth() const override { return 1920; }
    std::int32_t monitorHeight() const override { return 1080; }
    bool windowExists() const override { return hasWindow; }
    // While hasWindow is false this fails, which sends the code under test down its no-window
    // paths; that is the default.
    bool getWindowPlacement(TWindowPlacement& p) const override {
        if (!hasWindow) return false;
        p = placement;
        return true;
    }
    // The placement is recorded as given, so tests read back ShowCmd and NormalPosition.
    bool setWindowPlacement(const TWindowPlacement& p) override {
        placement = p;
        return true;
    }

    // When no usable placement is stored, getFormKey falls back to these bounds; for example, the
    // "Top stored as text" case returns Top 100 and 400x300.
    std::int32_t l = 100, t = 100, w = 400, h = 300;
    TWindowState state = TWindowState::wsNormal;
    bool visible = false, screenCenter = false, sizeable = true, hasWindow = false;
    TSizeConstraints limits;
    std::int32_t monitor = 0;
    // NormalPosition is left, top, right, bottom and matches the default bounds: 100+400=500,
    // 100+300=400.
    TWindowPlacement placement{SW_SHOWNORMAL, {}, {}, {100, 100, 500, 400}};
};

using Stored = std::map<std::string, std::variant<std::int32_t, std::string>>;

class WindowPlacementTest : public ::testing::Test {
protected:
    // The application name lets openIdentKey succeed; the last placement test clears it to make
    // opening fail.
    void SetUp() override {
        registry.setApplication("PlacementTest");
        registry.setVersion("1");
    }
    // Writes the values into the form's placement key (a fresh key each time).
    void store(const Stored& values) {
        // The key is deleted and created again so that values from an earlier case never leak into
        // the next one.
        ASSERT_TRUE(registry.openIdentKey());
        registry.Registry().deleteKey("Forms\\TfrmFake");
        ASSERT_TRUE(registry.Registry().openKey("Forms\\TfrmFake", true));
        for (const auto& [name, value] : values) {
            // Integers are written as integers and strings as text; the text values check how
            // readers treat a value of the wrong type.
            if (const auto* number = std::get_if<std::int32_t>(&value))
                registry.Registry().writeInteger(name, *number);
            else
                registry.Registry().writeString(name, std::get<std::string>(value));
        }
        registry.Registry().closeKey();
    }
    // The stored values (DWORDs only).
    std::map<std::string, std::int32_t> stored() {
        std::map<std::string, std::int32_t> values;
        EXPECT_TRUE(registry.openIdentKey());
        // When the form's key doesn't exist, the map stays empty.
        if (registry.Registry().openKey("Forms\\TfrmFake", false))
            for (const std::string& name : registry.Registry().getValueNames())
                values[name] = registry.Registry().readInteger(name);
        registry.Registry().closeKey();
        return values;
    }

    TAppRegistry registry;
    FakeScreen screen;
    FakeForm form;
};

// With all six values present the key is valid. Dropping any one of the four bounds makes it
// invalid, as the "without Height" case shows.
const Stored kComplete{{"Left", 10}, {"Top", 20}, {"Width", 640}, {"Height", 480}, {"State", 0}, {"MonitorNum", 0}};

// Takes its map by value and returns a changed copy; passing nullopt removes the value instead of
// setting it.
Stored with(Stored values, const std::string& name, std::optional<std::variant<std::int32_t, std::string>> value) {
    if (value)
        values[name] = *value;
    else
        values.erase(name);
    return values;
}

// Clamping happens only when the window lies entirely outside the work area, and it then moves to
// the nearer edge. Left 2000 with width 640 misses 0..1920 and becomes 1920-640=1280, while 1919
// overlaps by one pixel and stays. The constraints apply their first field as a minimum width and
// their last as a maximum height, and zero fields leave the size alone. Reading stops at the first
// missing or text value. The values before it are kept and the rest come from the form: text Top
// gives Left 10 but Top 100 and 400x300.
TEST_F(WindowPlacementTest, GetFormKeyReadsAndClampsTheStoredPlacement) {
    struct Case {
        const char* name;
        Stored values;
        std::int32_t formMonitor;
        TSizeConstraints limits;
        TFormKey expected;
    };
    const Case cases[] = {
        {"complete", kComplete, 0, {}, {true, 0, 10, 20, 640, 480, TWindowState::wsNormal}},
        {"entirely right of the work area", with(kComplete, "Left", 2000), 0, {},
         {true, 0, 1920 - 640, 20, 640, 480, TWindowState::wsNormal}},
        {"overlapping it by one pixel", with(kComplete, "Left", 1919), 0, {},
         {true, 0, 1919, 20, 640, 480, TWindowState::wsNormal}},
        {"entirely above it", with(kComplete, "Top", -481), 0, {}, {true, 0, 10, 0, 640, 480, TWindowState::wsNormal}},
        {"overlapping the top edge by one pixel", with(kComplete, "Top", -479), 0, {},
         {true, 0, 10, -479, 640, 480, TWindowState::wsNormal}},
        {"entirely left of it", with(kComplete, "Left", -641), 0, {}, {true, 0, 0, 20, 640, 480, TWindowState::wsNormal}},
        {"overlapping the left edge by one pixel", with(kComplete, "Left", -639), 0, {},
         {true, 0, -639, 20, 640, 480, TWindowState::wsNormal}},
        {"on the second monitor", with(kComplete, "MonitorNum", 1), 0, {},
         {true, 1, 1920, 20, 640, 480, TWindowState::wsNormal}},
        {"monitor 5 of 2 uses the form's own monitor", with(kComplete, "MonitorNum", 5), 1, {},
         {true, 0, 1920, 20, 640, 480, TWindowState::wsNormal}},
        {"width below the minimum", kComplete, 0, {700, 0, 0, 0}, {true, 0, 10, 20, 700, 480, TWindowState::wsNormal}},
        {"height above the maximum", kComplete, 0, {0, 0, 0, 400}, {true, 0, 10, 20, 640, 400, TWindowState::wsNormal}},
        {"maximized", with(kComplete, "State", 2), 0, {}, {true, 0, 10, 20, 640, 480, TWindowState::wsMaximized}},
        {"without Height", with(kComplete, "Height", std::nullopt), 0, {},
         {false, 0, 10, 20, 640, 300, TWindowState::wsNormal}},
        {"Top stored as text", with(kComplete, "Top", std::string("20")), 0, {},
         {false, 0, 10, 100, 400, 300, TWindowState::wsNormal}},
    };
    // Each case rewrites the key and resets the form's monitor and limits, so the cases don't
    // depend on one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.values);
        form.monitor = c.formMonitor;
        form.limits = c.limits;
        // The empty last argument reads the key stored under the form's class name, which is where
        // store() writes.
        const TFormKey key = getFormKey(registry, form, screen, "");
        EXPECT_EQ(key.Valid, c.expected.Valid);
        EXPECT_EQ(key.MonitorNum, c.expected.MonitorNum);
        EXPECT_EQ(key.Left, c.expected.Left);
        EXPECT_EQ(key.Top, c.expected.Top);
        EXPECT_EQ(key.Width, c.expected.Width);
        EXPECT_EQ(key.Height, c.expected.Height);
        EXPECT_EQ(key.State, c.expected.State);
    }
}

TEST_F(WindowPlacementTest, NoStoredPlacementKeepsTheFormsValuesAndApplyCentresIt) {
    // "Unknown" names a key that store() never writes, so nothing stored is found.
    const TFormKey key = getFormKey(registry, form, screen, "Unknown");
    EXPECT_FALSE(key.Valid);
    EXPECT_EQ(key.Left, 100);
    EXPECT_EQ(key.Width, 400);
    EXPECT_FALSE(applyFormKey(registry, form, screen, "Unknown"));
    // The form is centred on the full 1920x1080 monitor, not on the work area: (1920-400)/2=760
    // and (1080-300)/2=390.
    EXPECT_EQ(form.l, (1920 - 400) / 2);
    EXPECT_EQ(form.t, (1080 - 300) / 2);
    EXPECT_FALSE(showForm(registry, form, screen, "Unknown"));
}

// The stored state is minimized (1), but a maximized form comes back normal, not minimized.
TEST_F(WindowPlacementTest, ApplyFormKeyMovesAFixedFormWithoutResizingAndNeverRestoresMinimized) {
    store(with(kComplete, "State", 1));
    form.sizeable = false;
    form.state = TWindowState::wsMaximized;
    EXPECT_TRUE(applyFormKey(registry, form, screen, ""));
    // A non-sizeable form takes the stored position 10,20 but keeps its own 400x300 instead of
    // 640x480.
    EXPECT_EQ(std::tie(form.l, form.t, form.w, form.h), std::make_tuple(10, 20, 400, 300));
    EXPECT_EQ(form.state, TWindowState::wsNormal);

    form.sizeable = true;
    EXPECT_TRUE(applyFormKey(registry, form, screen, ""));
    EXPECT_EQ(std::tie(form.w, form.h), std::make_tuple(640, 480));
}

// Without a window, a normal form stores all its bounds, a maximized one stores only Show,
// MonitorNum and State, and a minimized one stores only Show and State.
TEST_F(WindowPlacementTest, SetFormKeyWithoutAWindowStoresByState) {
    struct Case {
        TWindowState state;
        std::map<std::string, std::int32_t> expected;
    };
    const Case cases[] = {
        {TWindowState::wsNormal,
         {{"Left", 100}, {"Top", 100}, {"Width", 400}, {"Height", 300}, {"Show", 1}, {"MonitorNum", 0}, {"State", 0}}},
        {TWindowState::wsMaximized, {{"Show", 3}, {"MonitorNum", 0}, {"State", 2}}},
        {TWindowState::wsMinimized, {{"Show", 2}, {"State", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        // The key is emptied first so that stored() sees only what setFormKey wrote.
        store({});
        form.state = c.state;
        setFormKey(registry, form, screen, "");
        EXPECT_EQ(stored(), c.expected);
    }
}

TEST_F(WindowPlacementTest, SetFormKeyWithAWindowStoresItsPlacement) {
    form.hasWindow = true;
    form.monitor = 1;
    // The stored size comes from NormalPosition: 2600-2000=600 by 450-50=400. MonitorNum comes
    // from form.monitor.
    form.placement = {SW_SHOWMAXIMIZED, {}, {}, {2000, 50, 2600, 450}};
    form.state = TWindowState::wsMaximized;
    setFormKey(registry, form, screen, "");
    EXPECT_EQ(stored(), (std::map<std::string, std::int32_t>{{"Left", 2000}, {"Top", 50}, {"Width", 600},
                                                             {"Height", 400}, {"Show", 3}, {"MonitorNum", 1},
                                                             {"State", 2}}));
    // And what was stored comes back.
    const TFormKey key = getFormKey(registry, form, screen, "");
    // Left 2000 overlaps the right monitor's work area 1920..3840, so nothing is clamped on the
    // way back.
    EXPECT_TRUE(key.Valid);
    EXPECT_EQ(std::tie(key.Left, key.Top, key.Width, key.Height), std::make_tuple(2000, 50, 600, 400));
}

// When the first flag is true, ShowCmd becomes SW_HIDE. When it is false, the stored Show value is
// used. The window's NormalPosition comes from the stored bounds: 10,20 plus 640x480 gives
// 650,500.
TEST_F(WindowPlacementTest, SetWindowPlacementShowCommandAndPartialReading) {
    form.hasWindow = true;
    form.placement.ShowCmd = SW_SHOWMINIMIZED;
    store(with(kComplete, "Show", 3));
    setWindowPlacement(registry, form, true, "");
    EXPECT_EQ(form.placement.ShowCmd, SW_HIDE);
    EXPECT_EQ(form.placement.NormalPosition, (TRect{10, 20, 650, 500}));

    form.placement.ShowCmd = SW_SHOWMINIMIZED;
    setWindowPlacement(registry, form, false, "");
    EXPECT_EQ(form.placement.ShowCmd, 3);

    // "Show" missing gives a normal window; stored as text, the fetched command stays.
    store(with(kComplete, "Show", std::nullopt));
    setWindowPlacement(registry, form, false, "");
    EXPECT_EQ(form.placement.ShowCmd, SW_SHOWNORMAL);
    form.placement.ShowCmd = SW_SHOWMINIMIZED;
    store(with(kComplete, "Show", std::string("3")));
    setWindowPlacement(registry, form, true, "");
    // Show stored as text leaves the fetched command in place even with the flag true, so it is
    // not SW_HIDE here.
    EXPECT_EQ(form.placement.ShowCmd, SW_SHOWMINIMIZED);

    // Without MonitorNum the four values are still taken, the show command stays.
    form.placement.ShowCmd = SW_SHOWMINIMIZED;
    store(with(with(kComplete, "MonitorNum", std::nullopt), "Width", 3000));
    setWindowPlacement(registry, form, true, "");
    EXPECT_EQ(form.placement.ShowCmd, SW_SHOWMINIMIZED);
    // Width 3000 is cut to the 1920-wide monitor: right = 10+1920 = 1930.
    EXPECT_EQ(form.placement.NormalPosition, (TRect{10, 20, 1930, 500})); // width cut to the monitor
}

// A stored State 2 with the flag true gives SW_SHOWMAXIMIZED, shows the form and maximizes it. The
// flag false gives SW_HIDE and leaves the form hidden.
TEST_F(WindowPlacementTest, ApplyWindowPlacementAndShowFormSetTheShowCommand) {
    form.hasWindow = true;
    store(with(kComplete, "State", 2));
    EXPECT_TRUE(applyWindowPlacement(registry, form, screen, "", true));
    EXPECT_EQ(form.placement.ShowCmd, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(form.visible);
    EXPECT_EQ(form.state, TWindowState::wsMaximized);
    EXPECT_TRUE(applyWindowPlacement(registry, form, screen, "", false));
    EXPECT_EQ(form.placement.ShowCmd, SW_HIDE);
    EXPECT_FALSE(form.visible);

    store(with(kComplete, "State", 1));
    EXPECT_TRUE(showForm(registry, form, screen, ""));
    // showForm with a stored minimized state uses SW_MINIMIZE and still restores the stored normal
    // bounds.
    EXPECT_EQ(form.placement.ShowCmd, SW_MINIMIZE);
    EXPECT_EQ(form.placement.NormalPosition, (TRect{10, 20, 650, 500}));
}

TEST_F(WindowPlacementTest, WithoutTheSettingsKeyTheFormIsCentredAndKeptOnItsMonitor) {
    registry.setApplication(""); // the identification key can't be opened
    struct Case {
        const char* name;
        bool screenCenter;
        std::int32_t monitor, left, top;
        TRect formKey;   // getFormKey: within the monitor's work area (the second from 1920)
        TRect placement; // setWindowPlacement: within the monitor's 1920x1080, from 0
    };
    // Centred case: getFormKey uses the second work area, so 1920+(1920-400)/2=2680 and
    // (1040-300)/2=370. setWindowPlacement uses the monitor from 0, so 760 and 390. Past the
    // edges: the work area pulls the bottom to 1040 (top 740), while the monitor pulls it to 1080
    // (top 780).
    const Case cases[] = {
        {"centred on the second monitor", true, 1, 2000, 100, {2680, 370, 3080, 670}, {760, 390, 1160, 690}},
        {"past the right and bottom edges", false, 0, 1800, 900, {1520, 740, 1920, 1040}, {1520, 780, 1920, 1080}},
        {"before the left and top edges", false, 0, -50, -20, {0, 0, 400, 300}, {0, 0, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.screenCenter = c.screenCenter;
        form.monitor = c.monitor;
        form.setBounds(c.left, c.top, 400, 300);
        const TFormKey key = getFormKey(registry, form, screen, "");
        EXPECT_FALSE(key.Valid);
        EXPECT_EQ((TRect{key.Left, key.Top, key.Left + key.Width, key.Top + key.Height}), c.formKey);

        // The window exists only for setWindowPlacement and is removed again, so the next case's
        // getFormKey runs without one.
        form.hasWindow = true;
        form.placement.ShowCmd = SW_SHOWMINIMIZED;
        setWindowPlacement(registry, form, false, "");
        EXPECT_EQ(form.placement.NormalPosition, c.placement);
        EXPECT_EQ(form.placement.ShowCmd, SW_SHOWMINIMIZED); // the window's own command stays
        form.hasWindow = false;
    }
}

// Lets the offscreen platform deliver what a call asked of a window.
void settle() {
    // Runs a few rounds of the event loop.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The offscreen platform gives windows a frame of a few pixels, so a form whose frame and
// client area were mixed up comes back shifted.
TEST_F(WindowPlacementTest, QtWidgetComesBackInTheStateAndNormalFrameItWasSavedIn) {
    // The QApplication has to exist before any QWidget is created.
    orv::testing::qtTestApp();
    TQtPlacementScreen qtScreen;
    enum class Saved { hiddenNormal, hiddenMaximized, maximized, minimized };
    struct Case {
        const char* name;
        Saved saved;
        bool maximized, minimized; // what the user gets back, always shown
    };
    const Case cases[] = {
        {"hidden", Saved::hiddenNormal, false, false},
        {"hidden while maximized", Saved::hiddenMaximized, true, false},
        {"maximized", Saved::maximized, true, false},
        {"minimized", Saved::minimized, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QRect normalFrame;
        {
            QWidget first;
            first.resize(320, 240);
            first.move(40, 60);
            first.show();
            settle();
            normalFrame = first.frameGeometry();
            // Qt's move() places the frame, so the frame's top-left must be 40,60 before anything
            // is saved.
            ASSERT_EQ(normalFrame.topLeft(), QPoint(40, 60));
            // The order matters. Only the minimized case minimizes. The maximized and
            // hidden-while-maximized cases maximize, and both hidden cases hide last, so
            // hiddenMaximized is maximized before it is hidden.
            if (c.saved == Saved::minimized) first.showMinimized();
            if (c.saved != Saved::minimized && c.saved != Saved::hiddenNormal) first.showMaximized();
            if (c.saved == Saved::hiddenNormal || c.saved == Saved::hiddenMaximized) first.hide();
            settle();
            // The form is wrapped after the state changes and saved before `first` is destroyed at
            // the end of the block. Both widgets use "TfrmQt", so `second` reads what `first`
            // wrote.
            TQtPlacementForm firstForm(first, "TfrmQt");
            setFormKey(registry, firstForm, qtScreen, "");
        }

        QWidget second;
        TQtPlacementForm secondForm(second, "TfrmQt");
        setWindowPlacement(registry, secondForm, false, "");
        settle();
        // Every case is expected to come back shown, the hidden ones included.
        EXPECT_TRUE(second.isVisible());
        EXPECT_EQ(second.isMaximized(), c.maximized);
        EXPECT_EQ(second.isMinimized(), c.minimized);
        second.showNormal();
        settle();
        // After showNormal, both the frame and the client size must match the original. A frame
        // stored as a client area, or the reverse, would come back shifted by the frame width.
        EXPECT_EQ(second.frameGeometry(), normalFrame);
        EXPECT_EQ(second.size(), QSize(320, 240));
    }
}

TEST_F(WindowPlacementTest, QtWidgetComesBackWhereItWas) {
    orv::testing::qtTestApp();
    QWidget first;
    first.resize(320, 240);
    first.move(40, 60);
    TQtPlacementForm firstForm(first, "TfrmQt");
    TQtPlacementScreen qtScreen;
    // Guards the rest of the test in case the offscreen platform reports no screen.
    ASSERT_GE(qtScreen.monitorCount(), 1);
    setFormKey(registry, firstForm, qtScreen, "");

    QWidget second;
    TQtPlacementForm secondForm(second, "TfrmQt");
    // The first widget was never shown, yet its position and size still come back through the
    // stored key.
    EXPECT_TRUE(applyFormKey(registry, secondForm, qtScreen, ""));
    EXPECT_EQ(second.pos(), QPoint(40, 60));
    EXPECT_EQ(second.size(), QSize(320, 240));
}

} // namespace
} // namespace orv
