#pragma once
// Writes the texture mapping chosen in the main window (offset, projection, box mapping)
// into a material's definition in the working folder.
#include <string>

#include "generator/engine/material/material_options.h"

namespace orv {

// Edits engineState().tempFolder + base + ".mat" when it exists and cbMapping is on:
// replaces or appends the offset, removes old bare "rauto" and projection lines, appends
// the chosen projection and axis lines. Turns ',' into '.' in the snapshot's offsets.
// Errors are logged; the definition keeps what was last saved.
void AddMappingInfo(const std::string& base, MaterialOptions& options);

} // namespace orv
