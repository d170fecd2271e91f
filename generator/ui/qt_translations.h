#pragma once
// Qt's own texts (the standard buttons of message boxes, the file and folder dialogs) in
// the interface language: German from Qt's installed translations, English as built in.
#include <string>

namespace orv {

// Needs the application object. "de" installs Qt's German texts, any other code removes
// them. False when the German translations are not installed (Qt's texts stay English).
bool useQtTranslations(const std::string& language);

} // namespace orv
