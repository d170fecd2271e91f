#pragma once
// Test support shared by the generator's window tests: a fresh start of teskgen's main unit
// in a temporary folder (Qt application, engine and template state reset, the settings
// object named) with a settings store over the test's registry hive.
#include "foundation/tests/gui/qt_test_app.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/template_state.h"
#include "generator/ui/program_start.h"
#include "generator/ui/settings_store.h"
#include "testing/temp_dir.h"

namespace orv::testing {

struct TeskgenStart {
    TeskgenStart() {
        qtTestApp();
        engineState() = EngineState{};
        templateState() = TemplateState{};
        initSettingsObject(registry);
        initMainUnit(dir / "bin/teskgen");
    }

    TempDir dir;
    TAppRegistry registry;
    TAppRegistrySettingsStore store{registry};
};

} // namespace orv::testing
