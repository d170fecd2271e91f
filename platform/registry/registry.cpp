// The registry access class over the hive files.
#include "platform/registry/registry.h"

#include <cstdlib>

#include "platform/core/encoding.h"
#include "platform/core/special_folders.h"
#include "platform/registry/hive_file.h"

namespace orv::platform {

namespace {

// An unset variable reads as "", the same as one set to empty; callers treat both as absent.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

KeyPath joined(const KeyPath& prefix, const KeyPath& path) {
    KeyPath full = prefix;
    full.insert(full.end(), path.begin(), path.end());
    return full;
}

// The key at path inside the hive, where the root of a mapped root key (HKEY_CLASSES_ROOT)
// always exists, even before anything was written below it.
const RegKey* lookup(const RegKey& hiveRoot, const KeyPath& prefix, const KeyPath& path) {
    // When the mapped root (the prefix, e.g. SOFTWARE\Classes) is missing, an empty path yields a
    // shared static empty key with Full access. The root then reads as existing and empty, while a
    // missing key below it gives nullptr.
    if (const RegKey* key = findKey(hiveRoot, joined(prefix, path))) return key;
    static const RegKey emptyRoot;
    return path.empty() ? &emptyRoot : nullptr;
}

RegKey* lookupForWrite(RegKey& hiveRoot, const KeyPath& prefix, const KeyPath& path) {
    if (RegKey* key = findKey(hiveRoot, joined(prefix, path))) return key;
    // Only the mapped root itself is created on demand, by ensuring each prefix component. With an
    // empty prefix the loop does nothing and the hive root is returned.
    if (!path.empty()) return nullptr;
    RegKey* key = &hiveRoot;
    for (const std::string& name : prefix) key = &key->ensureSubkey(name);
    return key;
}

// Names that a hive file line could not hold, or that break the registry's limits.
bool isStorableName(std::string_view name, std::size_t maxLength) {
    // The explicit length 3 puts the NUL into the set; a plain literal would end before it. The
    // length limit is in UTF-16 units.
    return name.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos &&
           registryNameLength(name) <= maxLength;
}

[[noreturn]] void throwSetFailed(std::string_view name) {
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}
[[noreturn]] void throwGetFailed(std::string_view name) {
    throw ERegistryException("Failed to get data for '" + std::string(name) + "'");
}
[[noreturn]] void throwInvalidType(std::string_view name) {
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
}

bool isText(ValueType type) { return type == ValueType::String || type == ValueType::ExpandString; }

// Lowest byte first, e.g. 0x01020304 with count 4 gives 04 03 02 01.
std::string littleEndianBytes(std::uint64_t value, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::uint64_t fromLittleEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    // Callers pass the 4 or 8 stored bytes of a DWORD or QWORD.
    for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint64_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return value;
}

} // namespace

std::string_view rootKeyName(RootKey root) {
    switch (root) {
    case RootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case RootKey::CurrentUser: return "HKEY_CURRENT_USER";
    case RootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RootKey::Users: return "HKEY_USERS";
    case RootKey::PerformanceData: return "HKEY_PERFORMANCE_DATA";
    case RootKey::CurrentConfig: return "HKEY_CURRENT_CONFIG";
    case RootKey::DynData: return "HKEY_DYN_DATA";
    }
    // Reached only for a number outside the enumerators.
    return "";
}

std::string userHiveFile() {
    // A non-empty ORV_REGISTRY_DIR takes precedence over XDG_CONFIG_HOME and the profile folder.
    if (const std::string dir = environment("ORV_REGISTRY_DIR"); !dir.empty()) return dir + "/user.reg";
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty()) config = userProfileFolder() + "/.config";
    return config + "/Orvelin/registry/user.reg";
}

std::string machineHiveFile() {
    if (const std::string dir = environment("ORV_REGISTRY_DIR"); !dir.empty()) return dir + "/machine.reg";
    return "/var/lib/Orvelin/registry/machine.reg";
}

Registry::Registry(RootKey root) : root_(root) {}
Registry::~Registry() = default;

std::string Registry::currentPath() const {
    std::string path;
    if (!current_) return path;
    for (const std::string& name : current_->path) {
        if (!path.empty()) path += '\\';
        path += name;
    }
    return path;
}

std::optional<Registry::Location> Registry::locate() const {
    const std::string machineRoot(rootKeyName(RootKey::LocalMachine));
    switch (root_) {
    case RootKey::CurrentUser:
        return Location{HiveFile::forFile(userHiveFile(), std::string(rootKeyName(root_))), {}};
    case RootKey::LocalMachine: return Location{HiveFile::forFile(machineHiveFile(), machineRoot), {}};
    case RootKey::ClassesRoot:
        // HKEY_CLASSES_ROOT shares the machine hive; its keys lie below SOFTWARE\Classes, and the
        // hive's key lines start with HKEY_LOCAL_MACHINE.
        return Location{HiveFile::forFile(machineHiveFile(), machineRoot), {"SOFTWARE", "Classes"}};
    default: return std::nullopt; // no hive behind the other roots
    }
}

bool Registry::resolve(std::string_view key, KeyPath& path) const {
    const bool absolute = !key.empty() && key.front() == '\\';
    if (absolute) key.remove_prefix(1);
    if (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    // A relative path starts from the open key's path, else from the root.
    path = (!absolute && current_) ? current_->path : KeyPath{};
    while (!key.empty()) {
        const std::size_t end = key.find('\\');
        const std::string_view name = key.substr(0, end);
        // An empty component comes from a doubled separator, e.g. "a\\b".
        if (name.empty()) return false;
        path.emplace_back(name);
        if (end == std::string_view::npos) break;
        key.remove_prefix(end + 1);
        // A separator with nothing after it can only be a second trailing '\' (one was stripped
        // above), so "a\\" at the end is invalid.
        if (key.empty()) return false;
    }
    return true;
}

void Registry::closeKey() { current_.reset(); }

bool Registry::ensureKey(const Location& location, const KeyPath& path) {
    // Depth counts the prefix too, so keys of HKEY_CLASSES_ROOT are measured from the hive's root.
    // Names are checked before the hive is touched.
    if (location.prefix.size() + path.size() > kMaxKeyDepth) return false;
    for (const std::string& name : path)
        if (!isStorableName(name, kMaxKeyNameLength)) return false;
    bool ok = false;
    const bool saved = location.hive->modify([&](RegKey& root) {
        bool created = false;
        RegKey* key = lookupForWrite(root, location.prefix, {});
        for (const std::string& name : path) {
            if (RegKey* next = key->findSubkey(name)) {
                key = next;
                continue;
            }
            // No subkey is created below a deny-write or deny-all key. Keys created before this
            // point stay, so the callback still reports them.
            if (key->access() != KeyAccess::Full) return created;
            key = &key->ensureSubkey(name);
            created = true;
        }
        // The final key, whether created or existing, must have Full access; an existing
        // deny-write key counts as failure.
        ok = key->access() == KeyAccess::Full;
        return created;
    });
    return saved && ok;
}

std::optional<Registry::Target> Registry::target(std::string_view key) const {
    std::optional<Target> result;
    const auto location = locate();
    KeyPath path;
    if (!location || !resolve(key, path)) return result;
    // access stays nullopt when the key doesn't exist; writable is filled from the hive's read
    // callback.
    result = Target{*location, std::move(path), std::nullopt, false};
    location->hive->read([&](const RegKey& root, bool writable) {
        if (const RegKey* found = lookup(root, location->prefix, result->path)) result->access = found->access();
        result->writable = writable;
    });
    return result;
}

bool Registry::openKey(std::string_view key, bool canCreate) {
    auto found = target(key);
    if (!found) return false;
    // An existing key with full access in a writable hive opens without writing anything.
    bool opened = found->access == KeyAccess::Full && found->writable;
    // The root (path "" or "\") is never created, even when canCreate is set.
    const bool onlyOpen = !canCreate || key.empty() || key == "\\";
    // ensureKey fails again for a restricted key, so creation can't bypass a marker.
    if (!opened && !onlyOpen) opened = ensureKey(found->location, found->path);
    if (opened) current_ = CurrentKey{std::move(found->location), std::move(found->path), true};
    return opened;
}

bool Registry::openKeyReadOnly(std::string_view key) {
    auto found = target(key);
    // The key must exist (access set) and not be deny-all; a read-only hive is fine here. The
    // current key is recorded as not writable.
    const bool opened = found && found->access && *found->access != KeyAccess::DenyAll;
    if (opened) current_ = CurrentKey{std::move(found->location), std::move(found->path), false};
    return opened;
}

bool Registry::createKey(std::string_view key) {
    const auto found = target(key);
    return found && ensureKey(found->location, found->path);
}

bool Registry::keyExists(std::string_view key) {
    const auto found = target(key);
    return found && found->access && *found->access != KeyAccess::DenyAll;
}

bool Registry::deleteKey(std::string_view key) {
    // An empty name would mean the current key itself, or the whole root.
    if (key.empty() || key == "\\") return false;
    const auto found = target(key);
    // The key must exist, and the root itself (an empty path, e.g. from "\\") can't be deleted.
    if (!found || found->path.empty() || !found->access) return false;
    const KeyPath& path = found->path;
    const KeyPath parentPath(path.begin(), path.end() - 1);
    bool deleted = false;
    const bool saved = found->location.hive->modify([&](RegKey& root) {
        // The parent is looked up through the prefix, so HKEY_CLASSES_ROOT deletes inside
        // SOFTWARE\Classes.
        RegKey* parent = findKey(root, joined(found->location.prefix, parentPath));
        const RegKey* victim = parent ? parent->findSubkey(path.back()) : nullptr;
        // anyRestriction checks the whole subtree, so a marker anywhere below blocks the deletion.
        if (!victim || victim->anyRestriction()) return false;
        deleted = parent->removeSubkey(path.back());
        return deleted;
    });
    return saved && deleted;
}

template <class Fn>
void Registry::readCurrentKey(Fn fn) {
    if (!current_) return;
    const CurrentKey& current = *current_;
    current.location.hive->read([&](const RegKey& root, bool) {
        // The hive is read anew on every call, so a current key deleted since it was opened simply
        // isn't found and fn isn't called. The mapped root still reads as an empty key.
        const RegKey* key = lookup(root, current.location.prefix, current.path);
        if (key && key->access() != KeyAccess::DenyAll) fn(*key);
    });
}

std::optional<RegValue> Registry::currentValue(std::string_view name) {
    std::optional<RegValue> result;
    readCurrentKey([&](const RegKey& key) {
        // The value is copied out, since the pointer is used only inside the read callback.
        if (const RegValue* value = key.findValue(name)) result = *value;
    });
    return result;
}

std::optional<RegValue> Registry::readValue(std::string_view name) { return currentValue(name); }

bool Registry::valueExists(std::string_view name) { return currentValue(name).has_value(); }

std::optional<ValueInfo> Registry::getDataInfo(std::string_view name) {
    const auto value = currentValue(name);
    if (!value) return std::nullopt;
    // Texts count as UTF-16 bytes plus 2 for the closing NUL, e.g. "abc" gives 6 + 2 = 8; other
    // types count their raw bytes.
    const std::size_t size = isText(value->type) ? utf8ToUtf16le(value->data).size() + 2 : value->data.size();
    return ValueInfo{value->type, size};
}

ValueType Registry::getDataType(std::string_view name) {
    const auto info = getDataInfo(name);
    return info ? info->type : ValueType::None;
}

long Registry::getDataSize(std::string_view name) {
    const auto info = getDataInfo(name);
    return info ? static_cast<long>(info->size) : -1;
}

std::vector<std::string> Registry::getKeyNames() {
    std::vector<std::string> names;
    readCurrentKey([&](const RegKey& key) {
        // Uses each key's own name, the case it was created with, in the map's case-ignoring
        // order.
        for (const auto& entry : key.subkeys()) names.push_back(entry.second->name());
    });
    return names;
}

std::vector<std::string> Registry::getValueNames() {
    std::vector<std::string> names;
    readCurrentKey([&](const RegKey& key) {
        for (const RegValue& value : key.values()) names.push_back(value.name);
    });
    return names;
}

void Registry::writeValue(std::string_view name, ValueType type, std::string_view data) {
    // Requires an open key that was opened writable and a name a hive line can hold within the
    // value-name limit.
    if (!current_ || !current_->writable || !isStorableName(name, kMaxValueNameLength)) throwSetFailed(name);
    const CurrentKey& current = *current_;
    bool written = false;
    const bool saved = current.location.hive->modify([&](RegKey& root) {
        // lookupForWrite creates the mapped root on a first write below HKEY_CLASSES_ROOT; any
        // other missing key (e.g. deleted after opening) makes the write fail.
        RegKey* key = lookupForWrite(root, current.location.prefix, current.path);
        if (!key || key->access() != KeyAccess::Full) return false;
        // written is set before the unchanged check, so rewriting identical type and data leaves
        // the tree untouched but doesn't count as a failed write.
        written = true;
        const RegValue* old = key->findValue(name);
        if (old && old->type == type && old->data == data) return false; // nothing to save
        key->setValue(name, type, std::string(data));
        return true;
    });
    if (!saved || !written) throwSetFailed(name);
}

bool Registry::deleteValue(std::string_view name) {
    if (!current_ || !current_->writable) return false;
    const CurrentKey& current = *current_;
    bool deleted = false;
    const bool saved = current.location.hive->modify([&](RegKey& root) {
        // findKey rather than lookupForWrite, so deleting a value never creates the mapped root.
        RegKey* key = findKey(root, joined(current.location.prefix, current.path));
        if (!key || key->access() != KeyAccess::Full) return false;
        deleted = key->removeValue(name);
        return deleted;
    });
    return saved && deleted;
}

std::string Registry::readString(std::string_view name) {
    const auto value = currentValue(name);
    if (!value) return {};
    // A missing value gives "" (see above), but any non-text type raises, including a
    // multi-string.
    if (!isText(value->type)) throwInvalidType(name);
    return value->data;
}

void Registry::writeString(std::string_view name, std::string_view value) {
    writeValue(name, ValueType::String, value);
}

void Registry::writeExpandString(std::string_view name, std::string_view value) {
    writeValue(name, ValueType::ExpandString, value);
}

std::int32_t Registry::readInteger(std::string_view name) {
    const auto value = currentValue(name);
    if (!value) throwGetFailed(name);
    if (value->type != ValueType::DWord || value->data.size() != 4) throwInvalidType(name);
    // The stored bits are reinterpreted as signed, e.g. FF FF FF FF reads as -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(fromLittleEndian(value->data)));
}

void Registry::writeInteger(std::string_view name, std::int32_t value) {
    // The signed value is stored as its two's-complement bits, e.g. -1 becomes FF FF FF FF.
    writeValue(name, ValueType::DWord, littleEndianBytes(static_cast<std::uint32_t>(value), 4));
}

std::uint64_t Registry::readQWord(std::string_view name) {
    const auto value = currentValue(name);
    if (!value) throwGetFailed(name);
    if (value->type != ValueType::QWord || value->data.size() != 8) throwInvalidType(name);
    return fromLittleEndian(value->data);
}

void Registry::writeQWord(std::string_view name, std::uint64_t value) {
    writeValue(name, ValueType::QWord, littleEndianBytes(value, 8));
}

std::string Registry::readBinaryData(std::string_view name) {
    const auto value = currentValue(name);
    if (!value) throwGetFailed(name);
    // Every type other than String, ExpandString and DWord is returned as raw bytes, QWORDs
    // included.
    if (isText(value->type) || value->type == ValueType::DWord) throwInvalidType(name);
    return value->data;
}

void Registry::writeBinaryData(std::string_view name, std::string_view bytes) {
    writeValue(name, ValueType::Binary, bytes);
}

void Registry::writeMultiString(std::string_view name, std::string_view bytes) {
    writeValue(name, ValueType::MultiString, bytes);
}

} // namespace orv::platform
