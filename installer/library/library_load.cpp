// The library's load and unload: the one constructor and destructor function.
#include "installer/engine/detection/library_lifecycle.h"

namespace {

__attribute__((constructor)) void orvdlLoad() {
    orv::installer::loadLibrary();
}

__attribute__((destructor)) void orvdlUnload() {
    orv::installer::unloadLibrary();
}

} // namespace
