/*
 * Keeps the one EngineState, built on the first call, with shortcuts to its text buffer.
 */
#include "generator/engine/base/engine_state.h"

namespace orv {

EngineState& engineState() {
    static EngineState state;
    return state;
}

TextBuffer& Memo1() { return engineState().Memo1; }

void removeEmptyMemoLines() { Memo1().removeEmptyLines(); }

} // namespace orv
