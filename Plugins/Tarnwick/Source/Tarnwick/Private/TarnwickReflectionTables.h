#pragma once

// The vocabulary tables of the package "/Script/Tarnwick" and the registration protocol that hands them to the
// engine. A class's records are a specialisation of TReflected (its native function table, its functions with
// their parameters, its event properties); an enumeration's a specialisation of TReflectedEnum. The templates
// below turn them into the getters, builders and deferred records the engine calls.

#include "TarnwickReflection.h"
#include "UObject/ReflectionRegistry.h"
#include "UObject/Stack.h"

#include <array>
#include <span>

namespace TarnwickReflection
{
constexpr const TCHAR* PackageName = TEXT("/Script/Tarnwick");

// Stands in for a hash of a reflected declaration (FNV-1a of its name); nothing compares it.
template <typename TChar>
constexpr uint32 declarationHash(const TChar* Text)
{
    uint32 Hash = 2166136261u;
    for (; *Text; ++Text)
        Hash = (Hash ^ static_cast<uint32>(*Text)) * 16777619u;
    return Hash;
}

// A parameter's type as the vocabulary names it.
enum class EType : uint8
{
    None,
    Str,
    Int,
    Int64,
    Float,
    Bool,
    StrArray,
    ByteArray,
    Enum,
    Struct,
    // A pointer to the function's own class.
    Self,
};
struct FType
{
    EType Kind = EType::None;
    UEnum* (*Enum)() = nullptr;
    UScriptStruct* (*Struct)() = nullptr;
};
constexpr FType Str{EType::Str};
constexpr FType Int{EType::Int};
constexpr FType Int64{EType::Int64};
constexpr FType Float{EType::Float};
constexpr FType Bool{EType::Bool};
constexpr FType StrArray{EType::StrArray};
constexpr FType ByteArray{EType::ByteArray};
constexpr FType Self{EType::Self};

// How a parameter is passed, which gives its property flags.
enum class EPass : uint8
{
    Value,
    ConstValue,
    Out,
    ConstRef,
};

struct FParam
{
    const char* Name;
    FType Type;
    EPass Pass = EPass::Value;
};

// A reflected function or event signature; Result, when set, is "ReturnValue", the last parameter.
struct FFunction
{
    const char* Name;
    EFunctionFlags Flags;
    std::span<const FParam> Params;
    FType Result = {};
};

// An event property: the member, its place in the object and the name of its signature among the class's functions.
struct FEvent
{
    const char* Name;
    int32 Offset;
    const char* Signature;
};

// The function kinds, by their flags.
constexpr EFunctionFlags StaticFunction = FUNC_Final | FUNC_Native | FUNC_Static | FUNC_Public | FUNC_BlueprintCallable;
constexpr EFunctionFlags StaticWithOutParms = StaticFunction | FUNC_HasOutParms;
constexpr EFunctionFlags StaticWithDefaults = StaticFunction | FUNC_HasDefaults;
constexpr EFunctionFlags PureStaticFunction = StaticFunction | FUNC_BlueprintPure;
constexpr EFunctionFlags MemberFunction = FUNC_Final | FUNC_Native | FUNC_Public;
constexpr EFunctionFlags MemberWithRefParm = MemberFunction | FUNC_HasOutParms;
constexpr EFunctionFlags Signature = FUNC_MulticastDelegate | FUNC_Public | FUNC_Delegate;
constexpr EFunctionFlags SignatureWithRefParm = Signature | FUNC_HasOutParms;

constexpr EPropertyFlags EventPropertyFlags =
    CPF_InstancedReference | CPF_BlueprintAssignable | CPF_NativeAccessSpecifierPublic;

// Specialised per class: Name (the declared name, with the leading U), Flags, Natives, Functions, Events.
template <typename TClass>
struct TReflected;
// Specialised per enumeration: Name and Entries (qualified names with their values).
template <typename TEnum>
struct TReflectedEnum;

#define TARNWICK_ENUMERATOR(Enum, Entry) FEnumeratorParam{#Enum "::" #Entry, static_cast<int64>(Enum::Entry)}

// The engine records of one function's parameters, an enumeration or array preceded by its underlying property
// or element.
TArray<FPropertyParams> parameterRecords(const FFunction& Function, UClass* (*SelfClass)());
// The function links of a class: its functions and signatures with their builders, in name order without case.
TArray<FClassFunctionLinkInfo> sortedFunctionLinks(std::span<const FFunction> Functions,
                                                   std::span<UFunction* (*const)()> Builders);
TArray<FPropertyParams> eventRecords(std::span<const FEvent> Events, std::span<const FFunction> Functions,
                                     std::span<UFunction* (*const)()> Builders);
UObject* noVTableHelperObject(FVTableHelper& Helper);

template <typename TClass>
constexpr std::span<const FFunction> functionsOf()
{
    return std::span<const FFunction>(TReflected<TClass>::Functions);
}

template <typename TClass>
UClass* classBuilder();

template <typename TClass, size_t Index>
UFunction* functionBuilder()
{
    static UFunction* Built = nullptr;
    if (!Built)
    {
        const FFunction& Row = functionsOf<TClass>()[Index];
        const TArray<FPropertyParams> Records = parameterRecords(Row, &TClass::StaticClass);
        constructFunctionFromParams(Built, FFunctionParams{&classBuilder<TClass>, Row.Name, Records.GetData(),
                                                           Records.Num(), CompiledInObjectFlags, Row.Flags, 0, 0});
    }
    return Built;
}

template <typename TClass, size_t... Index>
constexpr std::array<UFunction* (*)(), sizeof...(Index)> makeFunctionBuilders(std::index_sequence<Index...>)
{
    return {&functionBuilder<TClass, Index>...};
}

// One builder per row of the class's function table, in table order.
template <typename TClass>
constexpr auto FunctionBuilders = makeFunctionBuilders<TClass>(std::make_index_sequence<functionsOf<TClass>().size()>());

template <typename TClass>
void nativesHook()
{
    const std::span<const FNameNativePtrPair> Natives(TReflected<TClass>::Natives);
    registerNativeFunctions(TClass::StaticClass(), Natives.data(), static_cast<int32>(Natives.size()));
}

// The class getter: registers the class on its first call.
template <typename TClass>
UClass* registeredClass()
{
    static UClass* Registered = nullptr;
    if (!Registered)
    {
        // The object name is the declared name without its leading U.
        registerClassBody(PackageName, TReflected<TClass>::Name + 1, Registered, &nativesHook<TClass>, sizeof(TClass),
                          alignof(TClass), CLASS_Native, CASTCLASS_None, TEXT("Engine"), &TClass::InternalConstructor,
                          &noVTableHelperObject, &TClass::AddReferencedObjects, &TClass::Super::StaticClass,
                          &UObject::StaticClass, false, nullptr);
    }
    return Registered;
}

template <typename TClass>
UClass* classBuilder()
{
    static UClass* Built = nullptr;
    if (!Built)
    {
        const auto& Builders = FunctionBuilders<TClass>;
        const TArray<FClassFunctionLinkInfo> Links = sortedFunctionLinks(functionsOf<TClass>(), Builders);
        const TArray<FPropertyParams> Events =
            eventRecords(std::span<const FEvent>(TReflected<TClass>::Events), functionsOf<TClass>(), Builders);
        constructClassFromParams(Built, FClassParams{&TClass::StaticClass, nullptr, false, &TClass::Super::StaticClass,
                                                     &constructTarnwickPackage, Links.GetData(), Links.Num(),
                                                     Events.GetData(), Events.Num(), TReflected<TClass>::Flags});
    }
    return Built;
}

template <typename TClass>
class TDeferredClassRecord final : public FDeferredClassRecord
{
public:
    UClass* Register() const override
    {
        const bool bTracked = memoryTagScopeBegin(MemoryTagUObject);
        UClass* Class = TClass::StaticClass();
        if (bTracked)
            memoryTagScopeEnd();
        return Class;
    }
    const TCHAR* ClassPackage() const override { return PackageName; }
};

// The class's deferred registration record, then its deferred construction record.
template <typename TClass>
void deferClassRecords()
{
    static const TDeferredClassRecord<TClass> Record;
    const TCHAR* DeclaredName = TReflected<TClass>::Name;
    deferClassRegistration(&Record, DeclaredName, sizeof(TClass), declarationHash(DeclaredName));
    deferClassConstruction(&classBuilder<TClass>, &TClass::StaticClass, DeclaredName, PackageName, false, nullptr,
                           nullptr);
}

template <typename TEnum>
UEnum* enumBuilder()
{
    static UEnum* Built = nullptr;
    if (!Built)
    {
        const std::span<const FEnumeratorParam> Entries(TReflectedEnum<TEnum>::Entries);
        constructEnumFromParams(Built, FEnumParams{&constructTarnwickPackage, TReflectedEnum<TEnum>::Name,
                                                   TReflectedEnum<TEnum>::Name, Entries.data(),
                                                   static_cast<int32>(Entries.size()), CompiledInObjectFlags,
                                                   UEnum::EEnumFlags_None, UEnum::ECppForm::EnumClass});
    }
    return Built;
}

template <typename TEnum>
UEnum* enumGetter()
{
    static UEnum* Stored = nullptr;
    if (!Stored)
        Stored = getStaticEnumObject(&enumBuilder<TEnum>, constructTarnwickPackage(),
                                     *FString(TReflectedEnum<TEnum>::Name));
    return Stored;
}

template <typename TEnum>
void deferEnumRecord()
{
    deferEnumRegistration(&enumGetter<TEnum>, PackageName, *FString(TReflectedEnum<TEnum>::Name), false, nullptr,
                          nullptr);
}

template <typename TEnum>
constexpr FType enumType()
{
    return FType{EType::Enum, &enumBuilder<TEnum>};
}

// The file utility class's start-up records: its two enumerations, then its class records.
void deferFileUtilityRecords();
} // namespace TarnwickReflection

template <typename TClass>
UClass* constructTarnwickClass()
{
    return TarnwickReflection::classBuilder<TClass>();
}
