#pragma once
// Installation of a package by its command script: the script is read, every line is
// validated, then the lines run in order until the first negative code.
#include <string>

namespace orv::installer {

// installPackage: packagePath is the package's folder and name without extension; the
// script is "<packagePath>.zsk". 0, or the first negative code: -1 (no script, or an
// empty one), -3, -4, -10, -11 (validation; -4 also for no default data folder and for
// an unexpected error), or a command's code. Nothing runs unless every line validated.
int installPackage(const std::string& packagePath);

} // namespace orv::installer
