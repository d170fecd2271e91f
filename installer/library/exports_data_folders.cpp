// Exports of the data folders. Not available yet: no folder is found or set.
#include "installer/library/export_guard.h"

ORVDL_EXPORT int32_t ORVDL_CALL SetDefaultFolder(const char* /*pDefaultFolder*/) {
    return -1;
}

ORVDL_EXPORT int32_t ORVDL_CALL getFolders(TDataFolder** /*pFolders*/) {
    return 0;
}
