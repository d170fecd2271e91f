// Window placement in the settings store: reading, clamping and writing a form's placement.
#include "foundation/settings/window_placement.h"

#include <optional>

namespace orv {

namespace {

// A DWORD value, or nothing when it is missing or of another type.
std::optional<std::int32_t> readDword(platform::Registry& reg, const char* name) {
    // Any ERegistryException from readInteger is turned into nothing, so callers only see a value
    // or its absence and never have to catch.
    if (!reg.valueExists(name)) return std::nullopt;
    try {
        return reg.readInteger(name);
    } catch (const ERegistryException&) {
        return std::nullopt;
    }
}

// The stored ordinals 1 and 2 come back as minimized and maximized; 0 and any other number, such
// as -1 or 7, come back as normal.
TWindowState stateFromInt(std::int32_t value) {
    switch (value) {
    case 1: return TWindowState::wsMinimized;
    case 2: return TWindowState::wsMaximized;
    default: return TWindowState::wsNormal;
    }
}

// 0 means no limit.
void applyConstraints(const TSizeConstraints& c, std::int32_t& width, std::int32_t& height) {
    // Minimums are applied before maximums, so with a contradictory pair (MinWidth 500, MaxWidth
    // 300) a width of 200 becomes 500 and then 300: the maximum wins.
    if (c.MinWidth > 0 && width < c.MinWidth) width = c.MinWidth;
    if (c.MaxWidth > 0 && width > c.MaxWidth) width = c.MaxWidth;
    if (c.MinHeight > 0 && height < c.MinHeight) height = c.MinHeight;
    if (c.MaxHeight > 0 && height > c.MaxHeight) height = c.MaxHeight;
}

// Centres the form on the primary screen, keeping its size.
void centreOnPrimary(IPlacementForm& form, const IPlacementScreen& screen) {
    // With a 1920x1080 primary screen an 800x600 form lands at (560, 240); a form larger than the
    // screen gets a negative position.
    const std::int32_t w = form.width();
    const std::int32_t h = form.height();
    form.setBounds((screen.width() - w) / 2, (screen.height() - h) / 2, w, h);
}

// Converts a size to the edge form TRect keeps: (10, 20, 300, 200) gives Right 310 and Bottom 220,
// so width() and height() return 300 and 200 again.
TRect rectOf(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    return {left, top, left + width, top + height};
}

} // namespace

// The path is relative, so it is only meaningful once openIdentKey has succeeded.
std::string formPlacementKey(const TAppRegistry& registry, const IPlacementForm& form, const std::string& pName) {
    return registry.FormsKeyName() + "\\" + (pName.empty() ? form.className() : pName);
}

void setFormKey(TAppRegistry& registry, const IPlacementForm& form, const IPlacementScreen& screen,
                const std::string& pName) {
    // Without the identification key nothing is written and no error is shown; a failed placement
    // key is reported and closed.
    if (!registry.openIdentKey()) return;
    platform::Registry& reg = registry.Registry();
    if (!reg.openKey(formPlacementKey(registry, form, pName), true)) {
        registry.showSetDataError();
        reg.closeKey();
        return;
    }
    const TWindowState state = form.windowState();
    // With a platform window the restored rectangle from the platform is stored even while the
    // form is maximized or minimized; if getWindowPlacement fails, only MonitorNum and State are
    // written and the old rectangle values stay.
    if (form.windowExists()) {
        TWindowPlacement placement;
        if (form.getWindowPlacement(placement)) {
            const TRect& r = placement.NormalPosition;
            reg.writeInteger("Left", r.Left);
            reg.writeInteger("Top", r.Top);
            reg.writeInteger("Width", r.width());
            reg.writeInteger("Height", r.height());
            reg.writeInteger("Show", placement.ShowCmd);
        }
        reg.writeInteger("MonitorNum", form.monitorIndex());
    } else {
        // Without a window the form's bounds are stored only in the normal state; otherwise the
        // previously stored rectangle is kept.
        if (state == TWindowState::wsNormal) {
            reg.writeInteger("Left", form.left());
            reg.writeInteger("Top", form.top());
            reg.writeInteger("Width", form.width());
            reg.writeInteger("Height", form.height());
        }
        reg.writeInteger("Show", state == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
                                 : state == TWindowState::wsMinimized ? SW_SHOWMINIMIZED
                                                                      : SW_SHOWNORMAL);
        // A minimized form's bounds don't pick a monitor; the stored MonitorNum stays as it was.
        if (state != TWindowState::wsMinimized)
            reg.writeInteger("MonitorNum",
                             screen.monitorFromRect(rectOf(form.left(), form.top(), form.width(), form.height())));
    }
    reg.writeInteger("State", static_cast<std::int32_t>(state));
    reg.closeKey();
}

TFormKey getFormKey(TAppRegistry& registry, const IPlacementForm& form, const IPlacementScreen& screen,
                    const std::string& pName) {
    // The record starts from the form's current values, so anything not read back keeps the form's
    // own value.
    TFormKey key;
    key.Left = form.left();
    key.Top = form.top();
    key.Width = form.width();
    key.Height = form.height();
    key.State = form.windowState();
    key.MonitorNum = form.monitorIndex();
    // wa is replaced only by the work area of a stored monitor whose index exists.
    TRect wa = form.monitorWorkArea();

    if (!registry.openIdentKey()) {
        if (form.positionScreenCenter()) {
            // Centred within the work area, then pulled back inside it: with wa (0,0,1920,1040),
            // Left 1500 and Width 800 gives Left 1120.
            key.Left = (wa.width() - key.Width) / 2 + wa.Left;
            key.Top = (wa.height() - key.Height) / 2 + wa.Top;
        }
        if (key.Left + key.Width > wa.Right) key.Left = wa.Right - key.Width;
        if (key.Top + key.Height > wa.Bottom) key.Top = wa.Bottom - key.Height;
        if (key.Left < 0) key.Left = wa.Left;
        if (key.Top < 0) key.Top = wa.Top;
    } else {
        platform::Registry& reg = registry.Registry();
        if (reg.openKey(formPlacementKey(registry, form, pName), false)) {
            // The record is valid once the key opens; each failed read clears it. A missing
            // MonitorNum is allowed, an unreadable one isn't.
            key.Valid = true;
            if (reg.valueExists("MonitorNum")) {
                if (auto monitor = readDword(reg, "MonitorNum")) {
                    key.MonitorNum = *monitor;
                    // An index outside 0..monitorCount()-1 becomes 0, while wa stays the form's
                    // current monitor's area.
                    if (key.MonitorNum >= 0 && key.MonitorNum < screen.monitorCount())
                        wa = screen.monitorWorkArea(key.MonitorNum);
                    else
                        key.MonitorNum = 0;
                } else {
                    key.Valid = false;
                }
            }
            // Read in order; the first missing or mistyped value ends the reading.
            std::int32_t* const targets[] = {&key.Left, &key.Top, &key.Width, &key.Height};
            const char* const names[] = {"Left", "Top", "Width", "Height"};
            // Values read before the first failure stay in the record although Valid is false.
            for (int i = 0; key.Valid && i < 4; ++i) {
                if (auto value = readDword(reg, names[i]))
                    *targets[i] = *value;
                else
                    key.Valid = false;
            }
            if (key.Valid) {
                if (auto state = readDword(reg, "State"))
                    key.State = stateFromInt(*state);
                else
                    key.Valid = false;
            }
        }
        // closeKey runs whether or not openKey succeeded.
        reg.closeKey();
    }

    // Constraints and the pull-back apply in both branches and to an invalid record too.
    applyConstraints(form.constraints(), key.Width, key.Height);
    // A rectangle that still overlaps the work area stays; one beyond it is pulled back.
    if (key.Left > wa.Right) key.Left = wa.Right - key.Width;
    // With wa (0,0,1920,1040), Top 1100 and Height 600 becomes 440.
    if (key.Top > wa.Bottom) key.Top = wa.Bottom - key.Height;
    // Left -900 with Width 800 ends at -100, left of wa, so Left becomes 0; Left -500 still
    // overlaps and stays.
    if (key.Left + key.Width < wa.Left) key.Left = wa.Left;
    if (key.Top + key.Height < wa.Top) key.Top = wa.Top;
    return key;
}

bool applyFormKey(TAppRegistry& registry, IPlacementForm& form, const IPlacementScreen& screen,
                  const std::string& pName) {
    // The record is read and then put on the form; the result is its Valid flag.
    return applyFormKey(form, screen, getFormKey(registry, form, screen, pName));
}

bool applyFormKey(IPlacementForm& form, const IPlacementScreen& screen, const TFormKey& pFormKey) {
    // Partially read values are not used: an invalid record only centres the form.
    if (!pFormKey.Valid) {
        centreOnPrimary(form, screen);
        return false;
    }
    if (form.sizeableBorder())
        form.setBounds(pFormKey.Left, pFormKey.Top, pFormKey.Width, pFormKey.Height);
    else
        form.setBounds(pFormKey.Left, pFormKey.Top, form.width(), form.height());
    // Maximized and normal pass through unchanged.
    form.setWindowState(pFormKey.State == TWindowState::wsMinimized ? TWindowState::wsNormal : pFormKey.State);
    return true;
}

bool applyWindowPlacement(TAppRegistry& registry, IPlacementForm& form, const IPlacementScreen& screen,
                          const std::string& pName, bool pShow) {
    // Unlike applyFormKey, an invalid record is still applied. Only NormalPosition and ShowCmd
    // replace the fetched placement. A minimized state gets SW_SHOWNORMAL here, but setWindowState
    // still receives it.
    const TFormKey key = getFormKey(registry, form, screen, pName);
    TWindowPlacement placement;
    form.getWindowPlacement(placement);
    placement.NormalPosition = rectOf(key.Left, key.Top, key.Width, key.Height);
    placement.ShowCmd = key.State == TWindowState::wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    if (!pShow) placement.ShowCmd = SW_HIDE;
    form.setWindowPlacement(placement);
    form.setWindowState(key.State);
    form.setVisible(placement.ShowCmd != SW_HIDE);
    return key.Valid;
}

bool showForm(TAppRegistry& registry, IPlacementForm& form, const IPlacementScreen& screen,
              const std::string& pName) {
    // Minimized maps to SW_MINIMIZE; neither the window state nor visibility is set here.
    const TFormKey key = getFormKey(registry, form, screen, pName);
    if (!key.Valid) {
        centreOnPrimary(form, screen);
        return false;
    }
    TWindowPlacement placement;
    form.getWindowPlacement(placement);
    placement.NormalPosition = rectOf(key.Left, key.Top, key.Width, key.Height);
    placement.ShowCmd = key.State == TWindowState::wsMaximized   ? SW_SHOWMAXIMIZED
                        : key.State == TWindowState::wsMinimized ? SW_MINIMIZE
                                                                 : SW_SHOWNORMAL;
    form.setWindowPlacement(placement);
    return true;
}

void setWindowPlacement(TAppRegistry& registry, IPlacementForm& form, bool pHidden, const std::string& pName) {
    std::int32_t l = form.left();
    std::int32_t t = form.top();
    std::int32_t w = form.width();
    std::int32_t h = form.height();
    // The monitor's full size is used rather than a work area, and positions are clamped against 0
    // rather than the monitor's origin.
    const std::int32_t mw = form.monitorWidth();
    const std::int32_t mh = form.monitorHeight();
    TWindowPlacement placement;
    form.getWindowPlacement(placement);

    if (!registry.openIdentKey()) {
        if (form.positionScreenCenter()) {
            // With mw 1920 and w 800, l 1500 is pulled back to 1120.
            l = (mw - w) / 2;
            t = (mh - h) / 2;
        }
        if (l + w > mw) l = mw - w;
        if (t + h > mh) t = mh - h;
        if (l < 0) l = 0;
        if (t < 0) t = 0;
    } else {
        platform::Registry& reg = registry.Registry();
        if (reg.openKey(formPlacementKey(registry, form, pName), false)) {
            std::int32_t* const targets[] = {&l, &t, &w, &h};
            // All six values must be readable, although State and MonitorNum are only checked;
            // values read before a failure still land in l, t, w and h.
            const char* const names[] = {"Left", "Top", "Width", "Height", "State", "MonitorNum"};
            bool complete = true;
            for (int i = 0; complete && i < 6; ++i) {
                auto value = readDword(reg, names[i]);
                if (!value)
                    complete = false;
                else if (i < 4)
                    *targets[i] = *value;
            }
            if (complete) {
                // A "Show" of another type ends the reading too: the fetched command stays.
                const std::optional<std::int32_t> show =
                    reg.valueExists("Show") ? readDword(reg, "Show") : std::optional<std::int32_t>(SW_SHOWNORMAL);
                if (show) placement.ShowCmd = pHidden ? SW_HIDE : *show;
            }
        }
        reg.closeKey();
    }

    applyConstraints(form.constraints(), w, h);
    // Positions past the right or bottom edge are pulled back (mw 1920: l 2000, w 800 gives 1120);
    // sizes are then capped at the monitor size.
    if (l > mw) l = mw - w;
    if (t > mh) t = mh - h;
    if (w > mw) w = mw;
    if (h > mh) h = mh;
    placement.NormalPosition = rectOf(l, t, w, h);
    // Only a maximized form overrides the fetched MaxPosition, with its current left and top.
    if (form.windowState() == TWindowState::wsMaximized) placement.MaxPosition = {form.left(), form.top()};
    form.setWindowPlacement(placement);
}

} // namespace orv
