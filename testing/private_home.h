#pragma once
// A private, throw-away home for one test run: HOME, the XDG folders, the registry hives,
// the common application data and the temporary folder all point below a fresh temporary
// folder, and the variables that would steer the code under test from outside are cleared.
// Used by the GoogleTest main, the fuzz-corpus replay and the wrapper that starts C hosts.
#include <filesystem>
#include <memory>

namespace orv::testing {

class PrivateHome {
public:
    // Creates the folders and sets the environment; null (and a line on standard error)
    // when the temporary folder can't be created.
    static std::unique_ptr<PrivateHome> enter();
    // Removes the whole home, also files a test left read-only.
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    explicit PrivateHome(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

// A fresh folder "<prefix>XXXXXX" below the temporary folder; throws std::runtime_error
// when it can't be created.
std::filesystem::path createTempFolder(const char* prefix);

// Removes a folder with everything below it, also what a test left read-only.
void removeTestTree(const std::filesystem::path& root);

} // namespace orv::testing
