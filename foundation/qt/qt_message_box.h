#pragma once
// The message boxes of the foundation shown with Qt: buttons, icon and default button
// come from the style flags, the answer is the code of the button pressed (1 to 7), and
// the text is always plain text.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dialogs.h"

namespace orv {

enum class TMessageBoxIcon { None, Error, Question, Warning, Information };

// What a box with these flags looks like: its buttons as answer codes, in the order
// shown, its icon, and the index of the default button.
struct TMessageBoxLayout {
    std::vector<std::int32_t> buttons;
    TMessageBoxIcon icon = TMessageBoxIcon::None;
    std::size_t defaultButton = 0;
};
TMessageBoxLayout messageBoxLayout(std::int32_t flags);

class TQtMessageBoxPresenter : public IMessageBoxPresenter {
public:
    // The program's main form, the owner of boxes asked for while no window of the
    // program is active. May be null.
    void setMainForm(QWidget* form) { mainForm_ = form; }
    QWidget* mainForm() const { return mainForm_; }

    std::int32_t showMessageBox(const std::string& text, const std::string& caption, std::int32_t flags,
                                bool useMainFormAsOwner) override;

private:
    // The window the box belongs to.
    QWidget* ownerFor(bool useMainFormAsOwner) const;

    QPointer<QWidget> mainForm_;
};

} // namespace orv
