#pragma once
// The three host callbacks, asked of the host's resolver by name.
#include "installer/include/orvdl.h"

namespace orv::installer {

// Asks the resolver for "getManuPkgFileList", "setManuPkgFileList" and "deleteList"
// and stores each answer, null included. True when all three were found. A null
// resolver finds none.
bool initCallbacks(TCallbackResolver resolver);

} // namespace orv::installer
