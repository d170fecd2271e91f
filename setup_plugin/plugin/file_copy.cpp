// Tree copy (see file_copy.h).
#include "setup_plugin/plugin/file_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/folder_files.h"
#include "platform/core/text_case.h"
#include "platform/core/wildcard.h"
#include "setup_plugin/plugin/setup_log.h"
#include "setup_plugin/plugin/tree_entries.h"

namespace orv::setup {
namespace {

using platform::FileIdentity;
using platform::FolderEntry;
using platform::OpenFolder;

// What one copy shares across its tree.
struct CopyCall {
    std::string log;
    platform::HeldFiles held;
    // The destination and every folder above it: a source folder among them holds the
    // destination, and copying it would copy into itself without end.
    std::vector<FileIdentity> destinationAndAbove;
    // The source folders on the current path: a link back to one of them ends there.
    std::set<FileIdentity> ancestors;
};

std::string below(const std::string& folder, const std::string& name) {
    return platform::withTrailingSeparator(folder) + name;
}

bool isSubfolder(const FolderEntry& entry) { return entry.kind != FolderEntry::Kind::File; }

// The destination name of each source entry: the entry of the same name, else the single
// one that matches ignoring case (unless another source entry has it exactly or took it
// already), else the source's own name. Only entries there before the copy count, so two
// source names that differ only in case never land on one destination.
std::vector<std::string> destinationNames(const std::vector<FolderEntry>& sources,
                                          const std::vector<FolderEntry>& existing,
                                          const std::set<std::string>& taken) {
    std::set<std::string> claimed;
    for (const FolderEntry& source : sources)
        if (taken.contains(source.name)) claimed.insert(source.name);
    std::vector<std::string> names;
    for (const FolderEntry& source : sources) {
        std::string name = source.name;
        if (!taken.contains(name)) {
            const auto first = std::partition_point(existing.begin(), existing.end(), [&](const FolderEntry& e) {
                return platform::compareIgnoreCase(e.name, source.name) < 0;
            });
            const auto last = std::find_if(first, existing.end(), [&](const FolderEntry& e) {
                return platform::compareIgnoreCase(e.name, source.name) != 0;
            });
            if (last - first == 1 && claimed.insert(first->name).second) name = first->name;
        }
        names.push_back(std::move(name));
    }
    return names;
}

bool enhCopyFile(const OpenFolder& source, const std::string& name, const OpenFolder& destination,
                 const std::string& destinationName, CopyCall& call) {
    const std::string from = below(source.path(), name), to = below(destination.path(), destinationName);
    try {
        if (!platform::clearReadOnlyAt(source.fd(), name, true))
            AppendLogLine(call.log, "ErrorCode: Following file can not be copied because is read only and I can not "
                                    "change the attribute: ", from);
        const bool copied = platform::copyFileAt(source.fd(), name, destination.fd(), destinationName, call.held);
        AppendLogLine(call.log, "CopyFile");
        AppendLogLine(call.log, "  from " + from);
        AppendLogLine(call.log, "  to " + to);
        AppendLogLine(call.log, copied ? "-> OK" : "-> ERROR");
        return copied;
    } catch (const std::exception& e) {
        AppendLogLine(call.log, "ErrorCode : enhCopyFile : ", e.what());
        return false;
    }
}

bool enhCopyFilesRecursiv(OpenFolder& source, const std::string& mask, OpenFolder& destination, CopyCall& call) {
    try {
        if (std::find(call.destinationAndAbove.begin(), call.destinationAndAbove.end(), source.identity()) !=
            call.destinationAndAbove.end())
            throw Exception("The destination folder " + destination.path() + " lies inside the source folder " +
                            source.path());
        const std::vector<FolderEntry> entries = source.entries();
        const std::vector<FolderEntry> existing = destination.entries();
        std::vector<std::string> existingNames, fileNames;
        for (const FolderEntry& entry : existing) existingNames.push_back(entry.name);
        const std::set<std::string> taken(existingNames.begin(), existingNames.end());
        const std::vector<std::string> names = destinationNames(entries, existing, taken);

        for (size_t i = 0; i < entries.size(); ++i)
            if (!isSubfolder(entries[i])) fileNames.push_back(names[i]);
        platform::removeAbandonedTemporariesAt(destination.fd(), existingNames, fileNames);

        for (size_t i = 0; i < entries.size(); ++i) {
            if (isSubfolder(entries[i]) || !isPlainMask(mask) || !platform::matchesMask(entries[i].name, mask)) continue;
            if (!enhCopyFile(source, entries[i].name, destination, names[i], call)) return false;
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!isSubfolder(entries[i])) continue;
            if (!taken.contains(names[i])) ::mkdirat(destination.fd(), names[i].c_str(), 0777); // its failure shows when it is opened
            OpenFolder from = source.child(entries[i].name, below(source.path(), entries[i].name), true);
            if (call.ancestors.contains(from.identity())) continue; // a link back up the tree: the loop ends here
            OpenFolder to = destination.child(names[i], below(destination.path(), names[i]), true);
            call.ancestors.insert(from.identity());
            source.leaveFor(from);
            destination.leaveFor(to);
            if (!enhCopyFilesRecursiv(from, mask, to, call)) return false;
            source.comeBackFrom(from);
            destination.comeBackFrom(to);
            call.ancestors.erase(from.identity());
        }
        return true;
    } catch (const std::exception& e) {
        AppendLogLine(call.log, "ErrorCode : enhCopyFilesRecursiv ", e.what());
        return false;
    }
}

// The tree copy from one existing folder into another.
bool copyTree(const std::string& sourcePath, const std::string& destinationPath, const std::string& pLogFile) {
    CopyCall call;
    call.log = pLogFile;
    try {
        OpenFolder source = OpenFolder::open(sourcePath);
        OpenFolder destination = OpenFolder::open(destinationPath);
        call.destinationAndAbove = platform::folderAndAbove(destination);
        call.ancestors.insert(source.identity());
        return enhCopyFilesRecursiv(source, "*.*", destination, call);
    } catch (const std::exception& e) {
        AppendLogLine(pLogFile, "ErrorCode : enhCopyFilesRecursiv ", e.what());
        return false;
    }
}

} // namespace

std::int32_t addFiles(const std::string& pSourceDir, const std::string& pDestDir, const std::string& pLogFile) {
    static constexpr std::string_view callLine = "plinset_AddFiles";
    std::int32_t code = 0;
    AppendLogLine(pLogFile, callLine);
    try {
        const std::string source = platform::resolveCaseInsensitive(platform::toForwardSlashes(pSourceDir));
        const std::string destination = platform::resolveCaseInsensitive(platform::toForwardSlashes(pDestDir));
        if (!platform::folderExists(source))
            code = 1;
        else if (!platform::folderExists(destination))
            code = 2;
        else if (!copyTree(source, destination, pLogFile))
            code = 3;
    } catch (const std::exception&) {
        // The code stays what it was.
    }
    writeResultLines(pLogFile, code,
                     {"(0 = OK)", "(1 = source path is empty)", "(2 = destination path os empty)",
                      "(3 = error copying file)"},
                     callLine);
    return code;
}

} // namespace orv::setup
