#pragma once
// How the material engine reports a step that failed but lets the batch go on.
#include <exception>

namespace orv {

// Writes "  ERROR: " + the error's message to the run log.
void logMaterialError(const std::exception& error);

} // namespace orv
