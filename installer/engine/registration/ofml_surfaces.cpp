// Surfaces for HiCAD (see ofml_surfaces.h).
#include "installer/engine/registration/ofml_surfaces.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"
#include "platform/core/files.h"
#include "platform/core/profile_file.h"

namespace orv::installer {

namespace {

constexpr const char* kPathsSection = "PFADE";
constexpr const char* kBC08Key = "/HICAD/BC/08/";

// Only the first module with code "LS" is looked at: its Reported flag is the answer, a later
// module with the same code is never reached, and no such module gives false.
bool isLumoShapeReported() {
    for (const TORVModule& module : libraryState().AppModules)
        if (module.Code == "LS") return module.Reported;
    return false;
}

// The first two characters of the id (all of it when shorter), UTF-8 kept whole.
std::string firstTwoCharacters(std::string_view id) {
    // end is a byte offset. Each pass steps over one lead byte and then over every continuation
    // byte (top bits 10). For "ÄX9" (four bytes), the first pass ends at 2, the second at 3, so
    // "ÄX" is returned. "A" gives "A" and "" gives "".
    std::size_t end = 0;
    for (int characters = 0; characters < 2 && end < id.size(); ++characters) {
        ++end;
        while (end < id.size() && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(id.substr(0, end));
}

// The folder with its missing parents; existing parts are found ignoring case.
std::string createdFolder(const std::string& folder) {
    const std::string path = platform::resolveCaseInsensitive(folder);
    // Creation errors are swallowed. The path is still returned, so a folder that couldn't be made
    // only shows up later as failed copies into it.
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    // Callers append file names straight onto the result, so the separator must be there.
    return platform::withTrailingSeparator(path);
}

// lstat does not follow links, so a symbolic link is never a regular file here and is never copied
// as a source.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Copies the file over its namesake in the destination (found ignoring case).
bool copyInto(const std::string& source, const std::string& destination) {
    // Both ends are resolved against existing names. The result is false when the source is
    // missing, isn't a regular file, or the copy itself fails.
    const std::string from = platform::resolveCaseInsensitive(source);
    return isRegularFile(from) && platform::copyFile(from, platform::resolveCaseInsensitive(destination));
}

// The "BC/08" folder HCSYS.INI names; missing, the HiCAD folder's is entered. "" when
// there is none to use.
std::string bc08Folder(platform::ProfileFile& hcsys) {
    // A non-empty entry is taken as written (slashes only turned forward). The caller adds the
    // trailing separator.
    const std::string named = platform::toForwardSlashes(hcsys.readString(kPathsSection, kBC08Key));
    if (!named.empty()) {
        WriteEngineLog("  -> Path BC\\08 found in HCSYS.INI");
        return named;
    }
    const std::string hicad = platform::withTrailingSeparator(libraryState().HiCAD.HiCADFolder);
    // For example, a HiCAD folder "/opt/hicad" gives "/opt/hicad/BC/08/". An unknown HiCAD folder
    // leaves this empty, which stops the caller.
    const std::string standard = hicad.empty() ? std::string() : hicad + "BC/08/";
    // The read-only flag is cleared even when there is nothing to write.
    ClearReadOnly(hcsys.path());
    // The entry goes to the file on disk, not through hcsys. The standard folder is returned and
    // used even when this write fails; only the log tells the difference.
    if (!standard.empty() && WriteProfileValue(hcsys.path(), kPathsSection, kBC08Key, standard))
        WriteEngineLog("  -> Path BC\\08 set to standard");
    else
        WriteEngineLog("  -> Error setting path BC\\08 to standard");
    return standard;
}

// Steps run in a fixed order: Lumo.shape check, the manufacturer's data entry, the BC/08 folder,
// the data version, pictures, then the material library. Each failed step logs and ends the copy.
void copySurfaces(const std::string& id) {
    if (!isLumoShapeReported()) {
        WriteEngineLog("  -> Lumo.shape not found!");
        return;
    }
    platform::ProfileFile hcsys(libraryState().HiCAD.HcsysIniPath);
    // The key is "/HICAD/<id>/" with the id as passed, e.g. "/HICAD/ABC/". "BASICS" is appended to
    // the found text as it stands.
    const std::string data = platform::toForwardSlashes(hcsys.readString(kPathsSection, "/HICAD/" + id + "/"));
    if (data.empty()) {
        WriteEngineLog("  -> No " + id + " found!");
        return;
    }
    const std::string bc08 = platform::withTrailingSeparator(bc08Folder(hcsys));
    if (bc08.empty()) return; // never a folder relative to wherever the host runs

    const std::string basics = data + "BASICS";
    std::string version;
    if (!GetOfmlDataVersion(basics, version)) {
        WriteEngineLog("  Error: No valid Version in " + basics);
        return;
    }
    // For example, basics "/d/abc/BASICS" and version "2" give "/d/abc/BASICS/2/".
    const std::string source = platform::withTrailingSeparator(basics) + version + "/";
    WriteEngineLog("  Source path : " + source);

    const std::string map = bc08 + "MAP/";
    WriteEngineLog("  Destination path MAP:  " + map);
    const std::string mapFolder = createdFolder(map);
    // The three masks are handled in turn. Each line is logged once when at least one regular file
    // matched, even if some copies failed.
    for (const auto& [mask, copied] : {std::pair{"*.jpg", "    -> JPG copied"}, std::pair{"*.bmp", "    -> BMP copied"},
                                      std::pair{"*.tga", "    -> TGA copied"}}) {
        bool listed = false;
        for (const std::string& name : platform::listFolder(source, platform::EntryKinds::Files, mask)) {
            // Listed names are resolved one by one. Entries that are not regular files are skipped
            // and don't count as listed.
            if (!isRegularFile(platform::resolveCaseInsensitive(source + name))) continue;
            listed = true;
            copyInto(source + name, mapFolder + name); // HiCAD may hold a picture open: skipped silently
        }
        if (listed) WriteEngineLog(copied);
    }

    const std::string mli = bc08 + "MLI/";
    WriteEngineLog("  Destination path MLI:  " + mli);
    // The destination name is always the first two characters of the id plus "MLI.MLI", e.g. "ABC"
    // gives "ABMLI.MLI", whichever source is copied.
    const std::string mliFile = createdFolder(mli) + firstTwoCharacters(id) + "MLI.MLI";
    const std::string ownName = firstTwoCharacters(id) + "MLI.MLI";
    // A BASICS.MLI in the version folder wins. A file already carrying the destination name is
    // only the fallback.
    if (copyInto(source + "BASICS.MLI", mliFile))
        WriteEngineLog("    -> BASICS.MLI copied to " + ownName);
    else if (copyInto(source + ownName, mliFile))
        WriteEngineLog("    -> " + ownName + " copied");
    else
        WriteEngineLog("    Error: No valid MLI file found!");
}

} // namespace

// The id is copied once and used for the log lines and the copy.
void CopyOfmlSurfaces(std::string_view manufacturer) {
    const std::string id(manufacturer);
    WriteEngineLog("Enter function CopyOfmlSurfaces(" + id + ")");
    copySurfaces(id);
    WriteEngineLog("Exit function CopyOfmlSurfaces(" + id + ")");
}

} // namespace orv::installer
