// Fuzz target: configuration files of arbitrary bytes through both readers and every
// editor. Beyond not crashing, an edit may change at most one line and append at most
// one, and every other line stays byte for byte as it was read.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/engine/config_files/config_editors.h"
#include "installer/engine/config_files/config_file.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::installer;

const std::string& workFolder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "orv-cfg-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        // No running program holds the file: every write would otherwise read the memory
        // maps of every process on the machine.
        setenv("ORV_PROCESS_LIST_FILE", (pattern + "/no-processes").c_str(), 1);
        return pattern;
    }();
    return folder;
}

void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkAtMostOneLineChanged(std::string_view before, const std::string& path) {
    const std::vector<std::string> old = splitConfigLines(before);
    const std::vector<std::string> now = splitConfigLines(readBytes(path));
    if (now.size() != old.size() && now.size() != old.size() + 1) std::abort();
    std::size_t changed = 0;
    for (std::size_t i = 0; i < old.size(); ++i) changed += old[i] != now[i];
    if (changed + (now.size() - old.size()) > 1) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first line (up to 40 bytes) is also used as the id or path given to the editors.
    const std::string argument(bytes.substr(0, std::min(bytes.find('\n'), std::size_t{40})));
    const std::string cfg = workFolder() + "/default.cfg";

    writeBytes(cfg, bytes);
    for (const char* key : {kProfileKey, kProfilePathKey, kProfileRegistrationKey}) {
        (void)ReadCfgValue(cfg, key);
        (void)ReadCfgValueRaw(cfg, key);
    }
    std::string registration;
    (void)GetProfileRegistration(cfg, registration);

    const std::vector<std::function<void(const std::string&)>> editors = {
        [&](const std::string& a) { (void)AddToken(cfg, a); },
        [&](const std::string& a) { (void)AddTokenToRegistration(cfg, a); },
        [&](const std::string& a) { (void)AddTokenList(cfg, a); },
        [&](const std::string& a) { RemoveToken(cfg, a); },
        [&](const std::string& a) { (void)AddProfilePath(cfg, a); },
        [&](const std::string& a) { (void)SetProfileRegistration(cfg, a); },
    };
    for (const auto& edit : editors) {
        for (const std::string& a : {argument, std::string("mx"), std::string("a;b")}) {
            writeBytes(cfg, bytes);
            edit(a);
            checkAtMostOneLineChanged(bytes, cfg);
        }
    }
    return 0;
}
