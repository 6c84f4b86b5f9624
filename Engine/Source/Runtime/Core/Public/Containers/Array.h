/*
 * Adds engine-style names and int32 sizes and indices to std::vector. Because it inherits
 * publicly, range-for, iterators and the standard algorithms work on it directly. Storage follows
 * vector's rules: growing may move the elements and invalidate pointers, and indices are not
 * checked.
 */
#pragma once

#include "CoreTypes.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

// The engine's dynamic array: a std::vector with the engine's vocabulary.
template <typename T>
class TArray : public std::vector<T>
{
    using Base = std::vector<T>;

public:
    using Base::Base;
    TArray() = default;
    TArray(std::initializer_list<T> Items) : Base(Items) {}
    TArray(const T* Items, int32 Count) : Base(Items, Items + Count) {}

    int32 Num() const { return static_cast<int32>(this->size()); }
    bool IsEmpty() const { return this->empty(); }
    bool IsValidIndex(int32 Index) const { return Index >= 0 && Index < Num(); }

    T* GetData() { return this->data(); }
    const T* GetData() const { return this->data(); }

    int32 Add(const T& Item)
    {
        this->push_back(Item);
        return Num() - 1;
    }
    int32 Add(T&& Item)
    {
        this->push_back(std::move(Item));
        return Num() - 1;
    }
    template <typename... Args>
    int32 Emplace(Args&&... Arguments)
    {
        this->emplace_back(std::forward<Args>(Arguments)...);
        return Num() - 1;
    }
    // Returns the index of the equal element already present, or of the new one. The search is
    // linear, so filling a large array this way takes quadratic time.
    int32 AddUnique(const T& Item)
    {
        const int32 Found = Find(Item);
        return Found != INDEX_NONE ? Found : Add(Item);
    }
    void Append(const TArray& Other) { this->insert(this->end(), Other.begin(), Other.end()); }
    void Append(const T* Items, int32 Count) { this->insert(this->end(), Items, Items + Count); }

    int32 Find(const T& Item) const
    {
        const auto It = std::find(this->begin(), this->end(), Item);
        return It == this->end() ? INDEX_NONE : static_cast<int32>(It - this->begin());
    }
    bool Contains(const T& Item) const { return Find(Item) != INDEX_NONE; }

    // The range Index to Index + Count must lie within the array. Later elements move down,
    // keeping their order.
    void RemoveAt(int32 Index, int32 Count = 1) { this->erase(this->begin() + Index, this->begin() + Index + Count); }
    // Removes every element equal to Item, not just the first, and returns how many went.
    int32 Remove(const T& Item)
    {
        const auto Before = this->size();
        this->erase(std::remove(this->begin(), this->end(), Item), this->end());
        return static_cast<int32>(Before - this->size());
    }
    void SetNum(int32 Count) { this->resize(static_cast<size_t>(Count)); }
    // Despite the name, resize value-initialises new elements, so numbers start at zero.
    void SetNumUninitialized(int32 Count) { this->resize(static_cast<size_t>(Count)); }
    void Reserve(int32 Count) { this->reserve(static_cast<size_t>(Count)); }
    // clear keeps the capacity, so Slack can only enlarge the storage, never shrink it.
    void Empty(int32 Slack = 0)
    {
        this->clear();
        if (Slack > 0)
        {
            this->reserve(static_cast<size_t>(Slack));
        }
    }
    void Reset() { this->clear(); }

    // The array must not be empty.
    T& Last() { return this->back(); }
    const T& Last() const { return this->back(); }
};
