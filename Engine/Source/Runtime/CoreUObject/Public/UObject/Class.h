#pragma once

#include "UObject/Object.h"

class FFrame;

enum EClassFlags : uint32
{
    CLASS_None = 0,
    CLASS_Abstract = 1 << 0,
    CLASS_Native = 1 << 1,
    CLASS_RequiredAPI = 1 << 2,
    CLASS_HasInstancedReference = 1 << 3,
    CLASS_Transient = 1 << 4,
    CLASS_Intrinsic = 1 << 5,
    CLASS_Constructed = 1 << 6,
    CLASS_MatchedSerializers = 1 << 7,
};
inline EClassFlags operator|(EClassFlags A, EClassFlags B)
{
    return static_cast<EClassFlags>(static_cast<uint32>(A) | static_cast<uint32>(B));
}

enum EClassCastFlags : uint64
{
    CASTCLASS_None = 0,
};

using ClassConstructorType = void (*)(const FObjectInitializer&);
using ClassVTableHelperCtorCallerType = UObject* (*)(FVTableHelper&);
using ClassAddReferencedObjectsType = void (*)(UObject*, FReferenceCollector&);
using StaticClassFunctionType = UClass* (*)();
// A native function's entry point: the calling object, the script frame and the result's place.
using FNativeFuncPtr = void (*)(UObject* Context, FFrame& Stack, void* Result);

struct FNameNativePtrPair
{
    const char* NameUTF8;
    FNativeFuncPtr Pointer;
};

class UClass : public UObject
{
public:
    UClass(FName InName, UObject* InOuter, uint32 InSize, uint32 InAlignment, EClassFlags InFlags,
           EClassCastFlags InCastFlags, const TCHAR* InConfigName, ClassConstructorType InConstructor,
           ClassVTableHelperCtorCallerType InVTableHelperCtorCaller, ClassAddReferencedObjectsType InAddReferencedObjects);

    static UClass* StaticClass();

    UClass* GetSuperClass() const { return SuperClass; }
    void SetSuperClass(UClass* InSuper) { SuperClass = InSuper; }
    UClass* GetWithinClass() const { return WithinClass; }
    void SetWithinClass(UClass* InWithin) { WithinClass = InWithin; }
    bool IsChildOf(const UClass* Other) const;
    bool HasAnyClassFlags(EClassFlags Flags) const { return (ClassFlags & Flags) != 0; }
    EClassFlags GetClassFlags() const { return ClassFlags; }
    void AddClassFlags(EClassFlags Flags) { ClassFlags = ClassFlags | Flags; }
    const FString& GetConfigName() const { return ConfigName; }
    uint32 GetPropertiesSize() const { return PropertiesSize; }
    uint32 GetMinAlignment() const { return MinAlignment; }

    ClassConstructorType ClassConstructor;
    ClassVTableHelperCtorCallerType ClassVTableHelperCtorCaller;
    ClassAddReferencedObjectsType ClassAddReferencedObjects;

    // Made on first request (the engine asks for every class's while it starts).
    UObject* GetDefaultObject();
    UObject* GetDefaultObjectIfBuilt() const { return ClassDefaultObject; }

    void AddNativeFunction(const char* NameUTF8, FNativeFuncPtr Pointer);
    FNativeFuncPtr FindNativeFunction(FName FunctionName) const;
    const TArray<std::pair<FName, FNativeFuncPtr>>& GetNativeFunctionLookupTable() const { return NativeFunctionLookup; }

private:
    UClass* SuperClass = nullptr;
    UClass* WithinClass = nullptr;
    uint32 PropertiesSize;
    uint32 MinAlignment;
    EClassFlags ClassFlags;
    EClassCastFlags ClassCastFlags;
    FString ConfigName;
    UObject* ClassDefaultObject = nullptr;
    TArray<std::pair<FName, FNativeFuncPtr>> NativeFunctionLookup;
};

class UPackage : public UObject
{
public:
    UPackage(FName InName, uint32 InPackageFlags);
    static UClass* StaticClass();
    uint32 GetPackageFlags() const { return PackageFlags; }

private:
    uint32 PackageFlags;
};

enum EPackageFlags : uint32
{
    PKG_None = 0,
    PKG_CompiledIn = 0x00000010,
};

// The package of that name, made (compiled into the program) when it does not exist yet.
UPackage* findOrCreatePackage(const TCHAR* PackageName, uint32 PackageFlags = PKG_CompiledIn);
UPackage* findPackage(const TCHAR* PackageName);

// Makes the class object on the first call of a class getter and stores it in ReturnClass.
void registerClassBody(const TCHAR* PackageName, const TCHAR* Name, UClass*& ReturnClass, void (*RegisterNativeFunc)(),
                       uint32 InSize, uint32 InAlignment, EClassFlags InClassFlags, EClassCastFlags InClassCastFlags,
                       const TCHAR* InConfigName, ClassConstructorType InClassConstructor,
                       ClassVTableHelperCtorCallerType InClassVTableHelperCtorCaller,
                       ClassAddReferencedObjectsType InClassAddReferencedObjects, StaticClassFunctionType InSuperClassFn,
                       StaticClassFunctionType InWithinClassFn, bool bIsDynamic, void* InDynamicClassInitializerFn);

void registerNativeFunctions(UClass* Class, const FNameNativePtrPair* InArray, int32 NumFunctions);

// The classes known so far, in the order in which they were registered.
const TArray<UClass*>& allClasses();
UClass* findClass(const TCHAR* ClassName);

// A class getter queued at program start; the engine calls every queued getter when it starts.
class FDeferredClassRegistration
{
public:
    FDeferredClassRegistration(StaticClassFunctionType Getter, const TCHAR* DeclaredName);
};

// Engine start: calls every queued class registration and the further queued work (reflection records),
// then builds the class default objects of every known class.
void processDeferredRegistrations();
// Further work for processDeferredRegistrations, run in queueing order after the class getters.
void deferRegistrationWork(std::function<void()> Work);
