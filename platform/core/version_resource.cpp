// Version resources found by their signature (see version_resource.h).
#include "platform/core/version_resource.h"

#include "platform/core/input_file.h"

#include <unistd.h>

#include <array>
#include <cerrno>

namespace orv::platform {

namespace {

constexpr std::size_t kReadBlockSize = 64 * 1024;

std::uint32_t littleEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

} // namespace

bool FixedFileInfoScanner::feed(std::string_view block) {
    if (result_) return false;
    pending_.append(block);
    std::size_t at = 0;
    // pending_ starts aligned, so every step of 4 stays aligned in the file.
    for (; at + kFixedFileInfoSize <= pending_.size(); at += 4) {
        if (littleEndian32(pending_.data() + at) != kFixedFileInfoSignature) continue;
        const std::uint32_t high = littleEndian32(pending_.data() + at + 8);
        const std::uint32_t low = littleEndian32(pending_.data() + at + 12);
        result_ = FileVersion{std::uint16_t(high >> 16), std::uint16_t(high & 0xFFFF),
                              std::uint16_t(low >> 16), std::uint16_t(low & 0xFFFF)};
        pending_.clear();
        return false;
    }
    // Keep the aligned tail that may still begin a structure.
    pending_.erase(0, at);
    return true;
}

std::optional<FileVersion> readFileVersion(const std::string& path) {
    const int fd = openRegularFile(path);
    if (fd < 0) return std::nullopt; // missing, or no regular file
    FixedFileInfoScanner scanner;
    std::array<char, kReadBlockSize> buffer;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // end of file, or an unreadable file
        if (!scanner.feed(std::string_view(buffer.data(), std::size_t(got)))) break;
    }
    ::close(fd);
    return scanner.result();
}

std::string formatFileVersion(const FileVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
           std::to_string(version.release) + "." + std::to_string(version.build);
}

std::string fileVersionString(const std::string& path) {
    return formatFileVersion(readFileVersion(path).value_or(FileVersion{}));
}

} // namespace orv::platform
