// Fuzz target: the version-resource scanner on arbitrary bytes. The same bytes fed in
// blocks of a size taken from the input must give what one block gives.
#include "platform/core/version_resource.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    orv::platform::FixedFileInfoScanner whole;
    whole.feed(bytes);

    const std::size_t block = size ? 1 + data[0] % 61 : 1;
    orv::platform::FixedFileInfoScanner pieces;
    for (std::size_t at = 0; at < size; at += block) {
        if (!pieces.feed(bytes.substr(at, block))) break;
    }
    if (whole.result() != pieces.result()) std::abort();
    if (whole.result()) (void)orv::platform::formatFileVersion(*whole.result());
    return 0;
}
