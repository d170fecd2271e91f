// The mapping lines of a definition; see mapping_info.h.
#include "generator/engine/material/mapping_info.h"

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/material/mat_editor.h"
#include "generator/engine/material/mat_reader.h"
#include "generator/engine/material/material_files.h"
#include "generator/engine/material/material_log.h"

namespace orv {

void AddMappingInfo(const std::string& base, MaterialOptions& options) {
    const std::string mat = base + ".mat";
    const std::string path = findFileIn(engineState().tempFolder, mat);
    if (path.empty() || !options.cbMapping) return;
    try {
        writeLog("- Adding mapping information");
        MatEditor editor(path);
        MatLines& lines = editor.lines();

        if (const std::string offset = takeOffsetLine(options); !offset.empty()) {
            const std::string old = getMatValue(path, "offset");
            if (old.empty() || replaceKeyLines(lines, "offset", old, offset) == 0) appendLines(lines, offset);
        }

        // Old lines go whole: bare "rauto" lines (one with axes stays), and the projection
        // lines of the first projection key present.
        if (getMatValue(path, "rauto").empty()) removeKeyLines(lines, "rauto", "");
        for (const char* projection : {"prjx", "prjy", "prjz"}) {
            if (hasMatKey(path, projection)) {
                removeAllKeyLines(lines, projection);
                break;
            }
        }

        const MappingChoice choice = mappingChoice(options);
        if (!choice.projection.empty()) appendLines(lines, choice.projection);
        if (!choice.axis.empty()) {
            // Asked of the edited lines: a bare "rauto" removed above is written again.
            if (!linesHaveKey(lines, choice.axis)) {
                appendLines(lines, choice.axis);
            } else if (const std::string old = getMatValue(path, choice.axis); !old.empty()) {
                replaceKeyLines(lines, choice.axis, old, choice.axis);
            }
        }
        removeEmptyLines(lines);
        editor.save();
    } catch (const std::exception& error) {
        logMaterialError(error);
    }
}

} // namespace orv
