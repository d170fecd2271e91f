#pragma once
// Test support of the material engine: a fixture that points the engine's folders into a
// throw-away folder, a recording ImageMagick stand-in, and ZIP helpers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "generator/engine/material/image_commands.h"
#include "testing/temp_dir.h"

namespace orv::testing {

// Answers identify like ImageMagick would for the formats the engine uses ("%e",
// "%[basename]", the means), with fixed means; records every command.
class RecordingImages final : public ImageCommands {
public:
    struct Call {
        std::string tool; // "identify" or "convert"
        std::string command;
        std::string context;
    };
    std::vector<Call> calls;
    std::string meanR = "0.5", meanG = "0.25", meanB = "1";
    bool fail = false; // every command fails

    bool identify(const std::string& command, const std::string& context, std::string& output) override;
    bool convert(const std::string& command, const std::string& context) override;
};

// Engine folders below a fresh folder: work/, preview/, bump/, in/, out/ (all exist),
// template state cleared, monochrome off.
class MaterialTest : public ::testing::Test {
protected:
    MaterialTest();
    ~MaterialTest() override;

    std::string work() const;
    std::string in() const;
    std::string out() const;
    std::string bump() const;
    std::string preview() const;
    // The lines of a text file (CR LF separated, exactly as stored).
    static std::vector<std::string> fileLines(const std::string& path);
    // Packs the material of the working folder into out() + inputBase + ".tesk", as the
    // job does for one material.
    static void createPackage(const std::string& inputBase, const std::string& matName);

    TempDir root;
};

// Writes a ZIP archive with the given (name, content) entries in order, names as given.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
// The entry names of a ZIP archive in archive order.
std::vector<std::string> zipEntryNames(const std::string& path);
// One entry's content.
std::string zipEntry(const std::string& path, const std::string& name);

} // namespace orv::testing
