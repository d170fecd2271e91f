#pragma once
// Test support: makes writes beyond a size fail as on a full disk (RLIMIT_FSIZE, with the
// SIGXFSZ signal ignored so the write reports EFBIG instead of ending the process).
#include <sys/resource.h>

namespace orv::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace orv::testing
