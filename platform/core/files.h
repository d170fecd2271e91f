#pragma once
// File system stand-ins for the Windows behaviour the system relies on: names found
// ignoring case, listings in case-insensitive order, the read-only attribute, safe tree
// deletion and atomic file replacement. Paths use '/'.
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

// Every '\' turned into '/' (paths arriving from Windows-style sources).
std::string toForwardSlashes(std::string_view path);

// The path with one '/' at its end, never a second. An empty path stays empty, so it
// can never turn into the root folder.
std::string withTrailingSeparator(std::string_view path);

// The path as it exists on disk: per component the exact name when it exists, else the
// single entry that matches ignoring ASCII case. From the first component that can't
// be found (missing or ambiguous) on, the rest is kept as given, so a file about to be
// created keeps its name.
std::string resolveCaseInsensitive(std::string_view path);

enum class EntryKinds { Files, Folders, All };

// Names (not paths) of the folder's entries, without "." and "..", sorted ignoring
// ASCII case. "Files" means everything that is not a folder; a link counts as what
// it points to. An empty mask lists all; otherwise names must match the wildcard mask.
// The folder is resolved ignoring case; a missing folder gives an empty list.
std::vector<std::string> listFolder(const std::string& folder, EntryKinds kinds,
                                    std::string_view mask = {});

// The read-only attribute is the owner-write bit. The OS doesn't enforce it for root,
// so code that honours the attribute checks isReadOnly itself.
bool isReadOnly(const std::string& path);
// Sets (clears all write bits) or clears (gives the owner write access) the attribute.
bool setReadOnly(const std::string& path, bool readOnly);

// True when path lies strictly below base (not base itself) once both have their links
// resolved. Missing trailing parts are allowed, a missing base is not.
bool isStrictlyInside(const std::string& base, const std::string& path);

// Deletes path with everything below it. Links are removed, never followed. Refuses
// (returns false, touches nothing) when path is not strictly inside base, or when base
// is empty or the root folder. A final link component is judged by where the link
// itself lies. True when nothing of path is left (also when it never existed).
bool deleteTree(const std::string& path, const std::string& base);

// Replaces the file's content atomically: temporary file in the same folder, fsync,
// rename. On failure the old file is untouched, no temporary is left, and
// orv::EFCreateError (can't create) or orv::EInOutError (write/rename failed) is thrown.
// Keeps an existing file's permissions (and owner, when allowed). Does not check the
// read-only attribute.
void writeFileAtomic(const std::string& path, std::string_view bytes);

} // namespace orv::platform
