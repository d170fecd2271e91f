#pragma once
// What the settings store needs of an open-file dialog to remember and restore its state
// (last folder and filter). The window toolkit supplies an adapter for its own dialog.
#include <cstdint>
#include <string>

namespace orv {

class IOpenFileDialog {
public:
    virtual ~IOpenFileDialog() = default;
    // The chosen file, with '/' separators.
    virtual std::string fileName() const = 0;
    virtual std::int32_t filterIndex() const = 0;
    virtual void setInitialDir(const std::string& folder) = 0;
    virtual void setFilterIndex(std::int32_t index) = 0;
};

} // namespace orv
