// The host callbacks (see host_callbacks.h).
#include "installer/engine/base/host_callbacks.h"

#include "installer/engine/base/engine_log.h"
#include "installer/engine/base/library_state.h"

namespace orv::installer {

namespace {
// Returns null without calling the resolver when there is none; otherwise the resolver's answer,
// null included, is cast to the callback's type.
template <class Callback>
Callback resolve(TCallbackResolver resolver, const char* name) {
    return resolver ? reinterpret_cast<Callback>(resolver(name)) : nullptr;
}
} // namespace

// Overwrites all three slots on every call, so a later call that finds fewer callbacks clears the
// ones found before.
bool initCallbacks(TCallbackResolver resolver) {
    WriteEngineLog("Enter function initCallbacks");
    HostCallbacks& callbacks = libraryState().Callbacks;
    callbacks.getManuPkgFileList = resolve<TGetManuPkgFileList>(resolver, "getManuPkgFileList");
    callbacks.setManuPkgFileList = resolve<TSetManuPkgFileList>(resolver, "setManuPkgFileList");
    callbacks.deleteList = resolve<TDeleteList>(resolver, "deleteList");
    WriteEngineLog("Exit function initCallbacks");
    return callbacks.getManuPkgFileList && callbacks.setManuPkgFileList && callbacks.deleteList;
}

std::vector<std::string> callGetManuPkgFileList(const std::string& manufacturer) {
    const HostCallbacks& callbacks = libraryState().Callbacks;
    std::vector<std::string> files;
    // Stays null when the callback answers false without filling it.
    TManuPkgFileList list = nullptr;
    // A callback the host didn't supply counts as one that answered false.
    if (!callbacks.getManuPkgFileList || !callbacks.getManuPkgFileList(manufacturer.c_str(), &list, 1))
        WriteEngineLog("*** ERROR! getManuPkgFileList returned false");
    // Only a missing callback ends here; after a false answer the list is still read and handed
    // back.
    if (!callbacks.getManuPkgFileList) return files;
    // A null list gives no files; otherwise the entries are copied up to the first null one.
    for (char** entry = list; entry && *entry; ++entry) files.emplace_back(*entry);
    // Called with whatever list the host left, null included.
    if (callbacks.deleteList) callbacks.deleteList(list);
    return files;
}

// nullopt passes a null list, while an empty vector passes a list holding only the terminating
// null, so the host can tell "delete all" from "record none".
bool callSetManuPkgFileList(const std::string& manufacturer, const std::optional<std::vector<std::string>>& files) {
    const HostCallbacks& callbacks = libraryState().Callbacks;
    // The list is the library's and valid only during the call.
    std::vector<char*> list;
    if (files) {
        // The pointers point into files' strings and are valid only while files lives; the cast
        // only fits the host's char** type.
        for (const std::string& file : *files) list.push_back(const_cast<char*>(file.c_str()));
        list.push_back(nullptr);
    }
    if (callbacks.setManuPkgFileList && callbacks.setManuPkgFileList(manufacturer.c_str(), files ? list.data() : nullptr))
        return true;
    WriteEngineLog("*** ERROR! setManuPkgFileList returned false");
    return false;
}

} // namespace orv::installer
