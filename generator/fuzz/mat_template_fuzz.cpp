// Fuzz target: the .mat readers and the template merge over arbitrary definitions.
// Input: one byte of mapping options, then the template's definition and the material's,
// separated by the first NUL byte. The template is selected as the window does, then its
// values, maps and the mapping lines are merged into the material in the working folder,
// and the result is read back with every reader.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/batch/template_values.h"
#include "generator/engine/material/mapping_info.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/template_merge.h"

namespace {

namespace fs = std::filesystem;

// The keys every reader is asked for on each definition: value keys, image keys and the bare
// mapping keys such as "prjx" and "auto".
constexpr const char* kKeys[] = {"type",  "dif",      "amb",      "tex image", "bumps",     "metallic image",
                                 "roughness image",   "metallic", "roughness", "spe",       "reflection",
                                 "tra",   "shi",      "emission", "luminance", "scale",     "nscale",
                                 "rotate", "nrotate", "sndabsorb", "offset",   "prjx",      "prjy",
                                 "prjz",  "auto",     "rauto",    "import",    "auto xyz"};

// One set of folders per fuzzing process, named by its process id so that parallel processes never
// share files.
struct Folders {
    fs::path root;
    std::string work, bump, templates;
};

const Folders& folders() {
    // Made once per process, on the first input. Each path ends in '/' because the engine state's
    // folders are joined to file names by plain concatenation, as with f.work + "wood.mat".
    static const Folders made = [] {
        Folders f;
        f.root = fs::temp_directory_path() / ("orv-mat-fuzz-" + std::to_string(::getpid()));
        f.work = (f.root / "work").string() + "/";
        f.bump = (f.root / "bump").string() + "/";
        f.templates = (f.root / "templates").string() + "/";
        for (const std::string& folder : {f.work, f.bump, f.templates}) fs::create_directories(folder);
        return f;
    }();
    return made;
}

// Binary and truncating, so the input's bytes, CR LF included, are the whole file each time.
void write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The results are thrown away; only how each reader behaves on the bytes is exercised.
void readEverything(const std::string& mat) {
    for (const char* key : kKeys) {
        (void)orv::getMatValue(mat, key);
        (void)orv::hasMatKey(mat, key);
        (void)orv::getMatImageFile(mat, key);
    }
    (void)orv::getTexImageFile(mat);
    (void)orv::isTextFile(mat);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no options byte and is skipped.
    if (size == 0) return 0;
    const Folders& f = folders();
    const std::uint8_t flags = data[0];
    // Example: the bytes 0x41 'a' 0x00 'b' give flags 0x41, template "a" and material "b". Without
    // a NUL byte, everything after the flags is the template and the material file is empty.
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\0');
    const std::string_view templateText = split == std::string_view::npos ? rest : rest.substr(0, split);
    const std::string_view materialText = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);

    orv::EngineState& state = orv::engineState();
    state.tempFolder = f.work;
    state.bumpTempFolder = f.bump;
    state.inputFolder = f.templates;
    // The working and bump folders are emptied for each input so that files merged from an earlier
    // input are not found again. The templates folder keeps its three files, which are overwritten
    // below.
    for (const std::string& folder : {f.work, f.bump}) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }
    const std::string templateFile = f.templates + "oak.mat";
    write(templateFile, templateText);
    write(f.work + "wood.mat", materialText);
    // Gives a template that names a "bump" map a file to find beside it; its bytes are not a
    // picture.
    write(f.templates + "bump.png", "normal map");

    readEverything(templateFile);
    // Clears the template selection of the previous input before this template is selected.
    orv::templateState() = orv::TemplateState{};
    const orv::TemplatePageState page = orv::selectTemplate(templateFile);

    orv::MaterialOptions options;
    // Each option takes its own bits of the flags. With flags 0x41: cbMapping is true,
    // comboMapping is (0x20) % 3 = 2, comboPrj is 8 % 4 = 0, comboRAuto is 0, comboAuto is "auto",
    // and editOffsetY is "1".
    options.cbMapping = (flags & 1) != 0;
    options.comboMapping = (flags >> 1) % 3;
    options.comboPrj = (flags >> 3) % 4; // 3: no projection
    options.comboRAuto = (flags >> 5) & 1;
    options.comboAuto = (flags & 0x40) ? "auto" : "yzx";
    options.editOffsetX = "0,5";
    options.editOffsetY = (flags & 0x80) ? "" : "1";
    options.useTemplateNormalMap = page.useTemplate;

    // The mapping lines are added whether or not the template was accepted.
    orv::AddMappingInfo("wood", options);
    // The template's values and maps are merged only when selectTemplate accepted it, just as
    // useTemplateNormalMap follows it above.
    if (page.useTemplate) {
        const orv::TemplateMaps maps = orv::ExtractTemplateMaps(f.templates, f.work, templateFile);
        orv::AddTemplateValues("wood.mat");
        orv::AddTemplateTextures(maps, "wood.mat", options);
    }
    readEverything(f.work + "wood.mat");
    return 0;
}
