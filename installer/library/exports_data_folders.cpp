// Exports of the data folders.
#include <cstring>

#include "installer/engine/detection/data_folders.h"
#include "installer/engine/base/handed_out.h"
#include "installer/engine/base/record_fields.h"
#include "installer/library/export_guard.h"

using namespace orv::installer;

ORVDL_EXPORT int32_t ORVDL_CALL SetDefaultFolder(const char* pDefaultFolder) {
    return exclusive<int32_t>("SetDefaultFolder", -1, [&] {
        // A null folder reaches the engine as an empty text; the detection host expects -1 for
        // both.
        return setDefaultDataFolder(pDefaultFolder ? pDefaultFolder : "");
    });
}

ORVDL_EXPORT int32_t ORVDL_CALL getFolders(TDataFolder** pFolders) {
    std::int32_t count = 0;
    // count is still 0 when passed here; the lambda changes it later through the reference.
    return exclusive<int32_t>("getFolders", count, [&] {
        // All ORVDL_MAX_DATA_FOLDERS slots are nulled first, so the host's array must hold that
        // many pointers and the list ends at the first null.
        if (pFolders) std::memset(pFolders, 0, sizeof(TDataFolder*) * ORVDL_MAX_DATA_FOLDERS);
        return findDataFolders([&](const FoundDataFolder& folder) {
            auto* record = handOutRecord<TDataFolder>();
            copyToField(record->Path, sizeof record->Path, folder.Path); // the search keeps only paths that fit
            record->HasInstallDb = folder.HasInstallDb ? 1 : 0;
            if (pFolders) pFolders[count] = record;
            ++count;
        });
    });
}
