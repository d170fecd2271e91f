// The plug-in's exports: texts from the C boundary (null is empty), the work in the
// plug-in library, and no exception let out.
#include "foundation/core/guarded.h"
#include "installer/include/orvdl.h"
#include "setup_plugin/include/plinset.h"
#include "setup_plugin/plugin/autocad_inventory.h"
#include "setup_plugin/plugin/file_copy.h"
#include "setup_plugin/plugin/masked_delete.h"
#include "setup_plugin/plugin/uninstall.h"
#include "setup_plugin/plugin/web_enabled_query.h"

#define PLINSET_EXPORT extern "C" __attribute__((visibility("default")))

using namespace orv::setup;
using orv::guarded;

namespace {

std::string text(const char* p) { return p ? std::string(p) : std::string(); }

} // namespace

PLINSET_EXPORT int32_t PLINSET_CALL plinset_AddFiles(const char* pSourceDir, const char* pDestDir,
                                                     const char* pLogFile) {
    return guarded(3, [&] { return addFiles(text(pSourceDir), text(pDestDir), text(pLogFile)); });
}

PLINSET_EXPORT int32_t PLINSET_CALL plinset_DeleteFiles(const char* pFolder, const char* pMask, int32_t bRecursive,
                                                        const char* pLogFile) {
    // The setup engine passes a Boolean in a 32-bit slot: only its low byte is the value.
    const bool recursive = (static_cast<uint32_t>(bRecursive) & 0xFF) != 0;
    return guarded(1, [&] { return deleteFiles(text(pFolder), text(pMask), recursive, text(pLogFile)); });
}

PLINSET_EXPORT int32_t PLINSET_CALL plinset_UninstallApp(const char* pProduct, const char* pMinVersion,
                                                         const char* pMaxVersion, const char* pExtraArgs,
                                                         const char* pLogFile) {
    // A null pExtraArgs adds nothing; an empty one adds a blank.
    const std::optional<std::string> extra = pExtraArgs ? std::optional<std::string>(pExtraArgs) : std::nullopt;
    return guarded(1, [&] {
        return uninstallApp(text(pProduct), text(pMinVersion), text(pMaxVersion), extra, text(pLogFile));
    });
}

PLINSET_EXPORT int32_t PLINSET_CALL plinset_GetAllAutocadVersions(const char* pIniFile, const char* pLogFile) {
    return guarded(1, [&] { return getAllAutocadVersions(text(pIniFile), text(pLogFile)); });
}

PLINSET_EXPORT int32_t PLINSET_CALL plinset_GetWebEnabledVersion(const char* pIniFile, const char* pLogFile) {
    // liborvdl.so's export, bound when the loader loaded it with this library.
    return guarded(-1, [&] {
        return orv::setup::getWebEnabledVersion(text(pIniFile), text(pLogFile), ::getWebEnabledVersion);
    });
}
