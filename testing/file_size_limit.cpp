/*
 * Sets the soft file-size limit, keeping the hard limit, and ignores SIGXFSZ; the destructor
 * restores the saved limit and handler.
 */
#include "testing/file_size_limit.h"

#include <csignal>

namespace orv::testing {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
}

} // namespace orv::testing
