// Error lines of the material engine; see material_log.h.
#include "generator/engine/material/material_log.h"

#include <string>

#include "generator/engine/base/run_log.h"

namespace orv {

void logMaterialError(const std::exception& error) {
    writeLog(std::string("  ERROR: ") + error.what());
}

} // namespace orv
