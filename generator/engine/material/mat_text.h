#pragma once
// Line rules of the OFML material definition (.mat): how a key is found on a line, what its
// value is, and the whole-line edits that the merge and mapping steps make. Pure text, no files.
#include <optional>
#include <string>
#include <vector>

namespace orv {

using MatLines = std::vector<std::string>;

// Text without leading and trailing control characters and blanks.
std::string trimText(const std::string& text);
// Case-insensitive (ASCII) position of needle in text, npos when absent.
std::size_t findNoCase(const std::string& text, const std::string& needle, std::size_t from = 0);
// Splits a text at its line ends: CR LF is one line end, any other CR or LF one of its own.
// A final line end gives no empty last line.
MatLines splitTextLines(const std::string& text);

// The value of the first property line with `key` ("" when none); sndabsorb brings its block.
std::string matValueOf(const MatLines& lines, const std::string& key);
// Whether some line's first word(s) equal `key` (with or without values after it).
bool linesHaveKey(const MatLines& lines, const std::string& key);
// The file named by the first line that holds `key`: base name + "." + extension, or the
// text itself when it isn't two words. "" when no line holds it or the name is not bare.
std::string matImageFileOf(const MatLines& lines, const std::string& key);

// A name usable as a file in a known folder: no '/' or '\', not "." or "..", not empty.
bool isBareFileName(const std::string& name);

// The value of a line whose first word(s) equal `key`: the trimmed rest ("" for the bare key).
// nullopt when the line is not a `key` line.
std::optional<std::string> keyLineValue(const std::string& line, const std::string& key);

// Whole-line edits. A `key` line "matches value" when its value equals `value` ignoring case.
// `replacement` may span several lines (CR LF inside). For "sndabsorb" with a block value
// (CR LF inside), the match is the key line plus the block lines that follow it.
// Returns how many lines or blocks were replaced or removed.
int replaceKeyLines(MatLines& lines, const std::string& key, const std::string& value,
                    const std::string& replacement);
int removeKeyLines(MatLines& lines, const std::string& key, const std::string& value);
// Removes every `key` line whatever its value.
int removeAllKeyLines(MatLines& lines, const std::string& key);
// Appends a text that may span several lines (CR LF inside).
void appendLines(MatLines& lines, const std::string& text);
void removeEmptyLines(MatLines& lines);

// The one left-to-right pass that turns every CR LF CR LF into one CR LF.
std::string collapseBlankLines(const std::string& text);

} // namespace orv
