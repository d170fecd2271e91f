#pragma once
// The settings block that opens every job in the run log: input kind, folders, template,
// surface and mapping options and the chosen outputs, as the main window shows them.
#include <string>
#include <vector>

namespace orv {

struct EngineState;
struct MainFormSnapshot;

// The block's lines in order; a line whose option is off is left out. The material-image
// values come from the shared state.
std::vector<std::string> settingsLines(const MainFormSnapshot& controls, const EngineState& state);

// Writes settingsLines(controls, engineState()) to the run log.
void logSettings(const MainFormSnapshot& controls);

} // namespace orv
