#pragma once
// Window placement kept in the settings store: a form's normal rectangle, show state and
// monitor, stored per form below FormsKeyName, and put back clamped to the form's size
// constraints and to its monitor so that a form never returns entirely off screen.
//
// Toolkit-free: the form and the screens are reached through the two small interfaces
// below; the window toolkit supplies adapters (foundation/qt), tests supply fakes.
#include <cstdint>
#include <string>

#include "foundation/settings/app_registry.h"

namespace orv {

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t width() const { return Right - Left; }
    std::int32_t height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// The ordinals are what "State" stores.
enum class TWindowState : std::int32_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

// Show commands of a window placement.
inline constexpr std::int32_t SW_HIDE = 0;
inline constexpr std::int32_t SW_SHOWNORMAL = 1;
inline constexpr std::int32_t SW_SHOWMINIMIZED = 2;
inline constexpr std::int32_t SW_SHOWMAXIMIZED = 3;
inline constexpr std::int32_t SW_MINIMIZE = 6;

// A window's placement as the platform reports and takes it.
struct TWindowPlacement {
    std::int32_t ShowCmd = SW_SHOWNORMAL;
    TPoint MinPosition;
    TPoint MaxPosition;
    TRect NormalPosition;
};

// Minimum and maximum width and height; 0 means no limit.
struct TSizeConstraints {
    std::int32_t MinWidth = 0;
    std::int32_t MinHeight = 0;
    std::int32_t MaxWidth = 0;
    std::int32_t MaxHeight = 0;
};

// What placement needs of a form.
class IPlacementForm {
public:
    virtual ~IPlacementForm() = default;
    virtual std::string className() const = 0;
    virtual std::int32_t left() const = 0;
    virtual std::int32_t top() const = 0;
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual void setBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;
    virtual TWindowState windowState() const = 0;
    virtual void setWindowState(TWindowState state) = 0;
    virtual void setVisible(bool visible) = 0;
    // The form is positioned in the centre of the screen when first shown.
    virtual bool positionScreenCenter() const = 0;
    // Border style sizeable or sizeable tool window.
    virtual bool sizeableBorder() const = 0;
    virtual TSizeConstraints constraints() const = 0;
    // The form's monitor: its index in the screen's list, its work area and full size.
    virtual std::int32_t monitorIndex() const = 0;
    virtual TRect monitorWorkArea() const = 0;
    virtual std::int32_t monitorWidth() const = 0;
    virtual std::int32_t monitorHeight() const = 0;
    // The form's window exists (it has been created on the platform).
    virtual bool windowExists() const = 0;
    virtual bool getWindowPlacement(TWindowPlacement& placement) const = 0;
    virtual bool setWindowPlacement(const TWindowPlacement& placement) = 0;
};

// What placement needs of the screens.
class IPlacementScreen {
public:
    virtual ~IPlacementScreen() = default;
    // Size of the primary screen.
    virtual std::int32_t width() const = 0;
    virtual std::int32_t height() const = 0;
    virtual std::int32_t monitorCount() const = 0;
    virtual TRect monitorWorkArea(std::int32_t index) const = 0;
    // Index of the monitor nearest to the rectangle.
    virtual std::int32_t monitorFromRect(const TRect& rect) const = 0;
};

// A stored placement as read back; Valid when it was read completely.
struct TFormKey {
    bool Valid = false;
    std::int32_t MonitorNum = 0;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    TWindowState State = TWindowState::wsNormal;
};

// The placement key below the identification key: FormsKeyName + "\" + the name, or the
// form's class name when pName is empty.
std::string formPlacementKey(const TAppRegistry& registry, const IPlacementForm& form, const std::string& pName);

// Stores the form's placement ("Left", "Top", "Width", "Height", "Show", "MonitorNum",
// "State"). Sends no change notification.
void setFormKey(TAppRegistry& registry, const IPlacementForm& form, const IPlacementScreen& screen,
                const std::string& pName);
// The stored placement, clamped to the form's constraints and its monitor's work area;
// without a stored one, the form's own values (centred when the settings can't be opened).
TFormKey getFormKey(TAppRegistry& registry, const IPlacementForm& form, const IPlacementScreen& screen,
                    const std::string& pName);
// Puts the stored placement on the form; true when one was stored.
bool applyFormKey(TAppRegistry& registry, IPlacementForm& form, const IPlacementScreen& screen,
                  const std::string& pName);
// Puts the record on the form (a fixed-border form keeps its size; minimized comes back
// normal); without a valid record centres the form on the primary screen. Returns Valid.
bool applyFormKey(IPlacementForm& form, const IPlacementScreen& screen, const TFormKey& pFormKey);
// Writes the stored placement to the form's window and shows it unless pShow is false.
bool applyWindowPlacement(TAppRegistry& registry, IPlacementForm& form, const IPlacementScreen& screen,
                          const std::string& pName, bool pShow);
// Writes the stored placement with its show state, or centres the form when none is stored.
bool showForm(TAppRegistry& registry, IPlacementForm& form, const IPlacementScreen& screen,
              const std::string& pName);
// Writes the stored rectangle to the window, measured within the form's current monitor;
// the show command is 0 when pHidden.
void setWindowPlacement(TAppRegistry& registry, IPlacementForm& form, bool pHidden, const std::string& pName);

} // namespace orv
