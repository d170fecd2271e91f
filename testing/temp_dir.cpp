/*
 * Gives tests throw-away state that cleans up after itself. TempDir takes its folder from
 * createTempFolder with the prefix "orvtest-" and removes the whole tree in its destructor.
 * writeFile and readFile move bytes unchanged in binary mode. ScopedEnv remembers whether the
 * variable was set and what it held, so its destructor can restore or unset it.
 */
#include "testing/temp_dir.h"

#include "testing/private_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace orv::testing {

TempDir::TempDir() : path_(createTempFolder("orvtest-")) {}

TempDir::~TempDir() { removeTestTree(path_); }

std::string TempDir::operator/(const std::string& relative) const { return (path_ / relative).string(); }

void writeFile(const fs::path& file, const std::string& bytes) {
    // Parent folders are made first, so a nested path needs no set-up; trunc drops any earlier
    // content.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out << bytes;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

ScopedEnv::ScopedEnv(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    if (value) setenv(name_.c_str(), value, 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (hadValue_) setenv(name_.c_str(), oldValue_.c_str(), 1);
    else unsetenv(name_.c_str());
}

} // namespace orv::testing
