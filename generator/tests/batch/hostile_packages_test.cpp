// A package job over the hostile archive corpus: every refused package costs that file
// only, its earlier outputs stay byte for byte, nothing lands outside the output and
// working folders, and the run log names the package and the reason.
#include <filesystem>
#include <map>

#include "batch_fixture.h"
#include "foundation/core/log_slot.h"
#include "foundation/zip/zip_reader.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log_app_logger.h"
#include "testing/zip_corpus.h"

namespace orv::batch_test {
namespace {

namespace fs = std::filesystem;
using orv::testing::HostileArchive;
using orv::testing::HostileOutcome;
using orv::testing::readFile;
using orv::testing::writeFile;

bool logHolds(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

class HostilePackages : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        installRunLogAppLogger(); // as teskgen does at its start
    }
    void TearDown() override {
        setAppLogger(nullptr);
        BatchTest::TearDown();
    }
};

TEST_F(HostilePackages, RefusedOrBoundedAndEarlierOutputsKept) {
    const std::vector<HostileArchive> corpus = orv::testing::makeHostileCorpus(dir.path() / "corpus", ".tesk");
    for (const HostileArchive& archive : corpus) {
        fs::copy_file(archive.file, input + archive.name + ".tesk");
        writeFile(output + archive.name + ".tesk", "earlier package of " + archive.name);
        writeFile(output + archive.name + ".mat", "earlier definition of " + archive.name);
    }
    writeFile(dir / "beside/victim.txt", "beside");
    const auto outputsBefore = filesBelow(output);
    const auto besideBefore = filesBelow(dir / "beside");

    ASSERT_TRUE(runJob(packageJob()));

    const auto outputsAfter = filesBelow(output);
    const std::vector<std::string> log = logLines();
    for (const HostileArchive& archive : corpus) {
        SCOPED_TRACE(archive.name);
        const std::string package = input + archive.name + ".tesk";
        switch (archive.outcome) {
        case HostileOutcome::notZip:
            EXPECT_TRUE(logHolds(log, "  ERROR: \"" + package + "\" is not a readable ZIP archive"));
            break;
        case HostileOutcome::refused:
            EXPECT_TRUE(logHolds(log, "  ERROR: Package \"" + package + "\" refused: " +
                                          ZipReader::openFile(package)->check().reason));
            break;
        case HostileOutcome::damaged:
            EXPECT_TRUE(logHolds(log, "  ERROR: ZIP: Error extracting " + package + ": "));
            EXPECT_TRUE(logHolds(log, "  ERROR: Package \"" + package + "\" is damaged: "));
            break;
        }
        // Not one output of a refused or damaged package is new or changed.
        for (const auto& [name, content] : outputsAfter) {
            if (!name.starts_with(archive.name + ".") && name.find("/" + archive.name + ".") == std::string::npos &&
                name.find("/" + archive.name + "_") == std::string::npos)
                continue;
            EXPECT_EQ(outputsBefore.count(name) ? outputsBefore.at(name) : "<new>", content) << name;
        }
    }
    // Bounded: no file of the job came near what the bombs would unpack to.
    for (const fs::path& folder : {fs::path(output), fs::path(engineState().tempFolder)}) {
        if (!fs::exists(folder)) continue;
        for (const auto& item : fs::recursive_directory_iterator(folder)) {
            if (!item.is_regular_file()) continue;
            EXPECT_LT(item.file_size(), 1u << 20) << item.path();
        }
    }
    EXPECT_EQ(filesBelow(dir / "beside"), besideBefore);
    EXPECT_FALSE(fs::exists(orv::testing::corpusAbsoluteEntryPath()));
    for (const fs::path& above : {fs::path(input).parent_path().parent_path(), fs::temp_directory_path()})
        EXPECT_FALSE(fs::exists(above / "evil.txt")) << above;
}

} // namespace
} // namespace orv::batch_test
