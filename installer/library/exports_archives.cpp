// Exports of the archive work: progress of the running extraction or test, and the
// package test.
#include "installer/engine/base/library_state.h"
#include "installer/engine/packages/package_archives.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

ORVDL_EXPORT void ORVDL_CALL progress(int32_t* pProgress) {
    guarded([&] {
        if (!pProgress) return;
        const ZipProgressValues& values = libraryState().Progress;
        *pProgress = values.ZipTotalSize != 0 ? values.ZipProgress.load() : 0;
    });
}

ORVDL_EXPORT int32_t ORVDL_CALL checkData(const char* pPackage) {
    return exclusive("checkData", -1, [&] { return orv::installer::checkData(pPackage ? pPackage : ""); });
}
