// The main unit's start-up steps.
#include "generator/ui/program_start.h"

#include <filesystem>

#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/file_helpers.h"
#include "generator/engine/base/template_state.h"
#include "generator/engine/base/working_folders.h"
#include "platform/core/files.h"

namespace orv {

// These three names together form the settings key shown in the header, so they belong set before
// any setting is read or written.
void initSettingsObject(TAppRegistry& registry) {
    registry.setCompany("Orvelin");
    registry.setApplication("ORV-TeskGenerator");
    registry.setVersion("1.1");
}

void initMainUnit(const std::string& programPath) {
    TemplateState& tpl = templateState();
    tpl.debugMode = false;
    tpl.noFileNameCheck = false;

    EngineState& engine = engineState();
    std::error_code ec;
    // exeFolder is the folder of the program's path with a trailing separator, e.g.
    // /opt/app/bin/prog gives /opt/app/bin/; when the path can't be made canonical, the path as
    // given is used instead.
    const std::filesystem::path program = std::filesystem::weakly_canonical(programPath, ec);
    engine.exeFolder = platform::withTrailingSeparator((ec ? std::filesystem::path(programPath) : program)
                                                           .parent_path()
                                                           .string());
    try {
        engine.appDataFolder = teskAppDataFolder();
        // The folder is created only when it is missing.
        if (!platform::folderExists(engine.appDataFolder)) createFolderPath(engine.appDataFolder);
    } catch (const std::exception&) {
        // No common application data folder: the language file handles its own failure.
        engine.appDataFolder.clear();
    }
    initWorkingFolders();
    tpl.templateScaleX = "1";
    tpl.templateScaleY = "1";
}

} // namespace orv
