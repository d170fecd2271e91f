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

// The entries of a directory whose records were all read, in its order, as libzip lists
// them; nullopt where libzip may list or judge it otherwise: a name libzip takes for code
// page 437 (libzipTakesForUtf8), an entry packed by WinZip AES (whose extra field libzip
// reads by rules of its own), an end record signature other than the one read where
// libzip looks for one. (The directory reading refuses what libzip refuses at open.)
std::optional<std::vector<ZipEntry>> listingOfDirectory(const ZipDirectory& directory);

} // namespace orv
