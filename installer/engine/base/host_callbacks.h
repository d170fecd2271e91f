#pragma once
// The three host callbacks, asked of the host's resolver by name.
#include <optional>
#include <string>
#include <vector>

#include "installer/include/orvdl.h"

namespace orv::installer {

// Asks the resolver for "getManuPkgFileList", "setManuPkgFileList" and "deleteList"
// and stores each answer, null included. True when all three were found. A null
// resolver finds none.
bool initCallbacks(TCallbackResolver resolver);

// Calls into the host. A callback the host didn't supply is never called and is logged
// like one that answered false ("*** ERROR! <name> returned false"); the work goes on as
// if it had succeeded.

// The host's list of the manufacturer's files, read up to its null element, then
// handed back through deleteList.
std::vector<std::string> callGetManuPkgFileList(const std::string& manufacturer);
// Records the files for the manufacturer; without files (nullopt) the host deletes
// all of the manufacturer's files. False when the host answered false or has no callback.
bool callSetManuPkgFileList(const std::string& manufacturer, const std::optional<std::vector<std::string>>& files);

} // namespace orv::installer
