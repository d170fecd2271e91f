// Test support of the material engine; see material_fixture.h.
#include "material_fixture.h"

#include <zip.h>

#include <filesystem>
#include <stdexcept>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/material/output_set.h"
#include "generator/engine/material/tesk_package.h"

namespace orv::testing {

namespace fs = std::filesystem;

namespace {

// Turns each "###" back into a blank, undoing the encoding the commands use for blanks. For
// example, "tex###image###%e" becomes "tex image %e".
std::string unescape(std::string text) {
    for (std::size_t pos; (pos = text.find("###")) != std::string::npos;) text.replace(pos, 3, " ");
    return text;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
    // The search moves past the inserted text, so a replacement that contains the searched text is
    // never matched again.
    for (std::size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += with.size())
        text.replace(pos, what.size(), with);
}

} // namespace

// Every call is recorded, even one that fails, so tests can count the queries that were attempted.
bool RecordingImages::identify(const std::string& command, const std::string& context, std::string& output) {
    calls.push_back({"identify", command, context});
    output.clear();
    if (fail) return false;
    // "[-ping ]-format <format> <path>", each with "###" for its blanks.
    const std::size_t formatStart = command.find("-format ") + 8;
    const std::size_t formatEnd = command.find(' ', formatStart);
    std::string format = unescape(command.substr(formatStart, formatEnd - formatStart));
    // Everything after the format is the path. Unescaping it lets fs::exists see the real name,
    // blanks included.
    const fs::path file = unescape(command.substr(formatEnd + 1));
    // A missing file answers false with empty output, just as a failed query does.
    if (!fs::exists(file)) return false;
    std::string extension = file.extension().string();
    // The leading dot is dropped: ".png" becomes "png", matching "%e".
    if (!extension.empty()) extension.erase(0, 1);
    replaceAll(format, "%e", extension);
    replaceAll(format, "%[basename]", file.stem().string());
    // With the default means, "dif###%[fx:mean.r]###%[fx:mean.g]###%[fx:mean.b]" answers "dif 0.5
    // 0.25 1".
    replaceAll(format, "%[fx:mean.r]", meanR);
    replaceAll(format, "%[fx:mean.g]", meanG);
    replaceAll(format, "%[fx:mean.b]", meanB);
    output = format;
    return true;
}

// convert produces nothing; it only records the call and reports the fail flag.
bool RecordingImages::convert(const std::string& command, const std::string& context) {
    calls.push_back({"convert", command, context});
    return !fail;
}

// All five folders exist before engineState points at them. removeTexture and the template state
// are reset so every test starts alike.
MaterialTest::MaterialTest() {
    fs::create_directories(root.path() / "in");
    fs::create_directories(root.path() / "out");
    fs::create_directories(root.path() / "work");
    fs::create_directories(root.path() / "bump");
    fs::create_directories(root.path() / "preview");
    EngineState& state = engineState();
    state.tempFolder = work();
    state.previewTempFolder = preview();
    state.bumpTempFolder = bump();
    state.inputFolder = in();
    state.outputFolder = out();
    state.removeTexture = false;
    templateState() = TemplateState();
}

// The template state is cleared again so tests that run afterwards don't inherit a template.
MaterialTest::~MaterialTest() {
    templateState() = TemplateState();
}

// The trailing "/" lets callers append file names by plain string concatenation.
std::string MaterialTest::work() const { return root / "work/"; }
std::string MaterialTest::in() const { return root / "in/"; }
std::string MaterialTest::out() const { return root / "out/"; }
std::string MaterialTest::bump() const { return root / "bump/"; }
std::string MaterialTest::preview() const { return root / "preview/"; }

// The package entries are staged in an OutputSet for the output folder and written by commit.
void MaterialTest::createPackage(const std::string& inputBase, const std::string& matName) {
    OutputSet outputs(engineState().outputFolder);
    stageTeskPackage(outputs, inputBase, matName);
    outputs.commit();
}

// Lines are split on CR LF only, so a lone LF stays inside a line. Text left after the last CR LF
// gets "<no CR LF>" appended: "a\r\nb" becomes {"a", "b<no CR LF>"}.
std::vector<std::string> MaterialTest::fileLines(const std::string& path) {
    const std::string text = readFile(path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start != text.size()) lines.push_back(text.substr(start) + "<no CR LF>");
    return lines;
}

void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(fs::path(path).parent_path());
    int error = 0;
    // ZIP_TRUNCATE replaces an archive already at the path.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open failed for " + path);
    for (const auto& [name, content] : entries) {
        // With freep 0, libzip reads the buffer without owning it, and it reads only at zip_close.
        // The entries outlive the call, so the buffers stay valid until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // On failure the source is freed and the archive is discarded, so nothing is written.
            zip_source_free(source);
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed for " + name);
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed for " + path);
}

std::vector<std::string> zipEntryNames(const std::string& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("not a ZIP archive: " + path);
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // The index order of zip_get_name is the order of the entries in the archive.
    for (zip_int64_t i = 0; i < count; ++i) names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    zip_discard(archive);
    return names;
}

std::string zipEntry(const std::string& path, const std::string& name) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) throw std::runtime_error("not a ZIP archive: " + path);
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    std::string content;
    // The file handle stays null unless the entry both stats and opens, and that null drives the
    // throw once the archive is discarded.
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0 && (file = zip_fopen(archive, name.c_str(), 0))) {
        content.resize(stat.size);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
    }
    zip_discard(archive);
    if (!file) throw std::runtime_error("no entry " + name + " in " + path);
    return content;
}

} // namespace orv::testing
