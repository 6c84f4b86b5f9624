/*
 * Offers two ways to hold an object: the weak pointers store an index and serial number and look
 * the object up on every access, while the strong pointer stores the address and reports it to the
 * garbage collector.
 */
#pragma once

#include "UObject/Object.h"

// Refers to an object without keeping it alive; sees a destroyed object as gone.
class FWeakObjectPtr
{
public:
    FWeakObjectPtr() = default;
    FWeakObjectPtr(const UObject* Object) { *this = Object; }
    FWeakObjectPtr& operator=(const UObject* Object)
    {
        // The serial number tells the object from a later one that is given the same index. Null
        // becomes -1 and 0, the same as a default-constructed pointer.
        ObjectIndex = Object ? Object->GetUniqueID() : -1;
        SerialNumber = Object ? objectSerialNumber(Object) : 0;
        return *this;
    }
    UObject* Get() const { return ObjectIndex < 0 ? nullptr : findLiveObject(ObjectIndex, SerialNumber); }
    bool IsValid() const { return Get() != nullptr; }
    bool IsExplicitlyNull() const { return ObjectIndex < 0; }
    friend bool operator==(const FWeakObjectPtr& A, const FWeakObjectPtr& B)
    {
        return A.ObjectIndex == B.ObjectIndex && A.SerialNumber == B.SerialNumber;
    }

private:
    int32 ObjectIndex = -1;
    int32 SerialNumber = 0;
};

template <typename T>
class TWeakObjectPtr
{
public:
    TWeakObjectPtr() = default;
    TWeakObjectPtr(const T* Object) : Weak(Object) {}
    // May turn null between two calls, so fetch once, test and use that result.
    T* Get() const { return static_cast<T*>(Weak.Get()); }
    bool IsValid() const { return Weak.IsValid(); }
    T* operator->() const { return Get(); }

private:
    FWeakObjectPtr Weak;
};

// Keeps an object alive from native code for as long as it exists.
template <typename T>
class TStrongObjectPtr : public FGCObject
{
public:
    explicit TStrongObjectPtr(T* InObject = nullptr) : Object(InObject) {}
    T* Get() const { return Object; }
    T* operator->() const { return Object; }
    void Reset(T* InObject = nullptr) { Object = InObject; }
    // Called during collection; without this report the collector would not count Object as in
    // use.
    void AddReferencedObjects(FReferenceCollector& Collector) override { Collector.AddReferencedObject(Object); }

private:
    T* Object;
};
