// Qt's own texts in the interface language; see qt_translations.h.
#include "generator/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace orv {

namespace {
std::unique_ptr<QTranslator> installed; // the one translator installed by the program
} // namespace

bool useQtTranslations(const std::string& language) {
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    if (language != "de") return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

} // namespace orv
