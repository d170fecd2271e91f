// Delimited texts of arbitrary bytes: splitting never fails, and joining the items gives a
// text that splits into the same items.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/core/delimited_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the delimiter; one that is a blank or quote can't separate.
    const char delimiter = static_cast<char>(data[0]);
    if (static_cast<unsigned char>(delimiter) <= ' ' || delimiter == '"') return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto items = orv::splitDelimitedText(text, delimiter);
    if (orv::splitDelimitedText(orv::joinDelimitedText(items, delimiter), delimiter) != items) std::abort();
    (void)orv::splitPieces(text, delimiter);
    return 0;
}
