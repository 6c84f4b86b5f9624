#pragma once

#include "CoreMinimal.h"
#include "UObject/NameTypes.h"

#include <functional>

class UClass;
class UObject;
class UPackage;

enum EObjectFlags : uint32
{
    RF_NoFlags = 0,
    RF_Public = 1 << 0,
    RF_Standalone = 1 << 1,
    RF_MarkAsNative = 1 << 2,
    RF_Transactional = 1 << 3,
    RF_ClassDefaultObject = 1 << 4,
    RF_ArchetypeObject = 1 << 5,
    RF_Transient = 1 << 6,
    RF_MarkAsRootSet = 1 << 7,
};
ENUM_CLASS_FLAG_OR(EObjectFlags)

// Where and as what a new object is made; handed to the class's construction hook.
class FObjectInitializer
{
public:
    FObjectInitializer(UObject* InObj, UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags)
        : Obj(InObj), Class(InClass), Outer(InOuter), Name(InName), Flags(InFlags)
    {
    }
    UObject* GetObj() const { return Obj; }
    UClass* GetClass() const { return Class; }
    UObject* GetOuter() const { return Outer; }
    FName GetName() const { return Name; }
    EObjectFlags GetFlags() const { return Flags; }

private:
    UObject* Obj;
    UClass* Class;
    UObject* Outer;
    FName Name;
    EObjectFlags Flags;
};

// Marker of the construction used only to lay out a class (it registers nothing).
struct FVTableHelper
{
};

// Collects the objects that a reachable object keeps alive.
class FReferenceCollector
{
public:
    virtual ~FReferenceCollector() = default;
    virtual void AddReferencedObject(UObject*& Object) = 0;
    template <typename T>
    void AddReferencedObject(T*& Object)
    {
        UObject* Base = Object;
        AddReferencedObject(Base);
    }
};

class UObject
{
public:
    explicit UObject(const FObjectInitializer& Initializer);
    explicit UObject(FVTableHelper& Helper);
    virtual ~UObject();
    UObject(const UObject&) = delete;
    UObject& operator=(const UObject&) = delete;

    using Super = UObject;
    static UClass* StaticClass();
    static void InternalConstructor(const FObjectInitializer& Initializer);
    // The engine's default reference collection: an object keeps nothing alive but what its class adds.
    static void AddReferencedObjects(UObject* This, FReferenceCollector& Collector);

    UClass* GetClass() const { return ClassPrivate; }
    UObject* GetOuter() const { return OuterPrivate; }
    FName GetFName() const { return NamePrivate; }
    FString GetName() const { return NamePrivate.ToString(); }
    // "/Package/Path.Outer.Name"
    FString GetPathName() const;
    EObjectFlags GetFlags() const { return ObjectFlags; }
    bool HasAnyFlags(EObjectFlags Flags) const { return (ObjectFlags & Flags) != 0; }
    void SetFlags(EObjectFlags Flags) { ObjectFlags = ObjectFlags | Flags; }
    bool IsA(const UClass* Class) const;
    template <typename T>
    bool IsA() const
    {
        return IsA(T::StaticClass());
    }

    // Rooted objects and what they reach survive garbage collection. Game thread only.
    void AddToRoot() { SetFlags(RF_MarkAsRootSet); }
    void RemoveFromRoot() { ObjectFlags = static_cast<EObjectFlags>(ObjectFlags & ~RF_MarkAsRootSet); }
    bool IsRooted() const { return HasAnyFlags(RF_MarkAsRootSet); }

    int32 GetUniqueID() const { return InternalIndex; }

protected:
    // For the reflection objects themselves, which exist before any class can construct them.
    UObject(UClass* InClass, UObject* InOuter, FName InName, EObjectFlags InFlags);

private:
    friend class FUObjectArray;
    void registerInObjectArray();

    UClass* ClassPrivate = nullptr;
    UObject* OuterPrivate = nullptr;
    FName NamePrivate;
    EObjectFlags ObjectFlags = RF_NoFlags;
    int32 InternalIndex = -1;
};

// Objects that are not UObjects but keep UObjects alive (held by native code).
class FGCObject
{
public:
    FGCObject();
    virtual ~FGCObject();
    FGCObject(const FGCObject&) = delete;
    FGCObject& operator=(const FGCObject&) = delete;
    virtual void AddReferencedObjects(FReferenceCollector& Collector) = 0;
};

// The engine's object creation: memory of the class's size, the class's construction hook run on it.
UObject* constructObject(UClass* Class, UObject* Outer, FName Name = FName(), EObjectFlags Flags = RF_NoFlags);

template <typename T>
T* NewObject(UObject* Outer, UClass* Class = T::StaticClass(), FName Name = FName(), EObjectFlags Flags = RF_NoFlags)
{
    return static_cast<T*>(constructObject(Class, Outer, Name, Flags));
}

UPackage* GetTransientPackage();

// One mark-and-sweep pass: destroys every object that no root, no class default object, no native holder and
// no reachable object refers to. Game thread only. Answers how many objects were destroyed.
int32 collectGarbage();

// Held by a thread other than the game thread from making an object until it is stored where the collector
// finds it: no collection runs meanwhile, so the new object is neither destroyed nor read half stored.
class FGCScopeGuard
{
public:
    FGCScopeGuard();
    ~FGCScopeGuard();
    FGCScopeGuard(const FGCScopeGuard&) = delete;
    FGCScopeGuard& operator=(const FGCScopeGuard&) = delete;
};

// The live object with this index and serial, or null when it has been destroyed.
UObject* findLiveObject(int32 Index, int32 SerialNumber);
int32 objectSerialNumber(const UObject* Object);
bool isObjectAlive(const UObject* Object);

template <typename T>
T* Cast(UObject* Object)
{
    return Object && Object->IsA(T::StaticClass()) ? static_cast<T*>(Object) : nullptr;
}

// Class declaration of a natively registered class. The class getter registers it on first use.
#define DECLARE_ENGINE_CLASS(TClass, TSuperClass)                                                                  \
public:                                                                                                            \
    using Super = TSuperClass;                                                                                     \
    static UClass* StaticClass();                                                                                  \
    static void InternalConstructor(const FObjectInitializer& Initializer) { new (Initializer.GetObj()) TClass(Initializer); }

// Registration of a class declared with DECLARE_ENGINE_CLASS, in the package named by PackagePath.
#define IMPLEMENT_ENGINE_CLASS(TClass, PackagePath, ClassFlags)                                                   \
    UClass* TClass::StaticClass()                                                                                  \
    {                                                                                                              \
        static UClass* Registered = nullptr;                                                                       \
        if (!Registered)                                                                                           \
        {                                                                                                          \
            registerClassBody(TEXT(PackagePath), &TEXT(#TClass)[1], Registered, nullptr, sizeof(TClass),          \
                              alignof(TClass), ClassFlags | CLASS_Native, CASTCLASS_None, TEXT("Engine"),          \
                              &TClass::InternalConstructor, nullptr, &TClass::AddReferencedObjects,                \
                              &TClass::Super::StaticClass, &UObject::StaticClass, false, nullptr);                 \
        }                                                                                                          \
        return Registered;                                                                                         \
    }                                                                                                              \
    static FDeferredClassRegistration DeferredRegistration##TClass(&TClass::StaticClass, TEXT(#TClass));
