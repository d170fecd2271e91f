// Text fields of the boundary records (see record_fields.h).
#include "installer/engine/base/record_fields.h"

#include <cstring>

namespace orv::installer {

std::string_view cutAtUtf8Boundary(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the character that was cut.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool copyToField(char* field, std::size_t fieldSize, std::string_view text) {
    if (fieldSize == 0) return text.empty();
    const std::string_view kept = cutAtUtf8Boundary(text, fieldSize - 1);
    std::memcpy(field, kept.data(), kept.size());
    field[kept.size()] = '\0';
    return kept.size() == text.size();
}

} // namespace orv::installer
