// teskgen: converts folders of textures or materials into OFML materials, material
// packages and material images. Start-up in this order: the allocator's thresholds, the Qt
// application object, the foundation and its log slot (into the run log), numbers with '.',
// the engine state, the settings object, the program's folders; then the splash window, the
// forms, the message loop, and at the end the run log's shutdown line once any job has ended.
#include <QApplication>
#include <QThread>
#include <clocale>
#include <memory>

#include "foundation/core/dialogs.h"
#include "foundation/core/options.h"
#include "foundation/qt/qt_main_thread_invoker.h"
#include "generator/engine/base/engine_state.h"
#include "generator/engine/base/run_log.h"
#include "generator/engine/base/run_log_app_logger.h"
#include "generator/ui/auxiliary_forms.h"
#include "generator/ui/form_helpers.h"
#include "generator/ui/main_window.h"
#include "generator/ui/program_start.h"
#include "platform/core/memory.h"

int main(int argc, char** argv) {
    // Pictures and archive entries reuse the memory the last one freed.
    orv::platform::keepFreedMemoryInProcess();
    // ImageMagick's threads and the batch's own thread among them.
    orv::platform::shareOneHeapBetweenThreads();
    QApplication app(argc, argv);
    orv::initProgram(argc, argv);
    // What the foundation's components log (refused archives, damaged entries) goes into the run log.
    orv::installRunLogAppLogger();
    // Qt takes the user's locale for the C library; numbers are always written with '.'.
    std::setlocale(LC_NUMERIC, "C");
    orv::setProcessFormatSettings({'.', ','});
    orv::engineState();

    orv::TAppRegistry appRegistry;
    orv::initSettingsObject(appRegistry);
    // The program file itself (argv[0] may be a bare name found on the PATH).
    orv::initMainUnit(QCoreApplication::applicationFilePath().toStdString());
    orv::TAppRegistrySettingsStore settingsStore(appRegistry);
    const auto presenter = orv::installQtDialogs();

    int result = 0;
    try {
        std::unique_ptr<orv::TfrmMain> frmMain;
        {
            // The splash window goes whatever happens while the forms are created.
            orv::TfrmSplash splash;
            QApplication::setApplicationName(orv::kApplicationTitle);
            orv::setApplicationTitle(orv::kApplicationTitle);
            // The pause below handles no events: the splash is on the screen before it.
            orv::showPainted(splash);

            orv::TfrmMainSetup setup;
            setup.store = &settingsStore;
            for (int i = 1; i < argc; ++i) setup.arguments.emplace_back(argv[i]);
            frmMain = std::make_unique<orv::TfrmMain>(std::move(setup));
            presenter->setMainForm(frmMain.get());

            QThread::msleep(1500);
            splash.hide();
        }
        frmMain->show();
        result = QApplication::exec();
        orv::setApplicationClosing(true);
        presenter->setMainForm(nullptr);
        frmMain.reset(); // waits for a running job's worker
    } catch (const std::exception& error) {
        // A start that failed says why before the program ends.
        orv::showErrorMsg(error.what());
        result = 1;
    }
    orv::closeLog();
    return result;
}
