#pragma once

#include "UObject/Object.h"
#include "UObject/UnrealType.h"

#include <memory>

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
ENUM_CLASS_FLAG_OR(EClassFlags)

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

enum EFunctionFlags : uint32
{
    FUNC_None = 0,
    FUNC_Final = 1 << 0,
    FUNC_Native = 1 << 1,
    FUNC_Static = 1 << 2,
    FUNC_Public = 1 << 3,
    FUNC_HasOutParms = 1 << 4,
    FUNC_HasDefaults = 1 << 5,
    FUNC_BlueprintCallable = 1 << 6,
    FUNC_BlueprintPure = 1 << 7,
    FUNC_Event = 1 << 8,
    FUNC_Const = 1 << 9,
    FUNC_Net = 1 << 10,
    FUNC_Delegate = 1 << 11,
    FUNC_MulticastDelegate = 1 << 12,
};
ENUM_CLASS_FLAG_OR(EFunctionFlags)

// A reflected type with properties in declaration order: a class, a structure or a function (whose properties
// are its parameters, the return value last).
class UStruct : public UObject
{
public:
    const TArray<std::unique_ptr<FProperty>>& GetProperties() const { return Properties; }
    FProperty* FindPropertyByName(FName Name) const;
    void AddProperty(std::unique_ptr<FProperty> Property) { Properties.Add(std::move(Property)); }

protected:
    using UObject::UObject;

private:
    TArray<std::unique_ptr<FProperty>> Properties;
};

// A reflected function or event signature. Its parameter block is laid out from its parameters in order, each
// at the next offset its alignment allows, as a C++ structure of those members would be.
class UFunction : public UStruct
{
public:
    UFunction(UObject* InOuter, FName InName, EObjectFlags InObjectFlags, EFunctionFlags InFunctionFlags,
              uint16 InRPCId, uint16 InRPCResponseId);
    static UClass* StaticClass();

    EFunctionFlags GetFunctionFlags() const { return FunctionFlags; }
    bool HasAnyFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) != 0; }
    bool HasAllFunctionFlags(EFunctionFlags Flags) const { return (FunctionFlags & Flags) == Flags; }
    uint16 GetRPCId() const { return RPCId; }
    uint16 GetRPCResponseId() const { return RPCResponseId; }
    UClass* GetOwnerClass() const;

    // Set by layoutParameters: the number of parameters (the return value included), the block's size and
    // the return value, if any.
    int32 NumParms = 0;
    int32 ParmsSize = 0;
    int32 ParmsAlignment = 1;
    FProperty* ReturnProperty = nullptr;
    void layoutParameters();

    // The native thunk, bound by name from the owner class's native function table.
    FNativeFuncPtr Func = nullptr;

private:
    EFunctionFlags FunctionFlags;
    uint16 RPCId;
    uint16 RPCResponseId;
};

class UClass : public UStruct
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
    void SetConfigName(FString InConfigName) { ConfigName = std::move(InConfigName); }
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

    // The reflected functions declared by this class, in the order its record links them.
    const TArray<UFunction*>& GetFunctions() const { return Functions; }
    void AddFunction(UFunction* Function) { Functions.Add(Function); }
    // This class's function of that name, else its parent's.
    UFunction* FindFunctionByName(FName Name) const;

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
    TArray<UFunction*> Functions;
};

// A reflected enumeration: its entries in declaration order, each under its qualified name ("EType::Entry").
class UEnum : public UObject
{
public:
    enum class ECppForm : uint8
    {
        Regular,
        Namespaced,
        EnumClass,
    };
    enum EEnumFlags : uint8
    {
        EEnumFlags_None = 0,
        EEnumFlags_Flags = 1 << 0,
    };

    UEnum(UObject* InOuter, FName InName, EObjectFlags InObjectFlags, FString InCppType, ECppForm InCppForm,
          EEnumFlags InEnumFlags, TArray<std::pair<FName, int64>> InNames);
    static UClass* StaticClass();

    int32 NumEnums() const { return Names.Num(); }
    FName GetNameByIndex(int32 Index) const { return Names[Index].first; }
    int64 GetValueByIndex(int32 Index) const { return Names[Index].second; }
    // The entry name without the "EType::" qualification.
    FString GetNameStringByIndex(int32 Index) const;
    // The index of the entry named Name, qualified or not; INDEX_NONE when there is none.
    int32 GetIndexByNameString(const FString& Name) const;
    int32 GetIndexByValue(int64 Value) const;
    const FString& CppType() const { return CppTypeName; }
    ECppForm GetCppForm() const { return CppForm; }
    bool HasAnyEnumFlags(EEnumFlags Flags) const { return (EnumFlags & Flags) != 0; }

private:
    FString CppTypeName;
    ECppForm CppForm;
    EEnumFlags EnumFlags;
    TArray<std::pair<FName, int64>> Names;
};

enum EStructFlags : uint32
{
    STRUCT_NoFlags = 0,
    STRUCT_Native = 1 << 0,
    STRUCT_RequiredAPI = 1 << 1,
};

// A reflected structure, known to the engine through its native operations.
class UScriptStruct : public UStruct
{
public:
    // What the engine may ask of a native structure type, and the operations it then calls.
    struct FCapabilities
    {
        bool HasNoopConstructor = false;
        bool IsZeroConstruct = false;
        bool HasDestructor = false;
        bool HasSerializer = false;
        bool HasStructuredSerializer = false;
        bool HasPostSerialize = false;
        bool HasNetSerializer = false;
        bool HasNetSharedSerialization = false;
        bool HasNetDeltaSerializer = false;
        bool HasPostScriptConstruct = false;
        bool IsPlainOldData = false;
        bool HasCopy = false;
        bool HasIdentical = false;
        bool HasExportTextItem = false;
        bool HasImportTextItem = false;
        bool HasAddStructReferencedObjects = false;
        bool HasSerializeFromMismatchedTag = false;
        bool HasStructuredSerializeFromMismatchedTag = false;
        bool HasGetTypeHash = false;
        EPropertyFlags ComputedPropertyFlags = CPF_None;
        bool IsAbstract = false;
    };
    class ICppStructOps
    {
    public:
        ICppStructOps(int32 InSize, int32 InAlignment) : Size(InSize), Alignment(InAlignment) {}
        virtual ~ICppStructOps() = default;
        int32 GetSize() const { return Size; }
        int32 GetAlignment() const { return Alignment; }
        virtual const FCapabilities& GetCapabilities() const = 0;
        virtual void Construct(void* Dest) const = 0;
        virtual void ConstructWithoutZeroFill(void* Dest) const = 0;
        virtual void Destruct(void* Dest) const = 0;
        virtual bool Copy(void* Dest, const void* Src, int32 ArrayDim) const = 0;
        virtual uint32 GetStructTypeHash(const void* Src) const = 0;
        virtual bool NetSerialize(void* Data) const = 0;
        virtual bool NetDeltaSerialize(void* Data) const = 0;

    private:
        int32 Size;
        int32 Alignment;
    };

    UScriptStruct(UObject* InOuter, FName InName, EObjectFlags InObjectFlags, EStructFlags InStructFlags,
                  int32 InSize, int32 InAlignment, ICppStructOps* InCppStructOps);
    static UClass* StaticClass();

    EStructFlags GetStructFlags() const { return StructFlags; }
    int32 GetStructureSize() const { return Size; }
    int32 GetMinAlignment() const { return Alignment; }
    // The structure's own operations, else those deferred at start-up under its name.
    ICppStructOps* GetCppStructOps() const;

private:
    EStructFlags StructFlags;
    int32 Size;
    int32 Alignment;
    std::unique_ptr<ICppStructOps> CppStructOps;
};

class UPackage : public UObject
{
public:
    UPackage(FName InName, uint32 InPackageFlags);
    static UClass* StaticClass();
    uint32 GetPackageFlags() const { return PackageFlags; }
    // Hashes of the package's reflection data, as its record gives them.
    uint32 BodyHash = 0;
    uint32 DeclarationsHash = 0;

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

// Engine start: registers every queued class (the deferred class registration records, then the simple class
// getters), builds the queued enumerations, structures and classes (ReflectionRegistry.h), runs the further
// queued work, then builds the class default objects of every known class.
void processDeferredRegistrations();
// Further work for processDeferredRegistrations, run in queueing order after the class getters.
void deferRegistrationWork(std::function<void()> Work);
