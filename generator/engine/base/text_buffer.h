#pragma once
// The engine's line editor (the hidden memo `Memo1` of the main window): definitions are
// loaded into it, edited as text or line by line, and saved back in the encoding they had.
#include <string>
#include <vector>

#include "platform/core/encoding.h"

namespace orv {

class TextBuffer {
public:
    // How a loaded file was encoded; a file is saved back the same way.
    using Encoding = platform::TextEncoding;

    void clear();

    // Reads the file, decoding it by its byte-order mark (UTF-8, UTF-16LE) or as
    // Windows-1252 when it has none; remembers that encoding and sets the text (line ends
    // as setText makes them). Throws EFOpenError when the file can't be read; the buffer
    // then keeps what it held.
    void loadFromFile(const std::string& path);

    // Writes the text in the remembered encoding (with its byte-order mark), Windows-1252
    // before any file was loaded. The file is replaced atomically; throws EFCreateError
    // when it can't be written or is read-only (the old file stays as it was).
    void saveToFile(const std::string& path) const;

    // The whole text, lines separated by CR LF.
    const std::string& text() const { return text_; }
    // Replaces the text: CR LF stays one line end, every other CR and every LF becomes a
    // line end of its own (so LF CR gives two, with an empty line between).
    void setText(const std::string& text);

    // Appends `line` as the new last line; line breaks inside it are kept as they are.
    void addLine(const std::string& line);

    // The CR LF separated lines; a final CR LF ends the last line, it doesn't start one.
    std::vector<std::string> lines() const;
    int lineCount() const;
    // Index of the first empty line, -1 when there is none.
    int findEmptyLine() const;
    // Removes line `index` with its line end; out-of-range indexes change nothing.
    void deleteLine(int index);
    // Deletes empty lines until none is left.
    void removeEmptyLines();

    Encoding encoding() const { return encoding_; }

private:
    // Start offset of every line in text_.
    std::vector<std::size_t> lineStarts() const;

    std::string text_;
    Encoding encoding_ = Encoding::Ansi;
};

} // namespace orv
