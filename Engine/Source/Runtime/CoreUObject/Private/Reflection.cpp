/*
 * Turns static records of packages, classes, functions, enumerations and structures into live
 * reflection objects, and looks them up by name. Start-up code queues records and getters;
 * runDeferredClassRegistrations and then runDeferredTypeConstructions work the queues off.
 * Builders call one another for outers, parents and property types, so each construct function
 * returns early once its output pointer is set, and publishes that pointer before building
 * contents that may lead back to it. The memory tags at the end are a separate, per-thread stack.
 */
#include "ReflectionQueues.h"
#include "UObject/ReflectionRegistry.h"
#include "UObject/Stack.h"

#include "Logging/LogMacros.h"

#include <atomic>
#include <cstdlib>
#include <map>
#include <vector>

namespace
{
TArray<UEnum*>& enumList()
{
    static TArray<UEnum*> Enums;
    return Enums;
}

TArray<UScriptStruct*>& structList()
{
    static TArray<UScriptStruct*> Structs;
    return Structs;
}

// Owns operations that were registered by name, apart from the structure they belong to.
// UScriptStruct::GetCppStructOps falls back to this table when the structure carries none of its
// own.
std::map<FName, std::unique_ptr<UScriptStruct::ICppStructOps>>& deferredStructOps()
{
    static std::map<FName, std::unique_ptr<UScriptStruct::ICppStructOps>> Ops;
    return Ops;
}

struct FDeferredQueues
{
    std::vector<const FDeferredClassRecord*> ClassRegistrations;
    std::vector<UEnum* (*)()> EnumGetters;
    std::vector<UScriptStruct* (*)()> StructGetters;
    std::vector<UClass* (*)()> ClassBuilders;
};
// A function static is constructed on first use, so static initializers in other source files can
// queue entries whatever order they run in.
FDeferredQueues& queues()
{
    static FDeferredQueues Queues;
    return Queues;
}

FName nameOf(const char* Utf8) { return FName(FString(Utf8)); }

// Held is used only by the Enum and Array kinds, whose constructors dereference it, so it must be
// set for them. The getters in a record may build the type they name on the spot, which is how
// building one type can re-enter the construction of another.
std::unique_ptr<FProperty> makeProperty(const FPropertyParams& Record, std::unique_ptr<FProperty> Held)
{
    const FName Name = nameOf(Record.NameUTF8);
    const EObjectFlags Object = Record.ObjectFlags;
    const EPropertyFlags Flags = Record.PropertyFlags;
    const int32 Dim = Record.ArrayDim;
    switch (Record.Kind)
    {
    case EPropertyKind::Str:
        return std::make_unique<FStrProperty>(Name, Object, Flags, Dim);
    case EPropertyKind::Int:
        return std::make_unique<FIntProperty>(Name, Object, Flags, Dim);
    case EPropertyKind::Int64:
        return std::make_unique<FInt64Property>(Name, Object, Flags, Dim);
    case EPropertyKind::Float:
        return std::make_unique<FFloatProperty>(Name, Object, Flags, Dim);
    case EPropertyKind::Byte:
        return std::make_unique<FByteProperty>(Name, Object, Flags, Dim);
    case EPropertyKind::Bool:
        return std::make_unique<FBoolProperty>(Name, Object, Flags, Dim, Record.SetBitFunc);
    case EPropertyKind::Object:
        return std::make_unique<FObjectProperty>(Name, Object, Flags, Dim, Record.ClassFunc ? Record.ClassFunc() : nullptr);
    case EPropertyKind::Struct:
        return std::make_unique<FStructProperty>(Name, Object, Flags, Dim,
                                                 Record.ScriptStructFunc ? Record.ScriptStructFunc() : nullptr);
    case EPropertyKind::MulticastInlineDelegate:
        return std::make_unique<FMulticastInlineDelegateProperty>(
            Name, Object, Flags, Dim, Record.SignatureFunctionFunc ? Record.SignatureFunctionFunc() : nullptr);
    case EPropertyKind::Enum:
        return std::make_unique<FEnumProperty>(Name, Object, Flags, Dim, Record.EnumFunc ? Record.EnumFunc() : nullptr,
                                               std::move(Held));
    case EPropertyKind::Array:
        return std::make_unique<FArrayProperty>(Name, Object, Flags, Dim, std::move(Held));
    }
    // Reached only when no case matched. reflectionFatal does not return, so no value is needed
    // after it.
    reflectionFatal(FString(TEXT("property record of unknown kind: ")) + Name.ToString());
}

// An enumeration or array record takes the record before it as its underlying property or element.
void addPropertiesFromRecords(UStruct* Owner, const FPropertyParams* Records, int32 Count)
{
    // Works as a stack. The records Int, Array, Str leave two properties: an array of int and a
    // string. The records Byte, Enum, Array leave one: the enumeration takes the byte, then the
    // array takes the enumeration.
    TArray<std::unique_ptr<FProperty>> Built;
    for (int32 I = 0; I < Count; ++I)
    {
        const FPropertyParams& Record = Records[I];
        std::unique_ptr<FProperty> Held;
        if (Record.Kind == EPropertyKind::Enum || Record.Kind == EPropertyKind::Array)
        {
            if (Built.IsEmpty())
                reflectionFatal(FString(TEXT("no underlying or element record before ")) + nameOf(Record.NameUTF8).ToString() +
                                TEXT(" in ") + Owner->GetName());
            Held = std::move(Built.Last());
            Built.RemoveAt(Built.Num() - 1);
        }
        std::unique_ptr<FProperty> Property = makeProperty(Record, std::move(Held));
        Property->SetOffset(Record.Offset);
        if (Record.RepNotifyFuncUTF8)
            Property->SetRepNotifyFunc(nameOf(Record.RepNotifyFuncUTF8));
        Built.Add(std::move(Property));
    }
    // Handed to the owner only after the last record, because until then a later record may still
    // take the newest entry as its own.
    for (auto& Property : Built)
        Owner->AddProperty(std::move(Property));
}

std::atomic<bool> MemoryTrackerActive{false};
// The tags belong to each thread, while the active flag above is shared by all threads.
thread_local std::vector<uint8> MemoryTagStack;
} // namespace

// The abort keeps the noreturn promise should the fatal log call come back. Callers rely on it and
// go on to use the value they have just checked.
[[noreturn]] void reflectionFatal(const FString& Message)
{
    UE_LOG(LogTemp, Fatal, TEXT("%s"), *Message);
    std::abort();
}

void reportMissingStructTypeHash(const TCHAR* CppType)
{
    UE_LOG(LogTemp, Error, TEXT("Ensure condition failed: no GetTypeHash for %s"), CppType);
}

UFunction::UFunction(UObject* InOuter, FName InName, EObjectFlags InObjectFlags, EFunctionFlags InFunctionFlags,
                     uint16 InRPCId, uint16 InRPCResponseId)
    : UStruct(UFunction::StaticClass(), InOuter, InName, InObjectFlags), FunctionFlags(InFunctionFlags),
      RPCId(InRPCId), RPCResponseId(InRPCResponseId)
{
}

// Null when the function has no outer or its outer is not a class.
UClass* UFunction::GetOwnerClass() const { return dynamic_cast<UClass*>(GetOuter()); }

// Replaces the offsets taken from the records with a packed layout in property order, following
// the usual rules for C++ structures. For sizes 1, 8 and 4 with equal alignments, the offsets are
// 0, 8 and 16; the end at 20 is rounded up to the largest alignment, giving a ParmsSize of 24.
// FFunctionCall allocates its block from these results.
void UFunction::layoutParameters()
{
    int32 Size = 0;
    NumParms = 0;
    ParmsAlignment = 1;
    ReturnProperty = nullptr;
    for (const auto& Property : GetProperties())
    {
        const int32 Alignment = Property->GetMinAlignment();
        // Rounds up to the next multiple: size 1 with alignment 8 gives (1 + 7) / 8 * 8 = 8. The
        // alignment must be at least 1, as it is the divisor.
        Size = (Size + Alignment - 1) / Alignment * Alignment;
        Property->SetOffset(Size);
        Size += Property->GetSize();
        ParmsAlignment = std::max(ParmsAlignment, Alignment);
        if (Property->HasAnyPropertyFlags(CPF_Parm))
            ++NumParms;
        if (Property->HasAnyPropertyFlags(CPF_ReturnParm))
            ReturnProperty = Property.get();
    }
    ParmsSize = (Size + ParmsAlignment - 1) / ParmsAlignment * ParmsAlignment;
}

// Searches only the properties added to this structure itself, not those of a parent.
FProperty* UStruct::FindPropertyByName(FName Name) const
{
    for (const auto& Property : Properties)
    {
        if (Property->GetFName() == Name)
            return Property.get();
    }
    return nullptr;
}

UFunction* UClass::FindFunctionByName(FName Name) const
{
    // Starts at the class itself and moves towards the root, so an override is found before the
    // function it replaces.
    for (const UClass* Class = this; Class; Class = Class->GetSuperClass())
    {
        for (UFunction* Function : Class->Functions)
        {
            if (Function->GetFName() == Name)
                return Function;
        }
    }
    return nullptr;
}

UEnum::UEnum(UObject* InOuter, FName InName, EObjectFlags InObjectFlags, FString InCppType, ECppForm InCppForm,
             EEnumFlags InEnumFlags, TArray<std::pair<FName, int64>> InNames)
    : UObject(UEnum::StaticClass(), InOuter, InName, InObjectFlags), CppTypeName(std::move(InCppType)),
      CppForm(InCppForm), EnumFlags(InEnumFlags), Names(std::move(InNames))
{
}

// Cuts at the first double colon: EColor::Red gives Red, and a name without one is returned whole.
// Index must be valid, as it is not checked here.
FString UEnum::GetNameStringByIndex(int32 Index) const
{
    const FString Qualified = Names[Index].first.ToString();
    const int32 Colons = Qualified.Find(TEXT("::"), ESearchCase::CaseSensitive);
    return Colons == INDEX_NONE ? Qualified : Qualified.Mid(Colons + 2);
}

// Accepts both the qualified and the short form of a name, and returns INDEX_NONE when neither
// matches.
int32 UEnum::GetIndexByNameString(const FString& Name) const
{
    for (int32 I = 0; I < Names.Num(); ++I)
    {
        if (Names[I].first.ToString().Equals(Name) || GetNameStringByIndex(I).Equals(Name))
            return I;
    }
    return INDEX_NONE;
}

// When several enumerators share a value, the first one listed wins.
int32 UEnum::GetIndexByValue(int64 Value) const
{
    for (int32 I = 0; I < Names.Num(); ++I)
    {
        if (Names[I].second == Value)
            return I;
    }
    return INDEX_NONE;
}

UScriptStruct::UScriptStruct(UObject* InOuter, FName InName, EObjectFlags InObjectFlags, EStructFlags InStructFlags,
                             int32 InSize, int32 InAlignment, ICppStructOps* InCppStructOps)
    : UStruct(UScriptStruct::StaticClass(), InOuter, InName, InObjectFlags), StructFlags(InStructFlags),
      Size(InSize), Alignment(InAlignment), CppStructOps(InCppStructOps)
{
}

// The structure's own operations come first. The table is searched on every call, so operations
// deferred after the structure was built are still found; null means there are none in either
// place.
UScriptStruct::ICppStructOps* UScriptStruct::GetCppStructOps() const
{
    if (CppStructOps)
        return CppStructOps.get();
    const auto Found = deferredStructOps().find(GetFName());
    return Found != deferredStructOps().end() ? Found->second.get() : nullptr;
}

void constructPackageFromParams(UPackage*& OutPackage, const FPackageParams& Params)
{
    if (OutPackage)
        return;
    UPackage* Package = findOrCreatePackage(*FString(Params.NameUTF8), Params.PackageFlags);
    Package->BodyHash = Params.BodyHash;
    Package->DeclarationsHash = Params.DeclarationsHash;
    // Published before the singletons run, so one that asks for this package again returns at the
    // check above instead of starting over.
    OutPackage = Package;
    for (int32 I = 0; I < Params.NumSingletons; ++I)
        Params.SingletonFuncArray[I]();
}

void constructClassFromParams(UClass*& OutClass, const FClassParams& Params)
{
    if (OutClass)
        return;
    // Called only for the effect: the parent class is built before this one.
    if (Params.ParentClassFunc)
        Params.ParentClassFunc();
    if (Params.PackageFunc)
        Params.PackageFunc();
    // Building the package builds its signatures, and with them the classes that declare them.
    if (OutClass)
        return;
    UClass* NewClass = Params.ClassNoRegisterFunc();
    // From here on a nested request for this class returns at once with a class that is still
    // being filled. The functions created below depend on that when they ask for their outer
    // class.
    OutClass = NewClass;
    NewClass->AddClassFlags(Params.ClassFlags | (Params.bIsAbstract ? CLASS_Abstract : CLASS_None));
    if (Params.ClassConfigNameUTF8)
        NewClass->SetConfigName(FString(Params.ClassConfigNameUTF8));
    for (int32 I = 0; I < Params.NumFunctions; ++I)
        NewClass->AddFunction(Params.FunctionLinkArray[I].CreateFuncPtr());
    addPropertiesFromRecords(NewClass, Params.PropertyArray, Params.NumProperties);
    // Added last, so a class without this flag may still lack functions or properties.
    NewClass->AddClassFlags(CLASS_Constructed);
}

// Asking for a function first can run this twice. The outer class builder creates its functions,
// which enters here again; that inner call finds the class already published, builds the function
// and sets OutFunction. The outer call then sees it set and returns, so no second copy is made.
void constructFunctionFromParams(UFunction*& OutFunction, const FFunctionParams& Params)
{
    if (OutFunction)
        return;
    UClass* Outer = Params.OuterFunc ? Params.OuterFunc() : nullptr;
    // Building the outer class builds its functions, this one among them.
    if (OutFunction)
        return;
    UFunction* Function = new UFunction(Outer, nameOf(Params.NameUTF8), Params.ObjectFlags, Params.FunctionFlags,
                                        Params.RPCId, Params.RPCResponseId);
    OutFunction = Function;
    addPropertiesFromRecords(Function, Params.PropertyArray, Params.NumProperties);
    // Needs the complete property list, so it must follow the records above.
    Function->layoutParameters();
    // A function that gets no Func cannot be called: callFunction returns false for it.
    if (Function->HasAnyFunctionFlags(FUNC_Native) && Outer)
        Function->Func = Outer->FindNativeFunction(Function->GetFName());
}

void constructEnumFromParams(UEnum*& OutEnum, const FEnumParams& Params)
{
    if (OutEnum)
        return;
    UPackage* Outer = Params.OuterFunc ? Params.OuterFunc() : nullptr;
    // Building the package may already have built this enumeration through the package's
    // singletons.
    if (OutEnum)
        return;
    TArray<std::pair<FName, int64>> Names;
    for (int32 I = 0; I < Params.NumEnumerators; ++I)
        Names.Add({nameOf(Params.EnumeratorParams[I].NameUTF8), Params.EnumeratorParams[I].Value});
    OutEnum = new UEnum(Outer, nameOf(Params.NameUTF8), Params.ObjectFlags, FString(Params.CppTypeUTF8),
                        Params.CppForm, Params.EnumFlags, std::move(Names));
    enumList().Add(OutEnum);
}

void constructStructFromParams(UScriptStruct*& OutStruct, const FStructParams& Params)
{
    if (OutStruct)
        return;
    UPackage* Outer = Params.OuterFunc ? Params.OuterFunc() : nullptr;
    if (OutStruct)
        return;
    // The new structure takes ownership of the operations. Null is allowed, and GetCppStructOps
    // then looks in the deferred table.
    UScriptStruct* Struct = new UScriptStruct(Outer, nameOf(Params.NameUTF8), Params.ObjectFlags, Params.StructFlags,
                                              Params.SizeOf, Params.AlignOf,
                                              Params.StructOpsFunc ? Params.StructOpsFunc() : nullptr);
    // Published before its properties, so one that refers back to this structure, such as an array
    // of it, gets this object and does not build another.
    OutStruct = Struct;
    addPropertiesFromRecords(Struct, Params.PropertyArray, Params.NumProperties);
    // Listed last, so findStruct does not return a structure whose properties are still being
    // added.
    structList().Add(Struct);
}

namespace
{
// Guards against a getter paired with the wrong builder: the object must exist, lie directly in
// the given package and carry the given name, or the process ends.
template <typename T>
T* checkedStaticObject(T* Object, UObject* Package, const TCHAR* Name)
{
    if (!Object || Object->GetOuter() != Package || Object->GetFName() != FName(Name))
        reflectionFatal(FString(TEXT("reflected type is not the one its getter names: ")) + Name);
    return Object;
}
} // namespace

UEnum* getStaticEnumObject(UEnum* (*Builder)(), UObject* Package, const TCHAR* Name)
{
    return checkedStaticObject(Builder(), Package, Name);
}

UScriptStruct* getStaticStructObject(UScriptStruct* (*Builder)(), UObject* Package, const TCHAR* Name, int32 Size,
                                     uint32 /*Hash*/)
{
    UScriptStruct* Struct = checkedStaticObject(Builder(), Package, Name);
    if (Struct->GetStructureSize() != Size)
        reflectionFatal(FString(TEXT("structure size differs from its record: ")) + Name);
    return Struct;
}

// Sees only enumerations already built and does not trigger a build. The package is not compared,
// so the first one built with that name is returned.
UEnum* findEnum(const TCHAR* Name)
{
    const FName Wanted(Name);
    for (UEnum* Enum : enumList())
    {
        if (Enum->GetFName() == Wanted)
            return Enum;
    }
    return nullptr;
}

UScriptStruct* findStruct(const TCHAR* Name)
{
    const FName Wanted(Name);
    for (UScriptStruct* Struct : structList())
    {
        if (Struct->GetFName() == Wanted)
            return Struct;
    }
    return nullptr;
}

const TArray<UEnum*>& allEnums() { return enumList(); }

void deferClassRegistration(const FDeferredClassRecord* Record, const TCHAR* /*DeclaredName*/, int32 /*Size*/,
                            uint32 /*Hash*/)
{
    // Only the pointer is kept, so the record must stay alive until runDeferredClassRegistrations
    // has used it.
    queues().ClassRegistrations.push_back(Record);
}

void deferClassConstruction(UClass* (*Builder)(), UClass* (*/*Getter*/)(), const TCHAR* /*DeclaredName*/,
                            const TCHAR* /*PackageName*/, bool /*bDynamic*/, const TCHAR* /*DynamicPath*/,
                            void* /*InitSearchableValues*/)
{
    queues().ClassBuilders.push_back(Builder);
}

void deferEnumRegistration(UEnum* (*Getter)(), const TCHAR* /*PackageName*/, const TCHAR* /*Name*/, bool /*bDynamic*/,
                           const TCHAR* /*DynamicPackageName*/, const TCHAR* /*DynamicPathName*/)
{
    queues().EnumGetters.push_back(Getter);
}

void deferStructRegistration(UScriptStruct* (*Getter)(), const TCHAR* /*PackageName*/, const TCHAR* /*Name*/,
                             bool /*bDynamic*/, const TCHAR* /*DynamicPackageName*/,
                             const TCHAR* /*DynamicPathName*/)
{
    queues().StructGetters.push_back(Getter);
}

// Takes ownership of Ops. A second registration under the same name deletes the earlier
// operations, so pointers to those must no longer be in use.
void deferStructOps(FName Name, UScriptStruct::ICppStructOps* Ops) { deferredStructOps()[Name].reset(Ops); }

void runDeferredClassRegistrations()
{
    // Register must not queue further classes, because growing the vector would invalidate this
    // loop.
    for (const FDeferredClassRecord* Record : queues().ClassRegistrations)
        Record->Register();
    queues().ClassRegistrations.clear();
}

// The order need not follow dependencies between types: a getter builds what it needs, and a type
// that was already built is returned as it is. Entries must not be queued while the loops run;
// clearing the queues afterwards lets a later call handle only new ones.
void runDeferredTypeConstructions()
{
    FDeferredQueues& Queued = queues();
    for (auto Getter : Queued.EnumGetters)
        Getter();
    for (auto Getter : Queued.StructGetters)
        Getter();
    for (auto Builder : Queued.ClassBuilders)
        Builder();
    Queued.EnumGetters.clear();
    Queued.StructGetters.clear();
    Queued.ClassBuilders.clear();
}

// Returns whether a tag was pushed. The caller should end the scope only on true, or it would pop
// the tag of an enclosing scope.
bool memoryTagScopeBegin(uint8 Tag)
{
    if (!MemoryTrackerActive)
        return false;
    MemoryTagStack.push_back(Tag);
    return true;
}

// Does not test the active flag, so a scope begun while tracking was on still removes its tag
// after tracking is switched off.
void memoryTagScopeEnd()
{
    if (!MemoryTagStack.empty())
        MemoryTagStack.pop_back();
}

void setMemoryTrackerActive(bool bActive) { MemoryTrackerActive = bActive; }

// Gives 0 outside any scope, which looks the same as a pushed tag of 0.
uint8 currentMemoryTag() { return MemoryTagStack.empty() ? 0 : MemoryTagStack.back(); }
