// Test helpers for the ZIP tests (see zip_test_support.h).
#include "foundation/tests/zip/zip_test_support.h"

#include "testing/temp_dir.h"

#include <stdexcept>

#include <zip.h>

namespace orv::testing {

void writeRawArchive(const std::filesystem::path& archive, const std::vector<RawEntry>& entries) {
    int code = 0;
    zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) throw std::runtime_error("cannot create " + archive.string());
    for (const RawEntry& entry : entries) {
        zip_source_t* source = zip_source_buffer(za, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index = zip_file_add(za, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0) throw std::runtime_error("cannot add " + entry.name + ": " + zip_strerror(za));
        const auto i = static_cast<zip_uint64_t>(index);
        zip_set_file_compression(za, i, entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, entry.unixMode << 16);
    }
    if (zip_close(za) != 0) throw std::runtime_error(std::string("cannot write archive: ") + zip_strerror(za));
}

void damageBytes(const std::filesystem::path& file, const std::string& marker) {
    std::string bytes = readFile(file);
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos) throw std::runtime_error("marker not found in " + file.string());
    for (std::size_t i = 0; i < marker.size(); ++i) bytes[at + i] = static_cast<char>(~bytes[at + i]);
    writeFile(file, bytes);
}

std::shared_ptr<CapturingLogger> CapturingLogger::install() {
    auto logger = std::make_shared<CapturingLogger>();
    setAppLogger(logger);
    return logger;
}

void CapturingLogger::log(const std::string& pMsg, TOutputMsgType pType, const std::string&) {
    lines.push_back({pMsg, pType});
}

void CapturingLogger::logException(bool) { lines.push_back({"exception", TOutputMsgType::omtError}); }

std::size_t CapturingLogger::count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.text.rfind(prefix, 0) == 0;
    return n;
}

} // namespace orv::testing
