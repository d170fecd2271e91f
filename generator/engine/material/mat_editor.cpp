// Line editing of a definition file; see mat_editor.h.
#include "generator/engine/material/mat_editor.h"

namespace orv {

// buffer_ is kept after loading, so save sets new text on the same buffer it read with instead of
// a fresh one; edits act only on the lines_ copy until then.
MatEditor::MatEditor(std::string path) : path_(std::move(path)) {
    buffer_.loadFromFile(path_);
    lines_ = buffer_.lines();
}

namespace {

std::string joinLines(const MatLines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

} // namespace

void MatEditor::collapseBlankLines() {
    // Lines are joined with CR LF and split again, so "a","","b" becomes "a\r\n\r\nb\r\n",
    // collapses to "a\r\nb\r\n" and returns as "a","b".
    lines_ = splitTextLines(orv::collapseBlankLines(joinLines(lines_)));
}

void MatEditor::save() {
    buffer_.setText(joinLines(lines_));
    buffer_.saveToFile(path_);
}

} // namespace orv
