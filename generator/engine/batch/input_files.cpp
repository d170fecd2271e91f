// Input files of a job; see input_files.h.
#include "generator/engine/batch/input_files.h"

#include <algorithm>

#include "platform/core/files.h"
#include "platform/core/text_case.h"

namespace orv {

std::vector<std::string> inputFileMasks(bool packageInput) {
    if (packageInput) return {"*.tesk", "*.mat"};
    return {"*.png", "*.jpg"};
}

bool isCompanionMap(const std::string& fileName) {
    const std::string lower = platform::asciiLower(fileName);
    // Each marker includes the dot, so it must sit right before an extension. "Wood_Normal.png"
    // matches after lowering; "wood_normalized.png" does not.
    for (const char* marker : {"_normal.", "_metallic.", "_roughness."}) {
        if (lower.find(marker) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::string> listInputFiles(const std::string& folder, const std::vector<std::string>& masks,
                                        bool dropCompanionMaps) {
    std::vector<std::string> names;
    // An empty folder yields an empty list without asking the platform.
    if (folder.empty()) return names;
    for (const std::string& mask : masks) {
        const std::vector<std::string> found = platform::listFolder(folder, platform::EntryKinds::Files, mask);
        names.insert(names.end(), found.begin(), found.end());
    }
    if (dropCompanionMaps) std::erase_if(names, isCompanionMap);
    // A stable sort keeps mask order among names that differ only in case.
    std::stable_sort(names.begin(), names.end(), platform::LessIgnoreCase{});
    return names;
}

bool containsInvalidChars(const std::string& baseName) {
    return std::any_of(baseName.begin(), baseName.end(), [](char c) {
        // Upper-case letters count as invalid, so the base name "Wood" is flagged. An empty base
        // name is not.
        return !(c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'));
    });
}

} // namespace orv
