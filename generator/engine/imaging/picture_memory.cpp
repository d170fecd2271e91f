// Decoded pictures kept between commands, lent to a command through ImageMagick's image
// registry ("mpr:"), which hands out copies that share the kept pixels until written to.
#include "generator/engine/imaging/picture_memory.h"

#include <wand/MagickWand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orv {
namespace {

// Smaller files decode faster than they are compared; larger ones are read by the command
// itself, so memory stays bounded.
constexpr off_t kSmallestKept = 256 * 1024;
constexpr off_t kLargestKept = 64 * 1024 * 1024;
constexpr MagickSizeType kMostPixelsKept = 4096 * 4096;
// A material's texture (its copy in the working folder is the same picture) is read by the
// steps one after the other, so one picture kept is enough.
constexpr std::size_t kPicturesKept = 1;
constexpr std::string_view kRegistry = "mpr:";

struct KeptPicture {
    std::string bytes; // the file's content when decoded
    Image* image = nullptr;
    std::uint64_t lastUse = 0;
};

struct Memory {
    std::vector<KeptPicture> kept;
    std::vector<PictureLoan> loans;
    std::uint64_t uses = 0;
};

Memory& memory() {
    static Memory instance;
    return instance;
}

// The whole content of a regular file of a size worth keeping; false otherwise.
bool readKeepable(const std::string& path, std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // never waits on a pipe
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kSmallestKept && st.st_size <= kLargestKept;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            ok = got > 0;
            if (ok) done += static_cast<std::size_t>(got);
        }
    }
    close(fd);
    return ok;
}

// Decodes the bytes as the command would decode the file (its name gives the format where
// the content leaves it open); null when ImageMagick had anything to say about them or the
// picture is too large to keep.
Image* decode(const std::string& path, const std::string& bytes) {
    ImageInfo* info = AcquireImageInfo();
    (void)SetImageOption(info, "filename:literal", "true");
    (void)CopyMagickString(info->filename, path.c_str(), MaxTextExtent);
    ExceptionInfo* exception = AcquireExceptionInfo();
    Image* image = BlobToImage(info, bytes.data(), bytes.size(), exception);
    const bool clean = exception->severity == UndefinedException;
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
    if (image && (!clean || GetImageListLength(image) != 1 ||
                  MagickSizeType{image->columns} * image->rows > kMostPixelsKept))
        image = DestroyImageList(image);
    return image;
}

KeptPicture* find(Memory& mem, const std::string& bytes) {
    for (KeptPicture& kept : mem.kept)
        if (kept.bytes == bytes) return &kept;
    return nullptr;
}

KeptPicture* keep(Memory& mem, std::string bytes, Image* image) {
    if (mem.kept.size() >= kPicturesKept) {
        auto oldest = std::min_element(mem.kept.begin(), mem.kept.end(),
                                       [](const KeptPicture& a, const KeptPicture& b) { return a.lastUse < b.lastUse; });
        DestroyImageList(oldest->image);
        mem.kept.erase(oldest);
    }
    mem.kept.push_back({std::move(bytes), image, 0});
    return &mem.kept.back();
}

} // namespace

std::string lendPicture(const std::string& path) {
    Memory& mem = memory();
    std::string bytes;
    if (!readKeepable(path, bytes)) return {};
    KeptPicture* kept = find(mem, bytes);
    if (!kept) {
        Image* image = decode(path, bytes);
        if (!image) return {};
        kept = keep(mem, std::move(bytes), image);
    }
    kept->lastUse = ++mem.uses;
    const std::string key = "orv-picture-" + std::to_string(mem.uses);
    ExceptionInfo* exception = AcquireExceptionInfo();
    const bool lent = SetImageRegistry(ImageRegistryType, key.c_str(), kept->image, exception) == MagickTrue;
    DestroyExceptionInfo(exception);
    if (!lent) return {};
    mem.loans.push_back({std::string(kRegistry) + key, path});
    return mem.loans.back().name;
}

void endPictureLoans() {
    Memory& mem = memory();
    for (const PictureLoan& loan : mem.loans) (void)DeleteImageRegistry(loan.name.substr(kRegistry.size()).c_str());
    mem.loans.clear();
}

const std::vector<PictureLoan>& pictureLoans() {
    return memory().loans;
}

} // namespace orv
