// Arbitrary bytes as an archive: opening, the whole-archive check and a test run must
// never fail other than by the layer's own errors, an archive libzip lists is listed as
// libzip lists it, one libzip refuses is refused, and an archive the check accepts never
// reads more than its declared sizes.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "foundation/zip/zip_reader.h"
#include "testing/zip_archives.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

struct ByteCounter : orv::ZipProgressListener {
    std::uint64_t bytes = 0;
    void bytesProcessed(std::uint64_t n) override { bytes += n; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream stream(bytes);
    const auto listed = orv::testing::libzipListing(bytes);
    std::unique_ptr<orv::ZipReader> reader;
    try {
        reader = orv::ZipReader::openStream(stream);
    } catch (const orv::EZipError&) {
        require(!listed);
        return 0;
    }
    require(listed && reader->entries() == *listed);
    orv::ZipLimits limits;
    limits.maxTotalSize = 64 << 20; // keeps each run short
    reader->setLimits(limits);
    const orv::ZipArchiveCheck verdict = reader->check();
    require(verdict.ok() == verdict.reason.empty());
    try {
        ByteCounter counter;
        const orv::ZipRunReport report = reader->run(orv::ZipRunMode::test, {}, &counter);
        require(verdict.ok());
        require(counter.bytes <= verdict.totalSize);
        require(report.succeeded + report.failures.size() == reader->entries().size());
    } catch (const orv::EZipError& error) {
        require(!verdict.ok() && error.result() == orv::ZipResult::refused);
    }
    return 0;
}
