// The installer's creation-only log file writer.
#include "foundation/logger/installer_logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "foundation/core/exceptions.h"
#include "platform/core/files.h"

namespace orv::installer {

namespace {

std::string programFolder() {
    std::error_code error;
    // /proc/self/exe names the running executable. When it can't be read the folder is empty, and
    // the file name is taken relative to the working directory.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.parent_path().string() + "/";
}

} // namespace

TLogger::TLogger(const std::string& pFolder, const std::string& pFileName)
    : FFileName((pFolder.empty() ? programFolder() : pFolder) + (pFileName.empty() ? "log.txt" : pFileName)) {
    excludeSymbol("cLog");
    const bool readOnly = platform::isReadOnly(FFileName);
    // Mode "wb" empties an existing file. A read-only file isn't opened at all, so errno carries
    // nothing and EACCES is reported instead.
    FFile = readOnly ? nullptr : std::fopen(FFileName.c_str(), "wb");
    if (!FFile) {
        const int error = readOnly ? EACCES : errno;
        throw EFCreateError("Cannot create file \"" + FFileName + "\". " + std::strerror(error));
    }
}

TLogger::~TLogger() {
    // Flushing first makes st_size count buffered bytes, and fstat must run before fclose releases
    // the descriptor. Only an empty regular file is unlinked.
    std::fflush(FFile);
    struct stat status {};
    const bool empty = ::fstat(fileno(FFile), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
    std::fclose(FFile);
    if (empty) ::unlink(FFileName.c_str());
}

} // namespace orv::installer
