// Test helpers for the ZIP tests (see zip_test_support.h).
#include "foundation/tests/zip/zip_test_support.h"

#include <algorithm>

#include "testing/temp_dir.h"

namespace fs = std::filesystem;

namespace orv::testing {

// Creates the logger and puts it in the log slot; the returned pointer lets the test read its
// lines while the slot uses the same object.
std::shared_ptr<CapturingLogger> CapturingLogger::install() {
    auto logger = std::make_shared<CapturingLogger>();
    setAppLogger(logger);
    return logger;
}

void CapturingLogger::log(const std::string& pMsg, TOutputMsgType pType, const std::string&) {
    lines.push_back({pMsg, pType});
}

// Records a fixed "exception" line of type omtError, so count("exception") tells how many
// exceptions came in.
void CapturingLogger::logException(bool) { lines.push_back({"exception", TOutputMsgType::omtError}); }

std::size_t CapturingLogger::count(const std::string& prefix) const {
    std::size_t n = 0;
    // rfind from position 0 matches only at the start, so this counts lines beginning with prefix;
    // an empty prefix counts every line.
    for (const auto& line : lines) n += line.text.rfind(prefix, 0) == 0;
    return n;
}

std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> items;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string name = item.path().lexically_relative(root).string();
        // The link test comes first because is_directory follows links, so a link to a folder
        // still gives "<link>"; only other files have their content read.
        items[name] = item.is_symlink() ? "<link>" : item.is_directory() ? "<dir>" : readFile(item.path());
    }
    return items;
}

std::vector<std::string> pathsBelow(const std::filesystem::path& root, const std::string& namePrefix) {
    std::vector<std::string> paths;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.path().filename().string().starts_with(namePrefix))
            paths.push_back(item.path().lexically_relative(root).string());
    // Sorting keeps the result independent of the order in which the directory iterator yields
    // entries.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace orv::testing
