// Arbitrary bytes as the record a killed extraction left: the recovery that honours it
// must never fail, and never touch anything outside the folder the record lies in.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <unistd.h>

#include "foundation/zip/zip_staging_record.h"
#include "platform/core/process.h"

namespace fs = std::filesystem;

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

void write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file and folder below root with its bytes.
std::map<std::string, std::string> contentBelow(const fs::path& root) {
    std::map<std::string, std::string> content;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string bytes = "<folder>";
        if (item.is_symlink()) bytes = "<link>";
        else if (item.is_regular_file())
            bytes.assign(std::istreambuf_iterator<char>(std::ifstream(item.path(), std::ios::binary).rdbuf()), {});
        content[item.path().lexically_relative(root).string()] = bytes;
    }
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string pattern = (fs::temp_directory_path() / "run-record-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 0;
    const fs::path work = pattern;
    const fs::path root = work / "data", outside = work / "outside";
    // What a record may name: files of a run, files of others, a link out of the folder.
    write(root / "a/f.txt", "new");
    write(root / "a/.~orvzip9_1.tmp", "temporary");
    write(root / "a/.~orvzip9_2.bak", "old");
    fs::create_directories(root / "a/n/m");
    write(outside / "secret.txt", "outside");
    write(outside / ".~orvzip9_3.tmp", "outside");
    fs::create_directory_symlink(outside, root / "link");
    const auto outsideBefore = contentBelow(outside);

    // This process with another start time: a writer that has gone.
    const orv::platform::ProcessIdentity me = orv::platform::thisProcess();
    write(root / (".~orvzip" + std::to_string(me.pid) + "_" + std::to_string(me.startTime + 1) + "_0.run"),
          std::string(reinterpret_cast<const char*>(data), size));
    orv::recoverInterruptedRuns(root.string(), 4096);

    require(contentBelow(outside) == outsideBefore);
    require(fs::is_symlink(root / "link"));
    fs::remove_all(work);
    return 0;
}
