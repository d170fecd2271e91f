#pragma once
// The registry: an access class in the manner of the Windows one the system was written
// against, over the hive files of hive_file.h (HKEY_CURRENT_USER in user.reg,
// HKEY_LOCAL_MACHINE in machine.reg, HKEY_CLASSES_ROOT as its SOFTWARE\Classes).
//
// An object has a root and at most one open ("current") key. Key paths use '\'; one
// leading '\' makes a path absolute (from the root), otherwise it is taken below the
// current key (or the root when none is open). One trailing '\' is ignored; an empty
// component ("a\\b") makes the path invalid. "." and ".." are ordinary key names.
// Names compare ignoring case and keep their case.
//
// Access: openKey asks for full access, so it fails on a key marked deny-write or
// deny-all and on a read-only hive; openKeyReadOnly fails only on deny-all. Writes
// through a key opened read-only raise ERegistryException.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/registry/reg_tree.h"

namespace orv {
// A value of another type than the one read, a missing value where one is required,
// a failed write.
ORV_DECLARE_EXCEPTION(ERegistryException, Exception);
} // namespace orv

namespace orv::platform {

class HiveFile;

// The predefined root keys, with their Windows handle numbers.
enum class RootKey : std::uint32_t {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
    PerformanceData = 0x80000004,
    CurrentConfig = 0x80000005,
    DynData = 0x80000006,
};

// "HKEY_CURRENT_USER" and so on; "" for a value that is no predefined root.
std::string_view rootKeyName(RootKey root);

// Hive file locations: $ORV_REGISTRY_DIR/user.reg, else
// $XDG_CONFIG_HOME/Orvelin/registry/user.reg (~/.config/...); $ORV_REGISTRY_DIR/machine.reg,
// else /var/lib/Orvelin/registry/machine.reg. Read from the environment at every call.
std::string userHiveFile();
std::string machineHiveFile();

struct ValueInfo {
    ValueType type = ValueType::None;
    // Bytes as Windows counts them: texts in UTF-16 with their closing NUL.
    std::size_t size = 0;
};

class Registry {
public:
    explicit Registry(RootKey root = RootKey::CurrentUser);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The open key's path below the root, as the names were given ("" for the root or
    // when no key is open).
    std::string currentPath() const;

    // Opens the key (creating missing keys when canCreate) and makes it current. On
    // failure the current key stays as it was.
    bool openKey(std::string_view key, bool canCreate);
    bool openKeyReadOnly(std::string_view key);
    void closeKey();
    // Creates the key (and missing keys above it) without opening it.
    bool createKey(std::string_view key);
    // True when the key exists and may be read.
    bool keyExists(std::string_view key);
    // Deletes the key with everything below it. Refused (false) for an empty path, a
    // missing key, a read-only hive, or when it or a key below it is access-restricted.
    bool deleteKey(std::string_view key);

    // Values of the current key. Without a current key nothing exists.
    bool valueExists(std::string_view name);
    bool deleteValue(std::string_view name);
    // Subkey names sorted ignoring case; value names in the order they were created.
    std::vector<std::string> getKeyNames();
    std::vector<std::string> getValueNames();
    std::optional<ValueInfo> getDataInfo(std::string_view name);
    // ValueType::None and -1 when the value doesn't exist.
    ValueType getDataType(std::string_view name);
    long getDataSize(std::string_view name);

    // A missing text reads as ""; a value of another type raises ERegistryException.
    std::string readString(std::string_view name);
    void writeString(std::string_view name, std::string_view value);
    void writeExpandString(std::string_view name, std::string_view value);
    // Integer (DWORD), QWORD and binary reads raise ERegistryException when the value is
    // missing or of another type. readBinaryData reads any type but texts and DWORDs as
    // its raw bytes (multi-strings included).
    std::int32_t readInteger(std::string_view name);
    void writeInteger(std::string_view name, std::int32_t value);
    std::uint64_t readQWord(std::string_view name);
    void writeQWord(std::string_view name, std::uint64_t value);
    std::string readBinaryData(std::string_view name);
    void writeBinaryData(std::string_view name, std::string_view bytes);
    // A multi-string value from its raw bytes (UTF-16 strings, each NUL-terminated, and a
    // final NUL); read it back with readBinaryData.
    void writeMultiString(std::string_view name, std::string_view bytes);
    // Any type from its stored form (texts as UTF-8, everything else as raw bytes).
    void writeValue(std::string_view name, ValueType type, std::string_view data);
    std::optional<RegValue> readValue(std::string_view name);

private:
    struct Location {
        std::shared_ptr<HiveFile> hive;
        KeyPath prefix; // where the root lies inside the hive
    };
    struct CurrentKey {
        Location location;
        KeyPath path;
        bool writable = false;
    };

    // A key a path names: where it is and, when it exists, its access.
    struct Target {
        Location location;
        KeyPath path;
        std::optional<KeyAccess> access;
        bool writable = false; // the hive may be written
    };

    std::optional<Location> locate() const;
    bool resolve(std::string_view key, KeyPath& path) const;
    // nullopt for an invalid path or a root without a hive.
    std::optional<Target> target(std::string_view key) const;
    // Creates what is missing of path; true when the key exists with full access.
    bool ensureKey(const Location& location, const KeyPath& path);
    // Calls fn with the current key when one is open, exists and may be read.
    template <class Fn>
    void readCurrentKey(Fn fn);
    std::optional<RegValue> currentValue(std::string_view name);

    const RootKey root_;
    std::optional<CurrentKey> current_;
};

} // namespace orv::platform
