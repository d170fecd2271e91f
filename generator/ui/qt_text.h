#pragma once
// Texts between the engine (UTF-8 std::string) and the window's controls (QString).
#include <QString>
#include <string>

namespace orv {

inline QString q(const std::string& text) { return QString::fromStdString(text); }
inline std::string s(const QString& text) { return text.toStdString(); }

} // namespace orv
