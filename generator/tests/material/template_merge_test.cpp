// Template merge, template maps and the mapping lines: whole-line edits of a definition.
#include "generator/engine/material/template_merge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "generator/engine/base/template_state.h"
#include "generator/engine/material/mapping_info.h"
#include "material_fixture.h"

namespace {

using namespace orv;
using namespace orv::testing;
using Lines = std::vector<std::string>;

// Every line, the last one included, gets CR LF, so fileLines gives back the same list.
std::string crlf(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class TemplateMerge : public MaterialTest {
protected:
    // The helper writes the definition, starts from a cleared template, lets the case set values,
    // then merges and reads the file back.
    Lines mergeValues(const Lines& material, const std::function<void(TemplateValues&)>& set) {
        writeFile(work() + "m.mat", crlf(material));
        templateState() = TemplateState();
        set(templateState().tplValues);
        AddTemplateValues("m.mat");
        return fileLines(work() + "m.mat");
    }
    // Mapping is on and both offsets are empty by default, so only what a case sets can produce an
    // offset line.
    Lines mapping(const Lines& material, const std::function<void(MaterialOptions&)>& set) {
        writeFile(work() + "m.mat", crlf(material));
        MaterialOptions options;
        options.cbMapping = true;
        options.editOffsetX = options.editOffsetY = "";
        set(options);
        AddMappingInfo("m", options);
        return fileLines(work() + "m.mat");
    }
};

TEST_F(TemplateMerge, ValuesTable) {
    // A value replaces its whole-word key line in place ("scale" never touches "nscale") or is
    // appended at the end. A block replaces its old lines whatever their count. A map line stays
    // beside the new value. Projection removes every prj line and appends one. An axis removes
    // auto lines, bare or not, and leaves rauto alone. Empty lines are dropped.
    const struct {
        const char* name;
        Lines material;
        std::function<void(TemplateValues&)> set;
        Lines expected;
    } cases[] = {
        {"value replaced in place", {"shi 20", "tra 0.1"}, [](TemplateValues& t) { t.shi = "80"; }, {"shi 80", "tra 0.1"}},
        {"value appended", {"tra 0.1"}, [](TemplateValues& t) { t.shi = "80"; }, {"tra 0.1", "shi 80"}},
        {"scale next to nscale",
         {"scale 1 1", "nscale 1 1", "nrotate 90", "rotate 90"},
         [](TemplateValues& t) { t.scale = "2 2", t.rotate = "45"; },
         {"scale 2 2", "nscale 1 1", "nrotate 90", "rotate 45"}},
        {"nscale leaves scale alone", {"scale 1 1", "nscale 1 1"}, [](TemplateValues& t) { t.nscale = "3 3"; },
         {"scale 1 1", "nscale 3 3"}},
        {"block replaced whatever its length",
         {"sndabsorb 1", "x y", "shi 5"},
         [](TemplateValues& t) { t.sndabsorb = "2\r\na b\r\nc d"; },
         {"sndabsorb 2", "a b", "c d", "shi 5"}},
        {"block appended", {"shi 5"}, [](TemplateValues& t) { t.sndabsorb = "2\r\na b\r\nc d"; },
         {"shi 5", "sndabsorb 2", "a b", "c d"}},
        {"map line kept beside the value",
         {"metallic image png wood_metallic"},
         [](TemplateValues& t) { t.metallic = "0.3"; },
         {"metallic image png wood_metallic", "metallic 0.3"}},
        {"projection replaces every projection line once",
         {"prjx", "prjy 0.5", "shi 1", "prjz"},
         [](TemplateValues& t) { t.projection = "prjz"; },
         {"shi 1", "prjz"}},
        {"axis replaces the auto line, rauto untouched",
         {"auto yzx", "rauto xyz"},
         [](TemplateValues& t) { t.axis = "rauto xzx"; },
         {"rauto xyz", "rauto xzx"}},
        {"axis replaces a bare auto line", {"auto", "shi 1"}, [](TemplateValues& t) { t.axis = "auto xyz"; },
         {"shi 1", "auto xyz"}},
        {"empty lines go", {"shi 1", "", "tra 0.1", ""}, [](TemplateValues& t) { t.spe = "1.00 1.00 1.00"; },
         {"shi 1", "tra 0.1", "spe 1.00 1.00 1.00"}},
    };
    for (const auto& c : cases) EXPECT_EQ(mergeValues(c.material, c.set), c.expected) << c.name;
}

TEST_F(TemplateMerge, MappingTable) {
    // An axis choice appends next to an auto line with other axes. "auto" replaces auto lines with
    // a bare "auto". Offsets replace the offset line in place, with comma turned to point, and
    // only when both are set. rauto with axes becomes a bare "rauto" when scaled planar is chosen.
    const struct {
        const char* name;
        Lines material;
        std::function<void(MaterialOptions&)> set;
        Lines expected;
    } cases[] = {
        {"other axes appended beside",
         {"auto yzx"},
         [](MaterialOptions& o) { o.comboMapping = 1, o.comboAuto = "xyz", o.comboRAuto = 0; },
         {"auto yzx", "auto xyz"}},
        {"auto choice strips the axes, never rauto",
         {"auto yzx", "rauto yzx"},
         [](MaterialOptions& o) { o.comboMapping = 1, o.comboAuto = "auto"; },
         {"auto", "rauto yzx"}},
        {"offset replaced", {"offset 1 2 0", "shi 1"},
         [](MaterialOptions& o) { o.editOffsetX = "0,5", o.editOffsetY = "0.25", o.comboMapping = 2; },
         {"offset 0.5 0.25 0", "shi 1", "import"}},
        {"empty offsets change no offset", {"offset 1 2 0"},
         [](MaterialOptions& o) { o.editOffsetX = "0.5", o.comboMapping = 2; }, {"offset 1 2 0", "import"}},
        {"old projection lines go whole, bare rauto written again",
         {"prjx 0.5", "rauto", "prjy", "shi 1"},
         [](MaterialOptions& o) { o.comboMapping = 0, o.comboPrj = 1, o.comboRAuto = 1; },
         {"prjy", "shi 1", "prjy", "rauto"}},
        {"rauto with axes stays, loses them for scaled planar",
         {"rauto xyz", "prjz"},
         [](MaterialOptions& o) { o.comboMapping = 0, o.comboPrj = 0, o.comboRAuto = 1; },
         {"rauto", "prjx"}},
        {"axis with a value on its line", {"auto xyz 1"},
         [](MaterialOptions& o) { o.comboMapping = 1, o.comboAuto = "xyz", o.comboRAuto = 0; }, {"auto xyz"}},
    };
    for (const auto& c : cases) EXPECT_EQ(mapping(c.material, c.set), c.expected) << c.name;
}

TEST_F(TemplateMerge, RewrittenDefinitionKeepsItsEncoding) {
    // A file with a UTF-8 byte-order mark is rewritten with its mark and its UTF-8 bytes. A
    // single-byte file stays single-byte.
    writeFile(work() + "m.mat", "\xEF\xBB\xBFtype Eiche \xC3\xA4\r\nshi 20\r\n");
    templateState().tplValues.shi = "80";
    AddTemplateValues("m.mat");
    EXPECT_EQ(readFile(work() + "m.mat"), "\xEF\xBB\xBFtype Eiche \xC3\xA4\r\nshi 80\r\n");
    writeFile(work() + "m.mat", "type Eiche \xE4\r\nshi 20\r\n");
    // tplValues.shi is still "80", because nothing resets the template state between the two
    // merges.
    AddTemplateValues("m.mat");
    EXPECT_EQ(readFile(work() + "m.mat"), "type Eiche \xE4\r\nshi 80\r\n");
}

TEST_F(TemplateMerge, NothingHappensWithoutDefinitionOrMapping) {
    // All three editors, given a definition that doesn't exist, create nothing in work(), even
    // with template maps ready in bump().
    MaterialOptions options;
    options.cbMapping = true;
    AddMappingInfo("missing", options);
    templateState().tplValues.shi = "80";
    AddTemplateValues("missing.mat");
    options.useTemplateNormalMap = true;
    writeFile(bump() + "t.mat", "bumps png oak_n\r\n");
    writeFile(bump() + "oak_n.png", "normal");
    // The fields are given in the order definition, normal, metallic, roughness, as the later test
    // reads them.
    AddTemplateTextures({"t.mat", "oak_n.png", "", ""}, "missing.mat", options);
    EXPECT_TRUE(std::filesystem::is_empty(work()));

    const std::string original = "shi 1\r\n\r\nprjx\r\n";
    writeFile(work() + "m.mat", original);
    // With mapping off, the file stays byte for byte, its empty line included. This differs from
    // the merge, which drops empty lines.
    options.cbMapping = false;
    AddMappingInfo("m", options);
    EXPECT_EQ(readFile(work() + "m.mat"), original);
}

TEST_F(TemplateMerge, TemplateNormalMapForEveryMaterial) {
    // The template's normal map is stored as bump.png. Extraction copies it to bump() under
    // "<definition stem>_normal.png".
    writeZip(root / "tpl/oak.tesk", {{"oak.mat", "bumps png bump\r\nroughness image png oak_rough\r\nshi 80\r\n"},
                                     {"bump.png", "normal"},
                                     {"oak_rough.png", "rough"}});
    // A package template's map is taken from the input folder when it lies there too.
    writeFile(in() + "oak_rough.png", "rough from the input");
    const TemplateMaps maps = ExtractTemplateMaps(root / "tpl", bump(), root / "tpl/oak.tesk");
    EXPECT_EQ(maps.definition, "oak.mat");
    EXPECT_EQ(maps.normal, "oak_normal.png");
    // The template has no metallic line, so that map stays empty.
    EXPECT_EQ(maps.metallic, "");
    EXPECT_EQ(maps.roughness, "oak_rough.png");
    EXPECT_EQ(readFile(bump() + "oak_normal.png"), "normal");

    // The unpacked definition still names "bump.png": the maps go by their copied names.
    writeFile(work() + "wood.mat", "tex image png wood\r\nbumps png wood_normal\r\n");
    MaterialOptions options;
    // The maps are copied into work() only with useTemplateNormalMap on. Then the normal map
    // replaces the bumps line and the roughness map is appended.
    AddTemplateTextures(maps, "wood.mat", options);
    EXPECT_FALSE(std::filesystem::exists(work() + "oak_normal.png")); // option off
    options.useTemplateNormalMap = true;
    AddTemplateTextures(maps, "wood.mat", options);
    EXPECT_EQ(fileLines(work() + "wood.mat"),
              (Lines{"tex image png wood", "bumps png oak_normal", "roughness image png oak_rough"}));
    EXPECT_EQ(readFile(work() + "oak_normal.png"), "normal");
    EXPECT_EQ(readFile(work() + "oak_rough.png"), "rough from the input");
}

TEST_F(TemplateMerge, MatTemplateMapsComeFromItsFolder) {
    // The generic name is known in any letter case.
    writeFile(root / "tpl/Oak.mat", "bumps png Bump\r\nmetallic image jpg shiny\r\n");
    writeFile(root / "tpl/Bump.png", "normal");
    writeFile(root / "tpl/shiny.jpg", "metal");
    const TemplateMaps maps = ExtractTemplateMaps(root / "tpl/", bump(), root / "tpl/Oak.mat");
    EXPECT_EQ(maps.definition, "Oak.mat");
    EXPECT_EQ(maps.normal, "Oak_normal.png");
    EXPECT_EQ(readFile(bump() + "Oak_normal.png"), "normal");
    // Maps other than the normal one keep their own names, and the definition is copied into
    // bump() as well.
    EXPECT_EQ(readFile(bump() + "shiny.jpg"), "metal");
    EXPECT_TRUE(std::filesystem::exists(bump() + "Oak.mat"));
    // Both a template that doesn't exist and the upper-case extension answer an empty definition.
    EXPECT_EQ(ExtractTemplateMaps(root / "tpl/", bump(), root / "tpl/gone.mat").definition, "");
    EXPECT_EQ(ExtractTemplateMaps(root / "tpl/", bump(), root / "tpl/Oak.MAT").definition, "");
}

TEST_F(TemplateMerge, TemplatePageRoutines) {
    // An empty path is not shown. A missing file or a non-text file is not shown and carries a
    // message. A valid definition shows its raw text.
    EXPECT_FALSE(LoadTemplateText("").shown);
    const TemplateText missing = LoadTemplateText(root / "none.mat");
    EXPECT_FALSE(missing.shown);
    EXPECT_EQ(missing.text, "Template file does not exist!");
    writeFile(root / "umlaut.mat", "type Eiche \xE4\r\n");
    const TemplateText umlaut = LoadTemplateText(root / "umlaut.mat");
    EXPECT_FALSE(umlaut.shown);
    EXPECT_EQ(umlaut.text, "Template file is not a valid mat/tesk file!");
    writeFile(root / "ok.mat", "shi 80\r\nprjx\r\n");
    const TemplateText ok = LoadTemplateText(root / "ok.mat");
    EXPECT_TRUE(ok.shown);
    EXPECT_EQ(ok.text, "shi 80\r\nprjx\r\n");

    // The preview comes before the definition in the archive, and both are unpacked into bump()
    // under their entry names.
    writeZip(root / "t.tesk", {{"preview.jpeg", "jpeg"}, {"diffuse.mat", "shi 80\r\n"}});
    const TemplatePackage package = ExtractTemplatePackage(root / "t.tesk");
    EXPECT_EQ(package.definition, bump() + "diffuse.mat");
    EXPECT_EQ(package.preview, bump() + "preview.jpeg");
}

} // namespace
