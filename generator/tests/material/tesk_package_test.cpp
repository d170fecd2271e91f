// Material packages: entry order read back with libzip, identification files, GUIDs, times.
#include "generator/engine/material/tesk_package.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/imaging/image_magick.h"
#include "generator/engine/material/package_files.h"
#include "material_fixture.h"

namespace {

using namespace orv;
using namespace orv::testing;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

// The texture is a real PNG, so the package can build a JPEG preview from it. The definition names
// a roughness map, "missing", that has no file.
class TeskPackage : public MaterialTest {
protected:
    TeskPackage() {
        std::string error;
        EXPECT_TRUE(imConvert("-size 16x16 xc:#C08040 " + escapeBlanks(work() + "wood.png"), "test", error)) << error;
        writeFile(work() + "wood.mat", "dif 0.75 0.5 0.25\r\ntex image png wood\r\nbumps png wood_normal\r\n"
                                       "metallic image png wood_metal\r\nroughness image png missing\r\n");
        writeFile(work() + "wood_normal.png", "normal");
        writeFile(work() + "wood_metal.png", "metal");
    }
};

// A time zone for the test's duration, the one before it restored afterwards.
class ScopedTimeZone {
public:
    // The old value is copied before setenv, which may reuse the storage getenv returned. tzset
    // makes the local-time functions read the new TZ.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* before = std::getenv("TZ")) before_ = before;
        setenv("TZ", zone, 1);
        tzset();
    }
    // The earlier TZ is put back, or removed if there was none, and tzset runs again.
    ~ScopedTimeZone() {
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> before_;
};

TEST_F(TeskPackage, EntriesInTheirOrder) {
    const fs::path before = fs::current_path();
    // Five and a half hours east of UTC (POSIX counts the other way), so local time and
    // UTC differ whatever zone the machine runs in.
    const ScopedTimeZone zone("ORV-5:30");
    createPackage("wood", "wood.mat");
    // Packaging must leave the process's current directory as it found it.
    EXPECT_EQ(fs::current_path(), before);
    const std::string package = out() + "wood.tesk";
    // The order is the four identification files, the preview, the texture, the definition, then
    // the maps the definition names. The roughness map has no file, so it is left out.
    EXPECT_EQ(zipEntryNames(package), (Names{"id.txt", "meta.txt", "name.csv", "timestamp.txt", "preview.jpeg",
                                             "wood.png", "wood.mat", "wood_normal.png", "wood_metal.png"}));
    // id.txt holds a GUID in upper-case hex without braces, followed by CR LF.
    EXPECT_TRUE(std::regex_match(zipEntry(package, "id.txt"),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\r\n")));
    EXPECT_EQ(zipEntry(package, "meta.txt"), "Web\r\n");
    EXPECT_EQ(zipEntry(package, "name.csv"), "any;wood\r\n");
    EXPECT_EQ(zipEntry(package, "wood_metal.png"), "metal");
    // The preview is checked only by its size, which is enough to show a real JPEG was written.
    EXPECT_GT(zipEntry(package, "preview.jpeg").size(), 100u);

    // Local time as seconds since 1970, not converted to UTC.
    const std::time_t now = std::time(nullptr);
    const long long stamp = std::stoll(zipEntry(package, "timestamp.txt"));
    // The stamp is the UTC seconds plus 19800 (5 × 3600 + 30 × 60), within 5 seconds.
    EXPECT_NEAR(static_cast<double>(stamp), static_cast<double>(now + 5 * 3600 + 30 * 60), 5.0);
    EXPECT_TRUE(zipEntry(package, "timestamp.txt").ends_with("\r\n"));

    // Packed again: a new package with a new identity.
    const std::string firstId = zipEntry(package, "id.txt");
    fs::remove(work() + "wood_metal.png");
    createPackage("wood", "wood.mat");
    EXPECT_NE(zipEntry(package, "id.txt"), firstId);
    // With wood_metal.png removed, one entry fewer is written: 8.
    EXPECT_EQ(zipEntryNames(package).size(), 8u);
}

TEST_F(TeskPackage, MonochromeBroughtNameAndNoDefinition) {
    // In monochrome mode neither the preview nor the texture is packed. A name.csv already in
    // work() is packed unchanged, its LF line ends included.
    engineState().removeTexture = true;
    writeFile(work() + "name.csv", "any;Holz\nde;Holz\n");
    createPackage("wood", "wood.mat");
    EXPECT_EQ(zipEntryNames(out() + "wood.tesk"), (Names{"id.txt", "meta.txt", "name.csv", "timestamp.txt",
                                                         "wood.mat", "wood_normal.png", "wood_metal.png"}));
    EXPECT_EQ(zipEntry(out() + "wood.tesk", "name.csv"), "any;Holz\nde;Holz\n");

    for (const auto& entry : fs::directory_iterator(work())) fs::remove(entry.path());
    writeFile(work() + "preview.jpeg", "from the input package");
    // An empty definition name packs no definition. A preview.jpeg already in work() is packed,
    // and the name line is "any;" with nothing after it.
    createPackage("broken", "");
    EXPECT_EQ(zipEntryNames(out() + "broken.tesk"),
              (Names{"id.txt", "meta.txt", "name.csv", "timestamp.txt", "preview.jpeg"}));
    EXPECT_EQ(zipEntry(out() + "broken.tesk", "name.csv"), "any;\r\n");
}

TEST(PackageFiles, GuidsAreNewAndInRegistryForm) {
    std::set<std::string> seen;
    const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    // A thousand calls must all match the braced form and all differ.
    for (int i = 0; i < 1000; ++i) {
        const std::string guid = newGuidString();
        ASSERT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

// dateTime counts days with a fraction, and 25569 is second 0, so seconds = (dateTime − 25569) ×
// 86400. For example, 25569.5 gives 43200 and 0.0 gives −25569 × 86400 = −2209161600.
TEST(PackageFiles, DateTimeToUnix) {
    const struct {
        double dateTime;
        std::int64_t seconds;
    } cases[] = {
        {25569.0, 0},            {36526.0, 946684800},  {25569.5, 43200},
        {25568.0, -86400},       {0.0, -2209161600LL},  {25569.0 + 1.0 / 86400.0, 1},
        {46369.75, 1797184800}, // 2026-12-13 18:00
        // Exact half seconds (as doubles) on 2026-12-13 go to the even neighbour.
        {46369.000052083335, 1797120004}, {46369.00001736111, 1797120002},
    };
    for (const auto& c : cases) EXPECT_EQ(dateTimeToUnix(c.dateTime), c.seconds) << c.dateTime;
}

TEST(PackageFiles, WritersReportFailure) {
    TempDir dir;
    // A folder that doesn't exist, or an empty folder name, makes a writer answer −1.
    EXPECT_EQ(writeMetaFile(dir / "missing"), -1);
    EXPECT_EQ(writeNameFile("", "x"), -1);
    // The UTF-8 name is stored in its single-byte form.
    EXPECT_EQ(writeNameFile(dir.path().string(), "Eiche \xC3\xA4"), 0); // a trailing '/' is added
    EXPECT_EQ(readFile(dir / "name.csv"), "any;Eiche \xE4\r\n");
    writeFile(dir / "id.txt", "old id that is longer than a GUID line by quite a bit\r\n");
    // The longer old content is cut away: 38 bytes are a 36-character GUID without braces plus CR
    // LF.
    EXPECT_EQ(writeIdFile(dir / ""), 0);
    EXPECT_EQ(readFile(dir / "id.txt").size(), 38u);
}

} // namespace
