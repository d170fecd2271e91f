// The in-memory registry key tree.
#include "platform/registry/reg_tree.h"

namespace orv::platform {

std::size_t registryNameLength(std::string_view name) {
    std::size_t units = 0;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units; // every byte but a continuation starts a character
        if (byte >= 0xF0) ++units;          // four-byte sequences need a surrogate pair
    }
    return units;
}

// Moves subkeys onto an explicit stack instead of letting each destructor free its children, so
// even a very deep chain is freed without recursion. Each popped key has its own subkeys taken
// before it goes out of scope at the end of the iteration, so its destructor finds an empty map.
RegKey::~RegKey() {
    std::vector<std::unique_ptr<RegKey>> pending;
    auto takeSubkeys = [&pending](RegKey& key) {
        for (auto& entry : key.subkeys_) pending.push_back(std::move(entry.second));
        key.subkeys_.clear();
    };
    takeSubkeys(*this);
    while (!pending.empty()) {
        std::unique_ptr<RegKey> key = std::move(pending.back());
        pending.pop_back();
        takeSubkeys(*key);
    } // each key dies with its subkeys already taken away
}

RegKey* RegKey::findSubkey(std::string_view name) const {
    // subkeys_ is ordered with LessIgnoreCase, so "Software" finds a subkey created as "SOFTWARE".
    const auto it = subkeys_.find(std::string(name));
    return it == subkeys_.end() ? nullptr : it->second.get();
}

RegKey& RegKey::ensureSubkey(std::string_view name) {
    if (RegKey* existing = findSubkey(name)) return *existing;
    auto key = std::make_unique<RegKey>(std::string(name));
    RegKey& result = *key;
    // The map key and the new key's own name hold the same spelling, the one given on creation.
    subkeys_.emplace(std::string(name), std::move(key));
    return result;
}

bool RegKey::removeSubkey(std::string_view name) { return subkeys_.erase(std::string(name)) > 0; }

const RegValue* RegKey::findValue(std::string_view name) const {
    // valueIndex_ is keyed by the ASCII-lowercased name, so lookups ignore case while values_
    // keeps the original spelling.
    const auto it = valueIndex_.find(asciiLower(name));
    return it == valueIndex_.end() ? nullptr : &values_[it->second];
}

void RegKey::setValue(std::string_view name, ValueType type, std::string data) {
    // try_emplace stores the index values_.size() only for a new name. For an existing name it
    // keeps the old index and the stored name (with its old case), and only type and data change.
    const auto [it, inserted] = valueIndex_.try_emplace(asciiLower(name), values_.size());
    if (inserted) {
        values_.push_back(RegValue{std::string(name), type, std::move(data)});
        return;
    }
    RegValue& value = values_[it->second];
    value.type = type;
    value.data = std::move(data);
}

bool RegKey::removeValue(std::string_view name) {
    const auto it = valueIndex_.find(asciiLower(name));
    if (it == valueIndex_.end()) return false;
    const std::size_t index = it->second;
    valueIndex_.erase(it);
    // Erasing shifts every later value down one place, so each index above the removed one is
    // decremented. For example, removing index 1 of three values turns the remaining index 2 into
    // 1.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    for (auto& entry : valueIndex_)
        if (entry.second > index) --entry.second;
    return true;
}

bool RegKey::anyRestriction() const {
    // Depth-first walk with an explicit stack; it returns at the first key whose access isn't
    // Full.
    std::vector<const RegKey*> pending{this};
    while (!pending.empty()) {
        const RegKey* key = pending.back();
        pending.pop_back();
        if (key->access_ != KeyAccess::Full) return true;
        for (const auto& entry : key->subkeys_) pending.push_back(entry.second.get());
    }
    return false;
}

RegKey* findKey(const RegKey& root, const KeyPath& path) {
    const RegKey* key = &root;
    for (const std::string& name : path) {
        key = key->findSubkey(name);
        if (!key) return nullptr;
    }
    // Returns a mutable pointer even from a const root, so callers with a writable tree can use
    // the result directly.
    return const_cast<RegKey*>(key);
}

} // namespace orv::platform
