/*
 * Implements the property kinds whose values or type names depend on another reflected type.
 * Arrays hand construction, destruction and copying to the FArrayOps of their element property,
 * structures to the ICppStructOps of their UScriptStruct, and a missing table ends the process
 * when the property is built. Values are raw memory: initialize them before copying into them or
 * destroying them.
 */
#include "UObject/Class.h"
#include "UObject/Stack.h"

FProperty::FProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags, int32 InArrayDim,
                     int32 InElementSize, int32 InAlignment)
    : Name(InName), ObjectFlags(InObjectFlags), PropertyFlags(InPropertyFlags), ArrayDim(InArrayDim),
      ElementSize(InElementSize), Alignment(InAlignment)
{
}

FString FObjectProperty::GetCPPType() const
{
    return (PropertyClass ? FString(TEXT("U")) + PropertyClass->GetName() : FString(TEXT("UObject"))) + TEXT("*");
}

FString FMulticastInlineDelegateProperty::GetCPPType() const
{
    return SignatureFunction ? SignatureFunction->GetName() : FString(TEXT("event"));
}

// The base is constructed before the members, so the size and alignment are read from InUnderlying
// while it still holds the property. It must not be null.
FEnumProperty::FEnumProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags,
                             int32 InArrayDim, UEnum* InEnum, std::unique_ptr<FProperty> InUnderlying)
    : FProperty(InName, InObjectFlags, InPropertyFlags, InArrayDim, InUnderlying->GetElementSize(),
                InUnderlying->GetMinAlignment()),
      Enum(InEnum), UnderlyingProp(std::move(InUnderlying))
{
}

FString FEnumProperty::GetCPPType() const { return Enum ? Enum->CppType() : UnderlyingProp->GetCPPType(); }

namespace
{
const FArrayOps& arrayOpsOf(const FProperty& Inner)
{
    const FArrayOps* Ops = Inner.GetArrayOps();
    if (!Ops)
        reflectionFatal(FString(TEXT("an array cannot hold elements of ")) + Inner.GetName());
    return *Ops;
}
} // namespace

// The base reads InInner before the move, and Ops then reads the member Inner. Inner must
// therefore stay declared before Ops in the class, since members are initialized in declaration
// order.
FArrayProperty::FArrayProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags,
                               int32 InArrayDim, std::unique_ptr<FProperty> InInner)
    : FProperty(InName, InObjectFlags, InPropertyFlags, InArrayDim, arrayOpsOf(*InInner).ArraySize(),
                arrayOpsOf(*InInner).ArrayAlignment()),
      Inner(std::move(InInner)), Ops(&arrayOpsOf(*Inner))
{
}

FString FArrayProperty::GetCPPType() const { return FString(TEXT("TArray<")) + Inner->GetCPPType() + TEXT(">"); }

void FArrayProperty::InitializeValue(void* Dest) const
{
    // The dimension counts whole arrays, not their elements. With a dimension of 3 and an element
    // size of 16, arrays are constructed at offsets 0, 16 and 32.
    for (int32 I = 0; I < GetArrayDim(); ++I)
        Ops->Construct(static_cast<uint8*>(Dest) + I * GetElementSize());
}

void FArrayProperty::DestroyValue(void* Dest) const
{
    for (int32 I = 0; I < GetArrayDim(); ++I)
        Ops->Destruct(static_cast<uint8*>(Dest) + I * GetElementSize());
}

void FArrayProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
    for (int32 I = 0; I < GetArrayDim(); ++I)
        Ops->Copy(static_cast<uint8*>(Dest) + I * GetElementSize(),
                  static_cast<const uint8*>(Src) + I * GetElementSize());
}

namespace
{
// Fetched on each use instead of being stored, because GetCppStructOps may take the operations
// from the structure or from the deferred table.
UScriptStruct::ICppStructOps& structOpsOf(const UScriptStruct* Struct)
{
    UScriptStruct::ICppStructOps* Ops = Struct ? Struct->GetCppStructOps() : nullptr;
    if (!Ops)
        reflectionFatal(TEXT("a structure property needs a structure with native operations"));
    return *Ops;
}
} // namespace

// A null structure already fails in structOpsOf, so the other methods can use Struct without
// testing it.
FStructProperty::FStructProperty(FName InName, EObjectFlags InObjectFlags, EPropertyFlags InPropertyFlags,
                                 int32 InArrayDim, UScriptStruct* InStruct)
    : FProperty(InName, InObjectFlags, InPropertyFlags, InArrayDim, structOpsOf(InStruct).GetSize(),
                structOpsOf(InStruct).GetAlignment()),
      Struct(InStruct)
{
}

FString FStructProperty::GetCPPType() const { return FString(TEXT("F")) + Struct->GetName(); }

void FStructProperty::InitializeValue(void* Dest) const
{
    for (int32 I = 0; I < GetArrayDim(); ++I)
        structOpsOf(Struct).Construct(static_cast<uint8*>(Dest) + I * GetElementSize());
}

void FStructProperty::DestroyValue(void* Dest) const
{
    for (int32 I = 0; I < GetArrayDim(); ++I)
        structOpsOf(Struct).Destruct(static_cast<uint8*>(Dest) + I * GetElementSize());
}

void FStructProperty::CopyCompleteValue(void* Dest, const void* Src) const
{
    // Copy takes the element count itself, while Construct and Destruct handle one element per
    // call.
    structOpsOf(Struct).Copy(Dest, Src, GetArrayDim());
}
