#pragma once
// The output files of one material, put in place together: each is first written beside
// its target under a temporary name, and the old files are replaced only once every new
// one is complete. A set that is not committed leaves the output folder as it was.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/staged_file.h"

namespace orv {

class OutputSet {
public:
    explicit OutputSet(std::string outputFolder); // '/' at the end
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Copies `source` (in blocks) to a temporary beside outputFolder + `relative`, creating
    // missing folders. Throws with the reason when the folder or the old file is read-only
    // or the copy can't be written (a full disk).
    void stage(const std::string& source, const std::string& relative);
    // Replaces every target by its staged file; an old file whose name differs only in
    // case goes first, so the folder keeps one file of that name.
    void commit();

private:
    std::string folder_;
    std::vector<std::unique_ptr<platform::StagedFile>> files_;
};

} // namespace orv
