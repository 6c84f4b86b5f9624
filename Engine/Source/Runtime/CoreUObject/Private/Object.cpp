/*
 * Creates, tracks and destroys UObjects. Constructing an object registers it in a process-wide
 * slot array; constructObject then marks the slot as owning its memory, and collectGarbage frees
 * only marked slots. A collection marks from the root objects and the native holders, then
 * destroys what it did not reach, while scope guards on other threads hold it off through a shared
 * lock. Multicast delegates refer to their objects weakly and skip the dead ones when they
 * broadcast.
 */
#include "UObject/Class.h"
#include "UObject/ScriptDelegates.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_set>
#include <vector>

// Every live object has a slot; a slot's serial number changes when its object dies, so weak references can
// tell a destroyed object from a new one in the same slot.
class FUObjectArray
{
public:
    struct FSlot
    {
        UObject* Object = nullptr;
        int32 SerialNumber = 0;
        // Set by constructObject once the constructor has run. A slot without it counts as a root
        // and is skipped by the sweep.
        bool OwnsMemory = false;
    };

    // Objects live until the process ends, so the array that knows them is never destroyed either.
    static FUObjectArray& Get()
    {
        static FUObjectArray& Array = *new FUObjectArray;
        return Array;
    }

    // Reuses the most recently freed slot before growing the array. If slot 3 held serial 7 and is
    // handed out again with serial 12, find(3, 7) returns null while find(3, 12) returns the new
    // object.
    int32 add(UObject* Object)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        int32 Index;
        if (!FreeSlots.empty())
        {
            Index = FreeSlots.back();
            FreeSlots.pop_back();
        }
        else
        {
            Index = static_cast<int32>(Slots.size());
            Slots.emplace_back();
        }
        Slots[Index].Object = Object;
        Slots[Index].SerialNumber = ++NextSerial;
        Slots[Index].OwnsMemory = false;
        return Index;
    }

    void remove(int32 Index)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        // An empty slot has serial 0. Numbering starts at 1, so a pair saved for the dead object
        // stops matching at once, even before the slot is reused.
        Slots[Index] = FSlot{};
        FreeSlots.push_back(Index);
    }

    void markOwnsMemory(int32 Index)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Slots[Index].OwnsMemory = true;
    }

    UObject* find(int32 Index, int32 Serial)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        if (Index < 0 || Index >= static_cast<int32>(Slots.size()))
            return nullptr;
        const FSlot& Slot = Slots[Index];
        return Slot.SerialNumber == Serial ? Slot.Object : nullptr;
    }

    int32 serial(int32 Index)
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return Index >= 0 && Index < static_cast<int32>(Slots.size()) ? Slots[Index].SerialNumber : 0;
    }

    // Returns a copy so that the caller can walk the slots without holding Lock. The sweep needs
    // this: each destructor calls remove, which takes the same non-recursive mutex.
    std::vector<FSlot> snapshot()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        return Slots;
    }

    std::vector<FGCObject*> NativeHolders;

private:
    std::mutex Lock;
    std::vector<FSlot> Slots;
    std::vector<int32> FreeSlots;
    int32 NextSerial = 0;
};

namespace
{
// Numbers the objects made without a name. Threads other than the game thread make objects too.
std::atomic<int32> NameCounter{0};

// Shared by the scope guards of other threads, taken alone by a collection.
std::shared_mutex& collectionLock()
{
    static std::shared_mutex& Lock = *new std::shared_mutex;
    return Lock;
}

// The mark phase's work list. Reached holds the objects seen so far, Pending those whose own
// references are still to be walked. An object is pushed only on its first insertion, so reference
// cycles end and repeated reports do no harm.
class FMarker : public FReferenceCollector
{
public:
    std::unordered_set<UObject*> Reached;
    std::vector<UObject*> Pending;

    void AddReferencedObject(UObject*& Object) override
    {
        if (Object && Reached.insert(Object).second)
            Pending.push_back(Object);
    }
};
} // namespace

UObject::UObject(const FObjectInitializer& Initializer)
    : ClassPrivate(Initializer.GetClass()), OuterPrivate(Initializer.GetOuter()), NamePrivate(Initializer.GetName()),
      ObjectFlags(Initializer.GetFlags())
{
    registerInObjectArray();
}

// Unlike the other constructors, this one does not enter the object in the object array.
UObject::UObject(FVTableHelper&) {}

UObject::UObject(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags)
    : ClassPrivate(InClass), OuterPrivate(InOuter), NamePrivate(InName), ObjectFlags(InFlags)
{
    registerInObjectArray();
}

UObject::~UObject()
{
    if (InternalIndex >= 0)
        FUObjectArray::Get().remove(InternalIndex);
}

void UObject::registerInObjectArray() { InternalIndex = FUObjectArray::Get().add(this); }

// Placement new: the memory was already allocated by constructObject, with the size and alignment
// of the class.
void UObject::InternalConstructor(const FObjectInitializer& Initializer) { new (Initializer.GetObj()) UObject(Initializer); }

void UObject::AddReferencedObjects(UObject*, FReferenceCollector&) {}

FString UObject::GetPathName() const
{
    if (!OuterPrivate)
        return GetName();
    const FString OuterPath = OuterPrivate->GetPathName();
    // The first step below a package is joined with a dot and deeper steps with a colon. For Part
    // in Mesh in Actor in the package /Game/Map, the recursion yields /Game/Map, /Game/Map.Actor,
    // /Game/Map.Actor:Mesh and then /Game/Map.Actor:Mesh:Part.
    return OuterPath + (OuterPrivate->GetOuter() ? TEXT(":") : TEXT(".")) + GetName();
}

bool UObject::IsA(const UClass* Class) const { return ClassPrivate && ClassPrivate->IsChildOf(Class); }

UClass* UObject::StaticClass()
{
    static UClass* Registered = nullptr;
    if (!Registered)
    {
        registerClassBody(TEXT("/Script/CoreUObject"), TEXT("Object"), Registered, nullptr, sizeof(UObject),
                          alignof(UObject), CLASS_Native, CASTCLASS_None, TEXT("Engine"), &UObject::InternalConstructor,
                          nullptr, &UObject::AddReferencedObjects, nullptr, nullptr, false, nullptr);
    }
    return Registered;
}

FGCObject::FGCObject() { FUObjectArray::Get().NativeHolders.push_back(this); }

FGCObject::~FGCObject()
{
    auto& Holders = FUObjectArray::Get().NativeHolders;
    Holders.erase(std::remove(Holders.begin(), Holders.end(), this), Holders.end());
}

// Returns null for a null class, a class without a constructor function and an abstract class. The
// caller does not own the result: it lives until a collection fails to reach it.
UObject* constructObject(UClass* Class, UObject* Outer, FName Name, EObjectFlags Flags)
{
    if (!Class || !Class->ClassConstructor || Class->HasAnyClassFlags(CLASS_Abstract))
        return nullptr;
    if (Name.IsNone())
        Name = FName(Class->GetFName(), NameCounter.fetch_add(1, std::memory_order_relaxed));
    void* Memory = ::operator new(Class->GetPropertiesSize(), std::align_val_t(Class->GetMinAlignment()));
    // The cast only gives the raw block a type; no object exists there until ClassConstructor has
    // run.
    UObject* Object = static_cast<UObject*>(Memory);
    const FObjectInitializer Initializer(Object, Class, Outer, Name, Flags);
    Class->ClassConstructor(Initializer);
    // The index exists only after the constructor has registered the object, so this must come
    // last. Until then the slot counts as a root, which keeps a half-built object from being
    // swept.
    FUObjectArray::Get().markOwnsMemory(Object->GetUniqueID());
    return Object;
}

UPackage* GetTransientPackage()
{
    static UPackage* Transient = findOrCreatePackage(TEXT("/Engine/Transient"), PKG_None);
    return Transient;
}

// Many guards can be held at once, and collectGarbage waits for all of them. A thread that holds
// one must not start a collection itself, because it would wait for its own shared lock.
FGCScopeGuard::FGCScopeGuard() { collectionLock().lock_shared(); }

FGCScopeGuard::~FGCScopeGuard() { collectionLock().unlock_shared(); }

int32 collectGarbage()
{
    const std::unique_lock<std::shared_mutex> Exclusive(collectionLock());
    FUObjectArray& Array = FUObjectArray::Get();
    // Marking and sweeping use the same snapshot, so an object registered later is not in it and
    // is not destroyed by this run.
    const std::vector<FUObjectArray::FSlot> Slots = Array.snapshot();

    FMarker Marker;
    for (const auto& Slot : Slots)
    {
        UObject* Object = Slot.Object;
        // Only objects made by constructObject are collected; the reflection objects stay for the process.
        if (Object && (!Slot.OwnsMemory || Object->HasAnyFlags(RF_MarkAsRootSet | RF_ClassDefaultObject | RF_Standalone)))
            Marker.AddReferencedObject(Object);
    }
    for (FGCObject* Holder : Array.NativeHolders)
        Holder->AddReferencedObjects(Marker);
    while (!Marker.Pending.empty())
    {
        UObject* Object = Marker.Pending.back();
        Marker.Pending.pop_back();
        // A reached object keeps its outer alive, but an outer does not keep its contents alive:
        // those must be referenced some other way.
        UObject* Outer = Object->GetOuter();
        Marker.AddReferencedObject(Outer);
        // The whole class chain is asked, so a class's function need only report the references
        // that class adds.
        for (UClass* Class = Object->GetClass(); Class; Class = Class->GetSuperClass())
        {
            if (Class->ClassAddReferencedObjects)
                Class->ClassAddReferencedObjects(Object, Marker);
        }
    }

    int32 Destroyed = 0;
    for (const auto& Slot : Slots)
    {
        if (Slot.Object && Slot.OwnsMemory && !Marker.Reached.count(Slot.Object))
        {
            // Read before the destructor runs, because the object's fields are gone afterwards and
            // the aligned delete must name the alignment used by constructObject.
            UClass* Class = Slot.Object->GetClass();
            Slot.Object->~UObject();
            ::operator delete(Slot.Object, std::align_val_t(Class->GetMinAlignment()));
            ++Destroyed;
        }
    }
    return Destroyed;
}

UObject* findLiveObject(int32 Index, int32 SerialNumber) { return FUObjectArray::Get().find(Index, SerialNumber); }

int32 objectSerialNumber(const UObject* Object) { return FUObjectArray::Get().serial(Object->GetUniqueID()); }

// Asks whether the object's slot still points at this very object. Null gives false, and so does
// an object that was never registered, since a negative index finds nothing.
bool isObjectAlive(const UObject* Object)
{
    return Object && findLiveObject(Object->GetUniqueID(), objectSerialNumber(Object)) == Object;
}

void FMulticastScriptDelegate::AddBinding(UObject* Object, FName FunctionName, std::function<void(void*)> Call)
{
    // Duplicates are kept: a function bound twice runs twice, and RemoveBinding drops both
    // entries.
    Bindings.push_back(FScriptDelegateBinding{FWeakObjectPtr(Object), FunctionName, std::move(Call)});
}

void FMulticastScriptDelegate::RemoveBinding(const UObject* Object, FName FunctionName)
{
    const FWeakObjectPtr Target(Object);
    std::erase_if(Bindings, [&](const FScriptDelegateBinding& Binding) {
        return Binding.Object == Target && Binding.FunctionName == FunctionName;
    });
}

void FMulticastScriptDelegate::RemoveAll(const UObject* Object)
{
    const FWeakObjectPtr Target(Object);
    std::erase_if(Bindings, [&](const FScriptDelegateBinding& Binding) { return Binding.Object == Target; });
}

void multicastScriptBroadcast(const FMulticastScriptDelegate& Event, void* Params)
{
    // A handler may bind or unbind while the event runs; the broadcast works on the list as it stood.
    const std::vector<FScriptDelegateBinding> Bindings = Event.Bindings;
    for (const FScriptDelegateBinding& Binding : Bindings)
    {
        // Checked just before each call, so a handler is skipped if an earlier one destroyed its
        // object.
        if (Binding.Object.IsValid())
            Binding.Call(Params);
    }
}
