#pragma once

#include "CoreTypes.h"

#include <unordered_map>

// The engine's hash map, keyed by anything with a std::hash.
template <typename KeyType, typename ValueType>
class TMap : public std::unordered_map<KeyType, ValueType>
{
    using Base = std::unordered_map<KeyType, ValueType>;

public:
    using Base::Base;

    int32 Num() const { return static_cast<int32>(this->size()); }
    bool Contains(const KeyType& Key) const { return this->find(Key) != this->end(); }

    ValueType& Add(const KeyType& Key, const ValueType& Value) { return this->insert_or_assign(Key, Value).first->second; }

    // A pointer to the value of Key, or null when the map lacks it.
    ValueType* Find(const KeyType& Key)
    {
        const auto It = this->find(Key);
        return It == this->end() ? nullptr : &It->second;
    }
    const ValueType* Find(const KeyType& Key) const
    {
        const auto It = this->find(Key);
        return It == this->end() ? nullptr : &It->second;
    }
    int32 Remove(const KeyType& Key) { return static_cast<int32>(this->erase(Key)); }
    void Empty() { this->clear(); }
};
