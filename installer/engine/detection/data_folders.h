#pragma once
// The OFML data folders in use: collected from HiCAD's folder and the installed
// applications' configuration and profile files; the default data folder among them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::installer {

// One data folder found.
struct FoundDataFolder {
    std::string Path; // with a trailing '/'
    bool HasInstallDb = false;
};

inline constexpr std::size_t kDataFolderSlots = 101;

// The data-folder search: runs a detection pass (reported flags set), writes its
// progress to the detection log, hands each folder found to add (at most
// kDataFolderSlots) and sets DefaultDataFolder. An error the platform raises ends it
// silently with what was found so far. The result is the number of folders.
std::int32_t findDataFolders(const std::function<void(const FoundDataFolder&)>& add);

// The same for the library's own use, into a list.
std::int32_t dataFolders(std::vector<FoundDataFolder>& folders);

// DefaultDataFolder becomes folder with a trailing '/'; -1 (unchanged) for "".
std::int32_t setDefaultDataFolder(const std::string& folder);

// The manufacturer ids that come with every data folder and are never counted as
// registered ones.
bool isBuiltInManufacturer(const std::string& id);

} // namespace orv::installer
