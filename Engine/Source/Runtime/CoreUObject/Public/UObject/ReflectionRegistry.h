#pragma once

#include "UObject/Class.h"

#include <cstring>

// The records a module hands the engine to describe its types, the builders that turn them into reflection
// objects, and the records queued at program start for the engine to process when it starts.
//
// Every builder stores its object in the place it is given as soon as the object exists, before it builds
// what the object contains, and returns at once when the place is already set. Records refer to each other
// through builders, so the nested builds that a record starts (a class builds its functions, a function its
// outer class) end.

constexpr EObjectFlags CompiledInObjectFlags = RF_Public | RF_Transient | RF_MarkAsNative;

struct FPropertyParams
{
    const char* NameUTF8;
    EPropertyKind Kind;
    EPropertyFlags PropertyFlags = CPF_None;
    EObjectFlags ObjectFlags = CompiledInObjectFlags;
    int32 ArrayDim = 1;
    // Where the value lives in an object; a function's parameters are laid out by the engine instead.
    int32 Offset = 0;
    const char* RepNotifyFuncUTF8 = nullptr;
    // What the kind refers to: a bool's setter, an enumeration, a class, a structure or an event signature.
    void (*SetBitFunc)(void* Place) = nullptr;
    UEnum* (*EnumFunc)() = nullptr;
    UClass* (*ClassFunc)() = nullptr;
    UScriptStruct* (*ScriptStructFunc)() = nullptr;
    UFunction* (*SignatureFunctionFunc)() = nullptr;
};
// An enumeration property and an array property take the record before theirs as their underlying property
// ("UnderlyingType") or element, which is no parameter or member of its own.

struct FPackageParams
{
    const char* NameUTF8;
    // Built right after the package: its event signatures.
    UFunction* (*const* SingletonFuncArray)();
    int32 NumSingletons;
    uint32 PackageFlags;
    uint32 BodyHash;
    uint32 DeclarationsHash;
};

struct FFunctionParams
{
    UClass* (*OuterFunc)();
    const char* NameUTF8;
    const FPropertyParams* PropertyArray;
    int32 NumProperties;
    EObjectFlags ObjectFlags;
    EFunctionFlags FunctionFlags;
    uint16 RPCId;
    uint16 RPCResponseId;
};

struct FClassFunctionLinkInfo
{
    UFunction* (*CreateFuncPtr)();
    const char* FuncNameUTF8;
};

struct FClassParams
{
    // The class getter: the class object as registered, before its record is built.
    UClass* (*ClassNoRegisterFunc)();
    // Null: the class has no configuration name of its own.
    const char* ClassConfigNameUTF8;
    bool bIsAbstract;
    // Built before the class.
    UClass* (*ParentClassFunc)();
    UPackage* (*PackageFunc)();
    const FClassFunctionLinkInfo* FunctionLinkArray;
    int32 NumFunctions;
    const FPropertyParams* PropertyArray;
    int32 NumProperties;
    EClassFlags ClassFlags;
};

struct FEnumeratorParam
{
    const char* NameUTF8;
    int64 Value;
};

struct FEnumParams
{
    UPackage* (*OuterFunc)();
    const char* NameUTF8;
    const char* CppTypeUTF8;
    const FEnumeratorParam* EnumeratorParams;
    int32 NumEnumerators;
    EObjectFlags ObjectFlags;
    UEnum::EEnumFlags EnumFlags;
    UEnum::ECppForm CppForm;
};

struct FStructParams
{
    UPackage* (*OuterFunc)();
    // Makes the structure's native operations table; the structure owns it.
    UScriptStruct::ICppStructOps* (*StructOpsFunc)();
    const char* NameUTF8;
    int32 SizeOf;
    int32 AlignOf;
    const FPropertyParams* PropertyArray;
    int32 NumProperties;
    EObjectFlags ObjectFlags;
    EStructFlags StructFlags;
};

void constructPackageFromParams(UPackage*& OutPackage, const FPackageParams& Params);
void constructClassFromParams(UClass*& OutClass, const FClassParams& Params);
void constructFunctionFromParams(UFunction*& OutFunction, const FFunctionParams& Params);
void constructEnumFromParams(UEnum*& OutEnum, const FEnumParams& Params);
void constructStructFromParams(UScriptStruct*& OutStruct, const FStructParams& Params);

// Builds the enumeration or structure through its builder and checks that it is the one of that name in Package.
UEnum* getStaticEnumObject(UEnum* (*Builder)(), UObject* Package, const TCHAR* Name);
UScriptStruct* getStaticStructObject(UScriptStruct* (*Builder)(), UObject* Package, const TCHAR* Name,
                                     int32 Size, uint32 Hash);

// The reflected enumerations and structures built so far.
UEnum* findEnum(const TCHAR* Name);
UScriptStruct* findStruct(const TCHAR* Name);
const TArray<UEnum*>& allEnums();

// The typed getters; a module specialises them for its types.
template <typename T>
UEnum* StaticEnum();
template <typename T>
UScriptStruct* StaticStruct();

// The native operations of a C++ structure type T, with the capabilities its type traits give.
template <typename T>
class TCppStructOps final : public UScriptStruct::ICppStructOps
{
public:
    TCppStructOps() : ICppStructOps(sizeof(T), alignof(T)) {}
    const UScriptStruct::FCapabilities& GetCapabilities() const override
    {
        static const UScriptStruct::FCapabilities Capabilities = [] {
            UScriptStruct::FCapabilities C;
            C.HasDestructor = !std::is_trivially_destructible_v<T>;
            C.HasCopy = !std::is_trivially_copy_assignable_v<T>;
            C.IsPlainOldData = std::is_trivial_v<T>;
            return C;
        }();
        return Capabilities;
    }
    // Zero-filled first, so that whatever the memory held before never shows through.
    void Construct(void* Dest) const override
    {
        std::memset(Dest, 0, sizeof(T));
        new (Dest) T();
    }
    // Construction without value initialisation: the default constructor alone.
    void ConstructWithoutZeroFill(void* Dest) const override { new (Dest) T; }
    void Destruct(void* Dest) const override { static_cast<T*>(Dest)->~T(); }
    bool Copy(void* Dest, const void* Src, int32 ArrayDim) const override
    {
        for (int32 I = 0; I < ArrayDim; ++I)
            static_cast<T*>(Dest)[I] = static_cast<const T*>(Src)[I];
        return true;
    }
    uint32 GetStructTypeHash(const void*) const override;
    bool NetSerialize(void*) const override { return false; }
    bool NetDeltaSerialize(void*) const override { return false; }
};

// The engine's non-fatal check that a structure type has a hash, which T's has not.
void reportMissingStructTypeHash(const TCHAR* CppType);

template <typename T>
uint32 TCppStructOps<T>::GetStructTypeHash(const void*) const
{
    reportMissingStructTypeHash(TEXT("structure without a type hash"));
    return 0;
}

// Queued at program start for a class with reflection records; processed when the engine starts.
class FDeferredClassRecord
{
public:
    virtual ~FDeferredClassRecord() = default;
    // Registers the class (its getter), and so its native function table.
    virtual UClass* Register() const = 0;
    virtual const TCHAR* ClassPackage() const = 0;
};

void deferClassRegistration(const FDeferredClassRecord* Record, const TCHAR* DeclaredName, int32 Size,
                            uint32 Hash);
void deferClassConstruction(UClass* (*Builder)(), UClass* (*Getter)(), const TCHAR* DeclaredName,
                            const TCHAR* PackageName, bool bDynamic, const TCHAR* DynamicPath,
                            void* InitSearchableValues);
void deferEnumRegistration(UEnum* (*Getter)(), const TCHAR* PackageName, const TCHAR* Name, bool bDynamic,
                           const TCHAR* DynamicPackageName, const TCHAR* DynamicPathName);
void deferStructRegistration(UScriptStruct* (*Getter)(), const TCHAR* PackageName, const TCHAR* Name,
                             bool bDynamic, const TCHAR* DynamicPackageName, const TCHAR* DynamicPathName);
// The engine keeps Ops for the structure of that name; a structure built without operations of its own uses it.
void deferStructOps(FName Name, UScriptStruct::ICppStructOps* Ops);

// The memory tracker tags what is allocated inside a scope. Begin enters a scope only while the tracker is
// active, and answers whether it did; End closes the innermost scope.
constexpr uint8 MemoryTagUObject = 52;
bool memoryTagScopeBegin(uint8 Tag);
void memoryTagScopeEnd();
void setMemoryTrackerActive(bool bActive);
// The tag of the innermost scope on this thread; 0 outside every scope.
uint8 currentMemoryTag();
