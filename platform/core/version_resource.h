#pragma once
// The fixed part of a Windows version resource (VS_FIXEDFILEINFO) found in a file's
// bytes. There is no resource directory to walk here: the structure is found by its
// signature 0xFEEF04BD (little-endian) at an offset that is a multiple of 4, where the
// resource compiler always aligns it. The first complete structure wins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::platform {

struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;

    bool operator==(const FileVersion&) const = default;
};

inline constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// Signature, structure version, file version (2), product version (2), flags mask,
// flags, OS, type, subtype, date (2): 13 double words.
inline constexpr std::size_t kFixedFileInfoSize = 52;

// Finds the structure in a stream handed over in blocks of any size, so a file is
// never read whole and a structure may straddle two blocks.
class FixedFileInfoScanner {
public:
    // False once the structure was found (more bytes change nothing).
    bool feed(std::string_view block);
    const std::optional<FileVersion>& result() const { return result_; }

private:
    std::string pending_;    // unscanned bytes, starting at an aligned offset
    std::optional<FileVersion> result_;
};

// The file version of the file's resource; nullopt when the file holds none, can't be
// read or is no regular file.
std::optional<FileVersion> readFileVersion(const std::string& path);

// "major.minor.release.build"; "0.0.0.0" for a file without a resource or no file.
std::string fileVersionString(const std::string& path);
std::string formatFileVersion(const FileVersion& version);

} // namespace orv::platform
