#pragma once
// TGenericStringHash: a dictionary from exact, case-sensitive string keys to objects,
// owning them or not. Lookups answer nullptr for an absent key; Add replaces.
// Callers that want case-insensitive lookup normalise their keys themselves.
#include "foundation/core/exceptions.h"

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace orv {

// Raised when an assignment would leave two dictionaries owning the same objects.
ORV_DECLARE_EXCEPTION(EStringHashError, Exception);

template <class T>
class TGenericStringHash {
public:
    using Map = std::unordered_map<std::string, T*>;
    using const_iterator = typename Map::const_iterator;

    explicit TGenericStringHash(bool pOwnsObjects) : FOwnsObjects(pOwnsObjects) {}
    ~TGenericStringHash() { Clear(); }

    // Copying would share objects between two owners; Assign is the explicit way.
    TGenericStringHash(const TGenericStringHash&) = delete;
    TGenericStringHash& operator=(const TGenericStringHash&) = delete;

    std::size_t Count() const { return FItems.size(); }
    bool ContainsKey(const std::string& key) const { return FItems.count(key) != 0; }

    // The object stored under key, nullptr when the key is absent.
    T* get(const std::string& key) const {
        auto it = FItems.find(key);
        return it == FItems.end() ? nullptr : it->second;
    }

    // Stores item under key, replacing (and, when owning, freeing) a different object.
    // Adding the object already stored under that key changes nothing.
    void Add(const std::string& pKey, T* item) {
        auto [it, inserted] = FItems.try_emplace(pKey, item);
        if (inserted || it->second == item) return;
        T* replaced = std::exchange(it->second, item);
        release(replaced);
    }

    void Remove(const std::string& key) {
        auto it = FItems.find(key);
        if (it == FItems.end()) return;
        T* removed = it->second;
        FItems.erase(it);
        release(removed);
    }

    void Clear() {
        Map old;
        old.swap(FItems);
        for (auto& pair : old) release(pair.second);
    }

    // Empties this dictionary, then adds every pair of pSource. Assigning a dictionary to
    // itself changes nothing; two owning dictionaries can't share objects, so that is refused.
    // pSource may be a view of this dictionary's own objects: the pairs are copied first, and
    // an owning dictionary frees only the objects it doesn't keep.
    void Assign(const TGenericStringHash& pSource) {
        if (&pSource == this) return;
        if (FOwnsObjects && pSource.FOwnsObjects)
            throw EStringHashError("Cannot assign between two dictionaries that both own their objects");
        Map old(pSource.FItems);
        old.swap(FItems);
        if (!FOwnsObjects) return;
        // The objects kept, and each one freed, are never freed (again).
        std::unordered_set<const T*> handled;
        for (const auto& pair : FItems) handled.insert(pair.second);
        for (const auto& pair : old)
            if (handled.insert(pair.second).second) delete pair.second;
    }

    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

private:
    void release(T* item) {
        if (FOwnsObjects) delete item;
    }

    bool FOwnsObjects;
    Map FItems;
};

} // namespace orv
