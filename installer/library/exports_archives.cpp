// Exports of the archive work: progress and the archive test. The archive test isn't
// available yet and fails.
#include "installer/engine/library_state.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

ORVDL_EXPORT void ORVDL_CALL progress(int32_t* pProgress) {
    guarded([&] {
        if (!pProgress) return;
        const ZipProgressValues& values = libraryState().Progress;
        *pProgress = values.ZipTotalSize != 0 ? values.ZipProgress.load() : 0;
    });
}

ORVDL_EXPORT int32_t ORVDL_CALL checkData(const char* /*pPackage*/) {
    return -1;
}
