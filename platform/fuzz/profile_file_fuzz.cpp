// Profile (INI) files of arbitrary bytes: listing and reading every key must not fail,
// and a write must read back, whatever the file held before.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/core/profile_file.h"

namespace {

// Built once per process; the process id in the folder name keeps fuzzing processes that run side
// by side off each other's file.
const std::string& workFile() {
    static const std::string path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("profile_file_fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        return (folder / "input.ini").string();
    }();
    return path;
}

void require(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A truncating write, so each run starts from exactly these bytes. The temporary stream closes
    // at the end of the statement, so the file is complete before ProfileFile opens it.
    std::ofstream(workFile(), std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                        static_cast<std::streamsize>(size));
    orv::platform::ProfileFile file(workFile());
    const auto sections = file.sectionNames();
    for (const auto& section : sections)
        for (const auto& key : file.keyNames(section)) (void)file.readString(section, key);

    // A file without sections still gets a write, into a new section.
    const std::string section = sections.empty() ? "fuzz" : sections.front();
    if (file.writeString(section, "fuzzkey", "fuzz value")) require(file.readString(section, "fuzzkey") == "fuzz value");
    if (file.deleteKey(section, "fuzzkey")) (void)file.keyNames(section);
    // With two or more sections the last one differs from the first, which the write above used.
    if (sections.size() > 1) file.deleteSection(sections.back());
    return 0;
}
