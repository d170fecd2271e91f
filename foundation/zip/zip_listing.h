#pragma once
// An archive's entries as libzip lists them (name, sizes, CRC, time, kind), made from the
// directory the reader reads from the archive's bytes itself. libzip's own listing costs a
// time-zone look-up per entry (it turns each entry's local time with mktime, which asks
// the system whether its zone file changed): for many small entries that is most of what
// opening an archive costs. Where libzip would give a name otherwise than the archive
// stores it (names it takes for code page 437), the listing is left to libzip.
#include "foundation/zip/zip_directory.h"
#include "foundation/zip/zip_types.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orv {

// The kind of an entry from the system that made it (the upper byte of "version made
// by"), its external attributes and its name, as libzip reports them.
ZipEntryKind zipEntryKind(std::uint8_t madeOn, std::uint32_t externalAttributes, std::string_view name);

// Whether libzip gives this stored name as it stands: printable ASCII, tab, line breaks
// and well-formed UTF-8 sequences. Any other byte makes it take the name for code page 437.
bool libzipKeepsName(std::string_view name);

// The entries of a directory whose records were all read, in its order; nullopt when a
// name isn't one libzip keeps, or the archive's tail holds more than one end record
// signature.
std::optional<std::vector<ZipEntry>> listingOfDirectory(const ZipDirectory& directory);

} // namespace orv
