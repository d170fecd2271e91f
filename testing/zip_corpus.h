#pragma once
// Test support: the hostile archive corpus. Most archives are made at test time (libzip,
// hand-laid bytes, the `zip` tool); a few byte-damaged ones are committed beside this file.
// Every test that takes archives from outside runs all of them.
#include "foundation/zip/zip_archive_check.h"

#include <filesystem>
#include <string>
#include <vector>

namespace orv::testing {

enum class HostileOutcome {
    notZip,  // can't be opened as an archive at all
    refused, // the archive check refuses it as a whole
    damaged, // accepted, but an entry fails while it is read: bounded, never written
};

struct HostileArchive {
    std::string name; // a plain file name without extension: [a-z0-9_]
    HostileOutcome outcome;
    ZipRefusal refusal = ZipRefusal::none; // for refused
    std::filesystem::path file;
};

// The absolute path the corpus's "absolute" archive names, below /tmp with this process's
// id in it: tests beside each other never see each other's (or a stale) file there.
std::string corpusAbsoluteEntryPath();

// Writes every archive of the corpus into folder (as name + extension) and lists them.
std::vector<HostileArchive> makeHostileCorpus(const std::filesystem::path& folder, const std::string& extension = ".zip");

// Every entry of the corpus whose data is a definition carries this one.
inline constexpr const char* kCorpusDefinition = "dif 1 0.5 0\r\n";

} // namespace orv::testing
