// Fuzz target: arbitrary bytes as an install archive, through the whole job the package
// engine runs (check with the installer's limits, test, extraction). Only a sound
// archive is written: a job failing for anything but a write error leaves its target
// folder empty, and the progress the host reads never leaves 0 to 10001.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "foundation/zip/zip_reader.h"
#include "installer/engine/packages/archive_job.h"
#include "installer/engine/base/library_state.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::installer;

void require(bool holds) {
    if (!holds) std::abort();
}

const fs::path& workFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "orv-archive-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<orv::ZipReader> reader;
    try {
        reader = orv::ZipReader::openStream(stream);
    } catch (const orv::EZipError&) {
        return 0;
    }
    const fs::path target = workFolder() / "data";
    fs::remove_all(target);
    fs::create_directories(target);
    const int code = runArchiveJob(*reader, ArchiveJobKind::install, target.string());
    require(code >= kArchiveOk && code <= kArchiveFailed);
    if (code != kArchiveOk && code != kArchiveWriteFailed) require(fs::is_empty(target));
    const std::int32_t progress = libraryState().Progress.ZipProgress;
    require(progress >= 0 && progress <= 10001);
    fs::remove_all(target);
    return 0;
}
