#pragma once
// The small identification files of a material package (id.txt, meta.txt, name.csv,
// timestamp.txt) and the GUID and time values they hold. Each file is one Windows-1252
// line ending in CR LF, written into the given folder and replacing a file of that name.
#include <cstdint>
#include <string>

namespace orv {

// A new random GUID in registry form: "{" + 8-4-4-4-12 upper-case hex digits + "}";
// "" when no random source is available.
std::string newGuidString();

// Days since 1899-12-30 (fraction = time of day) to seconds since 1970-01-01 00:00,
// rounded to the nearest whole number (halves to even).
std::int64_t dateTimeToUnix(double dateTime);

// Each returns 0 when its file was written, -1 on any error.
int writeIdFile(const std::string& folder);                          // "id.txt": GUID without braces
int writeMetaFile(const std::string& folder);                        // "meta.txt": "Web"
int writeNameFile(const std::string& folder, const std::string& name); // "name.csv": "any;" + name
int writeTimestampFile(const std::string& folder);                   // "timestamp.txt": local time as Unix seconds

} // namespace orv
