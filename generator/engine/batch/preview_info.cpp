// The preview settings file; see preview_info.h.
#include "generator/engine/batch/preview_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <charconv>
#include <filesystem>
#include <random>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"

namespace orv {

namespace {

constexpr const char* kSection = "preview";

// The six integer keys with their place in the settings, in file order, and the range the
// material-image dialog keeps them in (the big picture 1000 to 2000 pixels a side, the
// crop frame at least 10x10 inside the 512x512 working picture); a value outside it is
// replaced by the default, so that a hand-edited file can't ask ImageMagick for a picture
// of 2147483647 pixels.
struct IntegerKey {
    const char* key;
    int MaterialImageSettings::*target;
    int min;
    int max;
};
constexpr IntegerKey kIntegerKeys[] = {
    {"resizex", &MaterialImageSettings::previewResX, 1000, 2000},
    {"resizey", &MaterialImageSettings::previewResY, 1000, 2000},
    {"cropx", &MaterialImageSettings::cropX, 10, 512},
    {"cropy", &MaterialImageSettings::cropY, 10, 512},
    {"cropoffsetx", &MaterialImageSettings::cropOffsetX, 0, 502},
    {"cropoffsety", &MaterialImageSettings::cropOffsetY, 0, 502},
};

std::string probeName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char part[17];
    std::snprintf(part, sizeof part, "%016llx", static_cast<unsigned long long>(random()));
    return "__testfolder_" + std::to_string(::getpid()) + "_" + part;
}

// An optional sign and decimal digits that fit an int.
bool parseInteger(const std::string& text, int& value) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    const auto [stop, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && stop == end;
}

std::string previewFilePath() {
    return engineState().inputFolder + kPreviewSettingsFile;
}

} // namespace

bool isFolderReadOnly(const std::string& folder) {
    if (folder.empty()) return true;
    const std::string resolved = platform::withTrailingSeparator(platform::resolveCaseInsensitive(folder));
    if (!platform::folderExists(resolved) || platform::isReadOnly(resolved)) return true;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string probe = resolved + probeName();
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue; // someone's file of that name: never touch it
            return true;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        return false;
    }
    return true;
}

bool writePreviewInfo() {
    const EngineState& state = engineState();
    if (isFolderReadOnly(state.inputFolder)) return false;
    const MaterialImageSettings& images = state.materialImages;
    platform::ProfileFile file(previewFilePath());
    bool written = file.writeString(kSection, "old", images.previewOld ? "1" : "0");
    written = file.writeString(kSection, "sm", images.previewSM ? "1" : "0") && written;
    written = file.writeString(kSection, "l", images.previewL ? "1" : "0") && written;
    for (const IntegerKey& key : kIntegerKeys)
        written = file.writeString(kSection, key.key, std::to_string(images.*key.target)) && written;
    return written;
}

std::optional<PreviewSizeOptions> readPreviewInfo() {
    EngineState& state = engineState();
    if (state.inputFolder.empty()) return std::nullopt;
    const std::string path = platform::resolveCaseInsensitive(previewFilePath());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const platform::ProfileFile file(path);
    PreviewSizeOptions options;
    options.old = file.readString(kSection, "old") == "1";
    options.sm = file.readString(kSection, "sm") == "1";
    options.l = file.readString(kSection, "l") == "1";
    for (const IntegerKey& key : kIntegerKeys) {
        int value = 0;
        const std::string text = file.readString(kSection, key.key);
        if (!parseInteger(text, value)) break;
        if (value < key.min || value > key.max) {
            value = MaterialImageSettings{}.*key.target;
            writeLog("- Preview settings file: " + std::string(key.key) + "=" + text + " is out of range (" +
                     std::to_string(key.min) + " to " + std::to_string(key.max) + "), " + std::to_string(value) +
                     " is used");
        }
        state.materialImages.*key.target = value;
    }
    return options;
}

} // namespace orv
