#pragma once
// The in-memory form of one registry hive: a tree of keys, each with its values.
// Key and value names compare ignoring ASCII case and keep the case they were created
// with. Subkeys are kept sorted ignoring case (the order listings show); values keep
// the order in which they were first written.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/text_case.h"

namespace orv::platform {

// Registry value types, numbered as Windows numbers them. Other numbers may occur
// (a hive may hold any type) and are kept as they are.
enum class ValueType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
    MultiString = 7,
    QWord = 11,
};

// What a key lets its users do; stored in the hive file as a marker (reg_script.h).
enum class KeyAccess { Full, DenyWrite, DenyAll };

// Texts (String, ExpandString) hold UTF-8; every other type holds the raw bytes, a DWORD
// as 4 and a QWORD as 8 little-endian bytes.
struct RegValue {
    std::string name;
    ValueType type = ValueType::None;
    std::string data;
};

// The registry's own limits, in characters as Windows counts them (UTF-16 units). A hive
// file beyond them is not a valid hive, and no write may create a key or value beyond them.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxKeyDepth = 512; // key names below the root
inline constexpr std::size_t kMaxValueNameLength = 16383;

// Length of a UTF-8 name in UTF-16 units.
std::size_t registryNameLength(std::string_view name);

class RegKey {
public:
    explicit RegKey(std::string name = {}) : name_(std::move(name)) {}
    // Frees the subtree without recursion, however deep it is.
    ~RegKey();
    RegKey(RegKey&&) noexcept = default;
    RegKey& operator=(RegKey&&) noexcept = default;

    const std::string& name() const { return name_; }
    KeyAccess access() const { return access_; }
    void setAccess(KeyAccess access) { access_ = access; }

    // Subkeys, sorted ignoring case.
    const std::map<std::string, std::unique_ptr<RegKey>, LessIgnoreCase>& subkeys() const { return subkeys_; }
    RegKey* findSubkey(std::string_view name) const;
    // The existing subkey of that name, or a new one.
    RegKey& ensureSubkey(std::string_view name);
    bool removeSubkey(std::string_view name);

    // Values, in the order they were first written.
    const std::vector<RegValue>& values() const { return values_; }
    const RegValue* findValue(std::string_view name) const;
    // Replaces the data and type of an existing value (its name keeps its case) or
    // appends a new one.
    void setValue(std::string_view name, ValueType type, std::string data);
    bool removeValue(std::string_view name);

    // True when this key or any key below it carries an access marker.
    bool anyRestriction() const;

private:
    std::string name_;
    KeyAccess access_ = KeyAccess::Full;
    std::map<std::string, std::unique_ptr<RegKey>, LessIgnoreCase> subkeys_;
    std::vector<RegValue> values_;
    // Lower-cased value name -> index in values_, so big keys stay fast to load.
    std::unordered_map<std::string, std::size_t> valueIndex_;
};

// Key path below a hive's root, one name per component.
using KeyPath = std::vector<std::string>;

// The key at path below root, or nullptr.
RegKey* findKey(const RegKey& root, const KeyPath& path);

} // namespace orv::platform
