#pragma once
// Filling the fixed-size text fields of the boundary records.
#include <cstddef>
#include <string_view>

namespace orv::installer {

// The longest prefix of text of at most maxBytes bytes that doesn't split a UTF-8
// character.
std::string_view cutAtUtf8Boundary(std::string_view text, std::size_t maxBytes);

// Copies text into a field of fieldSize bytes, zero-terminated, cut at a character
// boundary when it is too long. False when it had to be cut.
bool copyToField(char* field, std::size_t fieldSize, std::string_view text);

// True when text fits into a field of fieldSize bytes with its terminating zero (paths
// that don't fit are left out rather than cut).
inline bool fitsField(std::string_view text, std::size_t fieldSize) {
    return text.size() < fieldSize;
}

} // namespace orv::installer
