#pragma once
// The preview settings file: the material-image settings of a job written as a small INI
// file ("ORV-TeskGenerator_PreviewImages.txt", section "preview") into the input folder,
// and read back whenever the input folder or input kind changes.
#include <optional>
#include <string>

namespace orv {

// True when no file can be created in the folder (missing, read-only attribute, no
// permission). The probe file has a name of its own (process id and a random part), so an
// existing file of the user is never opened or deleted.
bool isFolderReadOnly(const std::string& folder);

// Writes "old", "sm", "l", "resizex", "resizey", "cropx", "cropy", "cropoffsetx" and
// "cropoffsety" from the shared material-image settings into the input folder's file,
// keeping its other sections and keys. False when the folder or the file can't be written.
bool writePreviewInfo();

// The material-image dialog's three size options as the file sets them; the window puts
// them on the check boxes (whose click handlers then set previewOld, previewSM, previewL).
struct PreviewSizeOptions {
    bool old = false; // 50x50
    bool sm = false;  // 200x200
    bool l = false;   // big picture
};

// When the input folder holds the file: reads the three options ("1" is on, anything else
// off), then the six integers in file order into the shared state, stopping at the first
// one that is missing or not an integer. A value outside the range the material-image
// dialog allows is replaced by its default, with a run-log line. nullopt when there is no
// file.
std::optional<PreviewSizeOptions> readPreviewInfo();

} // namespace orv
