/*
 * Holds the one process-wide TemplateState, created on first call.
 */
#include "generator/engine/base/template_state.h"

namespace orv {

TemplateState& templateState() {
    static TemplateState state;
    return state;
}

} // namespace orv
