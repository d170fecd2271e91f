#pragma once
// A definition file opened for editing as lines and saved back in the encoding it was read
// with (Windows-1252, or UTF-8 / UTF-16 with their byte-order mark). Presence and current
// values are asked of the file with the readers; the edits act on whole lines here.
#include <string>

#include "generator/engine/base/text_buffer.h"
#include "generator/engine/material/mat_text.h"

namespace orv {

class MatEditor {
public:
    // Loads the file; throws EFOpenError when it can't be read.
    explicit MatEditor(std::string path);

    MatLines& lines() { return lines_; }
    // The one pass that turns every CR LF CR LF of the text into one CR LF.
    void collapseBlankLines();
    // Writes the lines, each with CR LF, over the file (atomically); throws EFCreateError.
    void save();

private:
    std::string path_;
    TextBuffer buffer_;
    MatLines lines_;
};

} // namespace orv
