// Identification files of a material package; see package_files.h.
#include "generator/engine/material/package_files.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "foundation/core/special_folders.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/working_folders.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"

namespace orv {

namespace {

// Writes one ANSI line with CR LF as folder + name, replacing an existing file.
int writeOneLineFile(const std::string& folder, const std::string& name, const std::string& line) {
    // A missing folder, a read-only existing file or any exception while converting or writing
    // gives -1.
    if (folder.empty()) return -1;
    const std::string path = platform::withTrailingSeparator(folder) + name;
    try {
        if (platform::isReadOnly(path)) return -1;
        writeWholeFile(path, platform::utf8ToCp1252(line) + "\r\n");
        return 0;
    } catch (...) {
        return -1;
    }
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as months of the year before, so the year starts in March and a
    // leap day falls at its end.
    year -= month <= 2;
    // Rounds down for negative years, so each era spans 400 years of 146097 days. Traced for
    // 1970-01-01: year 1969, era 4, day of year 306, day of era 135080, and 4 × 146097 + 135080 −
    // 719468 = 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The local time now as days since 1899-12-30.
double localDateTimeNow() {
    const TLocalDateTime now = localNow();
    const double days = static_cast<double>(daysFromCivil(now.Year, static_cast<unsigned>(now.Month),
                                                          static_cast<unsigned>(now.Day))) +
                        kUnixEpochDays;
    // The time of day becomes a fraction of a day, so 12:00:00.000 adds 0.5. kUnixEpochDays moves
    // the 1970-based day count to the 1899-12-30 base.
    const double seconds = now.Hour * 3600.0 + now.Minute * 60.0 + now.Second + now.Millisecond / 1000.0;
    return days + seconds / 86400.0;
}

} // namespace

std::string newGuidString() {
    try {
        // A throw from the random source, at construction or on a draw, yields "". Only the low
        // byte of each draw is used.
        std::random_device source;
        unsigned char bytes[16];
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(source() & 0xFF);
        bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4 (random)
        bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
        // 38 characters (braces, 32 digits, 4 dashes) plus the terminating NUL.
        char text[39];
        std::snprintf(text, sizeof text,
                      "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                      bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                      bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
        return text;
    } catch (...) {
        return "";
    }
}

std::int64_t dateTimeToUnix(double dateTime) {
    // nearbyint follows the current rounding mode, which is halves to even by default. NaN gives
    // 0, and values beyond ±9.2e18, infinities included, clamp to the int64 limits so the cast
    // stays defined. kUnixEpochDays + 0.5 gives 43200.
    const double seconds = std::nearbyint((dateTime - kUnixEpochDays) * 86400.0);
    constexpr double limit = 9.2e18; // well inside int64, far beyond any date
    if (std::isnan(seconds)) return 0;
    if (seconds >= limit) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

int writeIdFile(const std::string& folder) {
    const std::string guid = newGuidString();
    // Drops the braces; an empty GUID makes id.txt a bare CR LF line.
    return writeOneLineFile(folder, "id.txt", guid.size() >= 2 ? guid.substr(1, guid.size() - 2) : "");
}

int writeMetaFile(const std::string& folder) {
    return writeOneLineFile(folder, "meta.txt", "Web");
}

int writeNameFile(const std::string& folder, const std::string& name) {
    return writeOneLineFile(folder, "name.csv", "any;" + name);
}

int writeTimestampFile(const std::string& folder) {
    // The value counts local wall-clock seconds since 1970-01-01 00:00, not UTC seconds.
    return writeOneLineFile(folder, "timestamp.txt", std::to_string(dateTimeToUnix(localDateTimeNow())));
}

} // namespace orv
