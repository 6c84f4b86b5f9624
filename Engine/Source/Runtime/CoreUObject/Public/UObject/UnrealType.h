/*
 * Describes values by run-time records, so that code holding only a record can find, make, copy
 * and release a value in raw memory. FProperty keeps what is common to every kind, and the derived
 * classes supply the operations, either from one C++ type through TPropertyValue or by handing the
 * work on, as an enumeration does to its underlying property. ContainerPtrToValuePtr turns a
 * container's address into the value's address, and the value operations expect that second
 * address, not the container's. A value must be initialised before it is copied into and destroyed
 * before its memory goes. propertyHoldsType leads back from a record to a C++ type.
 */
#pragma once

#include "UObject/Object.h"
#include "UObject/ScriptDelegates.h"

#include <memory>
#include <new>
#include <type_traits>

class UEnum;
class UFunction;
class UScriptStruct;
class UStruct;

// One bit per flag, so a record can carry several at once. The enum is unscoped, which lets a
// masked value be compared with 0 directly, but the built-in | of two flags gives a plain integer
// that does not convert back to the enum by itself.
enum EPropertyFlags : uint64
{
    CPF_None = 0,
    CPF_Parm = 1ull << 0,
    CPF_OutParm = 1ull << 1,
    CPF_ConstParm = 1ull << 2,
    CPF_ReturnParm = 1ull << 3,
    CPF_ReferenceParm = 1ull << 4,
    CPF_BlueprintCallable = 1ull << 5,
    CPF_BlueprintAssignable = 1ull << 6,
    CPF_InstancedReference = 1ull << 7,
    CPF_NativeAccessSpecifierPublic = 1ull << 8,
};
ENUM_CLASS_FLAG_OR(EPropertyFlags)

// What a property record describes; each kind is one property class below.
enum class EPropertyKind : uint8
{
    Str,
    Int,
    Int64,
    Float,
    Bool,
    Byte,
    Enum,
    Array,
    Object,
    Struct,
    MulticastInlineDelegate,
};

// Make, copy and release a TArray of one element type without knowing the type.
class FArrayOps
{
public:
    virtual ~FArrayOps() = default;
    virtual int32 ArraySize() const = 0;
    virtual int32 ArrayAlignment() const = 0;
    // Array must point to raw memory of ArraySize() bytes aligned to ArrayAlignment(). Destruct
    // ends the array's life and releases its elements, but leaves that memory itself to the
    // caller.
    virtual void Construct(void* Array) const = 0;
    virtual void Destruct(void* Array) const = 0;
    // Assigns, so both sides must already be constructed arrays; copying into raw memory would
    // make the assignment work on garbage.
    virtual void Copy(void* Dest, const void* Src) const = 0;
    virtual int32 Num(const void* Array) const = 0;
    virtual void SetNum(void* Array, int32 Count) const = 0;
    // Index must be below Num. The address points into the array's storage, so a later SetNum that
    // reallocates leaves it dangling.
    virtual void* Element(void* Array, int32 Index) const = 0;
};

// Casts the untyped pointer back to TArray<T>, so the caller must pair each array with the
// operations of its own element type. It holds no data, which is why one shared instance per type
// is enough.
template <typename T>
class TArrayOps final : public FArrayOps
{
public:
    int32 ArraySize() const override { return sizeof(TArray<T>); }
    int32 ArrayAlignment() const override { return alignof(TArray<T>); }
    void Construct(void* Array) const override { new (Array) TArray<T>(); }
    void Destruct(void* Array) const override { static_cast<TArray<T>*>(Array)->~TArray<T>(); }
    void Copy(void* Dest, const void* Src) const override
    {
        *static_cast<TArray<T>*>(Dest) = *static_cast<const TArray<T>*>(Src);
    }
    int32 Num(const void* Array) const override { return static_cast<const TArray<T>*>(Array)->Num(); }
    void SetNum(void* Array, int32 Count) const override { static_cast<TArray<T>*>(Array)->SetNum(Count); }
    void* Element(void* Array, int32 Index) const override { return &(*static_cast<TArray<T>*>(Array))[Index]; }
};

// A reflected value: a parameter of a function, a member of a class or structure, or the element of another
// property. It knows where its value lives in its container and how that memory is made, copied and released.
class FProperty
{
public:
    FProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
              int32 InElementSize, int32 InAlignment);
    virtual ~FProperty() = default;
    // Records are referred to by pointer and some own a nested record, so they are not copied; a
    // copy through this base would also lose the derived part.
    FProperty(const FProperty&) = delete;
    FProperty& operator=(const FProperty&) = delete;

    FName GetFName() const { return Name; }
    FString GetName() const { return Name.ToString(); }
    EObjectFlags GetObjectFlags() const { return ObjectFlags; }
    EPropertyFlags GetPropertyFlags() const { return PropertyFlags; }
    // With flags Parm and OutParm (1 + 2 = 3), asking for OutParm or ReturnParm (2 + 8 = 10)
    // leaves 2: true here, but false in HasAllPropertyFlags, since 2 is not 10. For CPF_None this
    // one answers false and the other true.
    bool HasAnyPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) != 0; }
    bool HasAllPropertyFlags(EPropertyFlags Flags) const { return (PropertyFlags & Flags) == Flags; }
    int32 GetArrayDim() const { return ArrayDim; }
    int32 GetElementSize() const { return ElementSize; }
    // The whole value, with a fixed C array counted in full: an int32 with ArrayDim 3 takes 4 * 3
    // = 12 bytes.
    int32 GetSize() const { return ElementSize * ArrayDim; }
    int32 GetMinAlignment() const { return Alignment; }
    int32 GetOffset() const { return Offset; }
    void SetOffset(int32 InOffset) { Offset = InOffset; }
    FName GetRepNotifyFunc() const { return RepNotifyFunc; }
    void SetRepNotifyFunc(FName InFunc) { RepNotifyFunc = InFunc; }

    // Offset counts bytes, hence the cast to uint8*. Container must be the start of the object,
    // structure or parameter block for which the offset was laid out.
    void* ContainerPtrToValuePtr(void* Container) const { return static_cast<uint8*>(Container) + Offset; }
    const void* ContainerPtrToValuePtr(const void* Container) const
    {
        return static_cast<const uint8*>(Container) + Offset;
    }

    virtual EPropertyKind GetKind() const = 0;
    // The C++ type of the value, for messages ("FString", "TArray<FString>", "EColor").
    virtual FString GetCPPType() const = 0;
    // Dest is raw memory of GetSize() bytes, aligned to GetMinAlignment(). Every initialised value
    // needs one matching DestroyValue, or what it holds, such as a string's buffer, leaks.
    virtual void InitializeValue(void* Dest) const = 0;
    virtual void DestroyValue(void* Dest) const = 0;
    virtual void CopyCompleteValue(void* Dest, const void* Src) const = 0;
    // The operations on a TArray of this property's values, when it can be an array's element.
    virtual const FArrayOps* GetArrayOps() const { return nullptr; }

private:
    FName Name;
    EObjectFlags ObjectFlags;
    EPropertyFlags PropertyFlags;
    int32 ArrayDim;
    int32 ElementSize;
    int32 Alignment;
    // Stays 0 until the layout of the container calls SetOffset; before that the record points at
    // the container's first byte.
    int32 Offset = 0;
    FName RepNotifyFunc;
};

// A property whose value is one C++ type T.
template <typename T, EPropertyKind Kind>
class TPropertyValue : public FProperty
{
public:
    using ValueType = T;
    static constexpr EPropertyKind StaticKind = Kind;

    // The size and alignment given to the base are those of a single T; the base multiplies by the
    // array dimension where the full size is wanted.
    TPropertyValue(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim)
        : FProperty(InName, InObjectFlags, InPropertyFlags, InArrayDim, sizeof(T), alignof(T))
    {
    }

    EPropertyKind GetKind() const override { return Kind; }
    void InitializeValue(void* Dest) const override
    {
        // T() value-initialises, so numbers start at 0, a bool at false and an object pointer at
        // null instead of keeping whatever the memory held.
        for (int32 I = 0; I < GetArrayDim(); ++I)
            new (static_cast<T*>(Dest) + I) T();
    }
    void DestroyValue(void* Dest) const override
    {
        for (int32 I = 0; I < GetArrayDim(); ++I)
            (static_cast<T*>(Dest) + I)->~T();
    }
    void CopyCompleteValue(void* Dest, const void* Src) const override
    {
        // Element-wise assignment and not a memory copy, because types such as FString own
        // storage. Dest must therefore hold live values already, and their old contents are
        // released by the assignment.
        for (int32 I = 0; I < GetArrayDim(); ++I)
            static_cast<T*>(Dest)[I] = static_cast<const T*>(Src)[I];
    }
    const FArrayOps* GetArrayOps() const override
    {
        // A TArray<bool> packs its bits and has no element places to hand out.
        if constexpr (std::is_same_v<T, bool>)
            return nullptr;
        else
        {
            // Created on the first call and kept until the program ends, so callers may hold on to
            // the pointer without owning it.
            static const TArrayOps<T> Ops;
            return &Ops;
        }
    }

    // Place is the value's own address, as ContainerPtrToValuePtr gives it. The cast is unchecked:
    // the record's kind must be known first, for example through CastField.
    static T& GetPropertyValue(void* Place) { return *static_cast<T*>(Place); }
    static const T& GetPropertyValue(const void* Place) { return *static_cast<const T*>(Place); }
};

// The inherited constructor takes name, object flags, property flags and array dimension. It suits
// only kinds that need no further data; the ones that carry a class, signature or setter are
// written out below.
#define DECLARE_SIMPLE_PROPERTY(TClass, TValue, Kind, CppName)                                                    \
    class TClass : public TPropertyValue<TValue, EPropertyKind::Kind>                                              \
    {                                                                                                              \
    public:                                                                                                        \
        using TPropertyValue::TPropertyValue;                                                                      \
        FString GetCPPType() const override { return TEXT(CppName); }                                              \
    };

DECLARE_SIMPLE_PROPERTY(FStrProperty, FString, Str, "FString")
DECLARE_SIMPLE_PROPERTY(FIntProperty, int32, Int, "int32")
DECLARE_SIMPLE_PROPERTY(FInt64Property, int64, Int64, "int64")
DECLARE_SIMPLE_PROPERTY(FFloatProperty, float, Float, "float")
DECLARE_SIMPLE_PROPERTY(FByteProperty, uint8, Byte, "uint8")
#undef DECLARE_SIMPLE_PROPERTY

// A native one-byte bool. Its record may supply the setter that stores true into the value's place.
class FBoolProperty : public TPropertyValue<bool, EPropertyKind::Bool>
{
public:
    FBoolProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
                  void (*InSetBit)(void* Place))
        : TPropertyValue(InName, InObjectFlags, InPropertyFlags, InArrayDim), SetBit(InSetBit)
    {
    }
    FString GetCPPType() const override { return TEXT("bool"); }
    // Only true goes through SetBit. False, and true when the record gave no setter, is written
    // straight into the byte, so Place must be a real bool and not one bit of a shared byte.
    void SetPropertyValue(void* Place, bool Value) const
    {
        if (Value && SetBit)
            SetBit(Place);
        else
            *static_cast<bool*>(Place) = Value;
    }

private:
    // May be null; SetPropertyValue then stores both values itself.
    void (*SetBit)(void* Place);
};

// A pointer to an object of PropertyClass (or of a class derived from it).
class FObjectProperty : public TPropertyValue<UObject*, EPropertyKind::Object>
{
public:
    // The inherited value operations work on a plain UObject* whatever InClass is; the class is
    // only recorded for those who ask for it.
    FObjectProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
                    UClass* InClass)
        : TPropertyValue(InName, InObjectFlags, InPropertyFlags, InArrayDim), PropertyClass(InClass)
    {
    }
    FString GetCPPType() const override;
    UClass* GetPropertyClass() const { return PropertyClass; }

private:
    UClass* PropertyClass;
};

// A dynamic multicast event held inline; scripts bind handlers to it. Its parameters are SignatureFunction's.
class FMulticastInlineDelegateProperty
    : public TPropertyValue<FMulticastScriptDelegate, EPropertyKind::MulticastInlineDelegate>
{
public:
    FMulticastInlineDelegateProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags,
                                     int32 InArrayDim, UFunction* InSignature)
        : TPropertyValue(InName, InObjectFlags, InPropertyFlags, InArrayDim), SignatureFunction(InSignature)
    {
    }
    FString GetCPPType() const override;
    UFunction* GetSignatureFunction() const { return SignatureFunction; }
    // Object must be an instance of the class that declares this property, since the offset is
    // added without looking at the object's class. The result points into the object and lives no
    // longer than it does.
    FMulticastScriptDelegate* GetMulticastDelegate(UObject* Object) const
    {
        return static_cast<FMulticastScriptDelegate*>(ContainerPtrToValuePtr(Object));
    }

private:
    UFunction* SignatureFunction;
};

// An enumeration value stored as its underlying property ("UnderlyingType", a byte here).
class FEnumProperty : public FProperty
{
public:
    // Takes ownership of InUnderlying, which must not be null: every value operation below calls
    // through it.
    FEnumProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
                  UEnum* InEnum, std::unique_ptr<FProperty> InUnderlying);
    EPropertyKind GetKind() const override { return EPropertyKind::Enum; }
    FString GetCPPType() const override;
    void InitializeValue(void* Dest) const override { UnderlyingProp->InitializeValue(Dest); }
    void DestroyValue(void* Dest) const override { UnderlyingProp->DestroyValue(Dest); }
    void CopyCompleteValue(void* Dest, const void* Src) const override { UnderlyingProp->CopyCompleteValue(Dest, Src); }
    // An array of enumeration values is thus handled as an array of the underlying type; with a
    // byte property below, as a TArray<uint8>.
    const FArrayOps* GetArrayOps() const override { return UnderlyingProp->GetArrayOps(); }

    UEnum* GetEnum() const { return Enum; }
    FProperty* GetUnderlyingProperty() const { return UnderlyingProp.get(); }

private:
    UEnum* Enum;
    std::unique_ptr<FProperty> UnderlyingProp;
};

// A TArray whose elements are described by Inner (an element property of the same name).
class FArrayProperty : public FProperty
{
public:
    // Takes ownership of InInner, which lives as long as this record; GetInner lends it out.
    FArrayProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
                   std::unique_ptr<FProperty> InInner);
    EPropertyKind GetKind() const override { return EPropertyKind::Array; }
    FString GetCPPType() const override;
    void InitializeValue(void* Dest) const override;
    void DestroyValue(void* Dest) const override;
    void CopyCompleteValue(void* Dest, const void* Src) const override;

    FProperty* GetInner() const { return Inner.get(); }
    // Ops must not be null here. GetArrayOps answers null for a property that cannot be an
    // element, such as a bool.
    const FArrayOps& GetOps() const { return *Ops; }

private:
    std::unique_ptr<FProperty> Inner;
    // Not owned. The operations that TPropertyValue hands out are static objects, so there is
    // nothing to release.
    const FArrayOps* Ops;
};

// A structure value, made, copied and released through the structure's native operations.
class FStructProperty : public FProperty
{
public:
    FStructProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
                    UScriptStruct* InStruct);
    EPropertyKind GetKind() const override { return EPropertyKind::Struct; }
    FString GetCPPType() const override;
    void InitializeValue(void* Dest) const override;
    void DestroyValue(void* Dest) const override;
    void CopyCompleteValue(void* Dest, const void* Src) const override;

    UScriptStruct* GetStruct() const { return Struct; }

private:
    UScriptStruct* Struct;
};

// Null when Property is null or of another class, so a caller can test the result instead of
// comparing kinds first.
template <typename T>
T* CastField(FProperty* Property)
{
    return dynamic_cast<T*>(Property);
}
template <typename T>
const T* CastField(const FProperty* Property)
{
    return dynamic_cast<const T*>(Property);
}

// Tells propertyHoldsType whether T is an array and, through ElementType, of what. The match is
// exact: a reference to a TArray or a const one counts as no array, so callers strip those
// qualifiers first.
template <typename T>
struct TIsTArray : std::false_type
{
};
template <typename T>
struct TIsTArray<TArray<T>> : std::true_type
{
    using ElementType = T;
};

// True when Property's value can be read and written as a C++ T (what a native thunk or a native caller of a
// reflected function assumes about each parameter).
template <typename T>
bool propertyHoldsType(const FProperty* Property)
{
    // A failed name lookup or a step past the last parameter arrives here as null and so counts as
    // a mismatch, which FFunctionCall::Param and the thunks then report.
    if (!Property)
        return false;
    // The first fitting branch decides, so exact types stand before the general ones and the
    // structure case comes last. A one-byte enum accepts an Enum or Byte record of size 1, while
    // an enum based on int32 fails on 1 against 4. TArray<FString> needs kind Array and then asks
    // again for the inner record, which must be Str. Only kind and size are compared, not which
    // class, enum or structure is recorded, so the caller must name the right one.
    const EPropertyKind Kind = Property->GetKind();
    if constexpr (std::is_same_v<T, FString>)
        return Kind == EPropertyKind::Str;
    else if constexpr (std::is_same_v<T, bool>)
        return Kind == EPropertyKind::Bool;
    else if constexpr (std::is_same_v<T, int32>)
        return Kind == EPropertyKind::Int;
    else if constexpr (std::is_same_v<T, int64>)
        return Kind == EPropertyKind::Int64;
    else if constexpr (std::is_same_v<T, float>)
        return Kind == EPropertyKind::Float;
    else if constexpr (std::is_same_v<T, uint8>)
        return Kind == EPropertyKind::Byte || (Kind == EPropertyKind::Enum && Property->GetSize() == 1);
    else if constexpr (std::is_enum_v<T>)
        return (Kind == EPropertyKind::Enum || Kind == EPropertyKind::Byte) && Property->GetSize() == sizeof(T);
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<UObject, std::remove_pointer_t<T>>)
        return Kind == EPropertyKind::Object;
    else if constexpr (std::is_base_of_v<FMulticastScriptDelegate, T>)
        return Kind == EPropertyKind::MulticastInlineDelegate;
    else if constexpr (TIsTArray<T>::value)
        return Kind == EPropertyKind::Array &&
               propertyHoldsType<typename TIsTArray<T>::ElementType>(
                   static_cast<const FArrayProperty*>(Property)->GetInner());
    else
        return Kind == EPropertyKind::Struct && Property->GetSize() == static_cast<int32>(sizeof(T));
}
