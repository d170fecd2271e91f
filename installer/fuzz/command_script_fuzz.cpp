// Fuzz target: command scripts of arbitrary bytes read, split and validated. Beyond not
// crashing: every line splits into arguments that the log's join gives back, and the
// validation ends with one of its codes. The archive test is a stand-in (sound unless the
// archive's name begins with "broken"): archives are fuzzed by their own target.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "foundation/core/delimited_text.h"
#include "installer/engine/packages/command_script.h"
#include "installer/engine/packages/command_validation.h"
#include "installer/engine/base/library_state.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::installer;

void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The package folder, holding a few archives the seed scripts name.
const std::string& packageFolder() {
    static const std::string folder = [] {
        std::string pattern = (fs::temp_directory_path() / "orv-zsk-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        for (const char* name : {"abc_init.zip", "abc_base", "abc_chairs_DE_3.zip", "broken.zip"})
            writeBytes(pattern + "/" + name, "PK");
        return pattern + "/";
    }();
    return folder;
}

int stoodInTest(const std::string& archive, std::string* reason) {
    if (!fs::path(archive).filename().string().starts_with("broken")) return 0;
    if (reason) *reason = "broken";
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    writeBytes(packageFolder() + "abc_chairs_DE_3.zsk", bytes);
    CreateZOPRACommandsListFromPackage(packageFolder() + "abc_chairs_DE_3");
    const std::vector<std::string> lines = libraryState().CommandList;
    for (const std::string& line : lines) {
        const ZOPRACommandLine split = splitCommandLine(line);
        if (orv::splitDelimitedText(joinedArguments(split.arguments), ';') != split.arguments) std::abort();
    }
    const int code = validateCommandList(lines, packageFolder(), stoodInTest);
    if (code != 0 && code != -3 && code != -4 && code != -10 && code != -11) std::abort();
    return 0;
}
