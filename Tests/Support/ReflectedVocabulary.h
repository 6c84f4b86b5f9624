/*
 * Turns reflected classes, functions, properties and enumerations into plain strings that tests
 * can compare with written lists. tarnwickClass() and function() find the objects by name;
 * describe() renders one property, calling flagWords() for its flags and itself for nested
 * properties. The functions that answer Strings keep the order in which the reflection data hands
 * out its members, so a changed order shows as a difference.
 */
#pragma once

// The reflected vocabulary as text, so that tests compare it with the lists of names, types and flags.

#include "UObject/ReflectionRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace ReflectedVocabulary
{
using Strings = std::vector<std::string>;

inline std::string utf8(const FString& Text) { return Text.ToUtf8(); }

inline UClass* tarnwickClass(const char* ObjectName)
{
    UClass* Class = findClass(*FString(ObjectName));
    // A class of the same name from another package counts as not found, and function() passes
    // that null on.
    return Class && Class->GetOuter() == findPackage(TEXT("/Script/Tarnwick")) ? Class : nullptr;
}

inline UFunction* function(const char* ClassName, const char* Name)
{
    UClass* Class = tarnwickClass(ClassName);
    return Class ? Class->FindFunctionByName(FName(FString(Name))) : nullptr;
}

inline std::string flagWords(EPropertyFlags Flags)
{
    // Table order fixes word order: CPF_OutParm with CPF_Parm gives "Parm|Out" however the flags
    // were combined. Flags not listed here leave no trace in the text, and "-" means that none of
    // the listed ones is set.
    const std::pair<EPropertyFlags, const char*> Words[] = {
        {CPF_ConstParm, "Const"}, {CPF_Parm, "Parm"}, {CPF_OutParm, "Out"}, {CPF_ReferenceParm, "Ref"},
        {CPF_ReturnParm, "Return"}};
    std::string Text;
    for (const auto& [Flag, Word] : Words)
    {
        if (Flags & Flag)
            Text += (Text.empty() ? "" : "|") + std::string(Word);
    }
    return Text.empty() ? "-" : Text;
}

// "name Kind<what it refers to>[underlying or element] flags"
inline std::string describe(const FProperty& Property)
{
    // The kind's numeric value is the index, so the names must keep the order of that enumeration.
    static const char* const Kinds[] = {"Str", "Int", "Int64", "Float", "Bool", "Byte", "Enum", "Array", "Object",
                                        "Struct", "Event"};
    std::string Text = utf8(Property.GetName()) + " " + Kinds[static_cast<int>(Property.GetKind())];
    if (const FEnumProperty* Enum = CastField<FEnumProperty>(&Property))
        Text += "<" + utf8(Enum->GetEnum()->GetName()) + ">[" + describe(*Enum->GetUnderlyingProperty()) + "]";
    // The element is described in full, name and flags included: an array Items with Parm and an
    // unflagged Int element Item gives "Items Array[Item Int -] Parm".
    if (const FArrayProperty* Array = CastField<FArrayProperty>(&Property))
        Text += "[" + describe(*Array->GetInner()) + "]";
    if (const FObjectProperty* Object = CastField<FObjectProperty>(&Property))
        Text += "<" + utf8(Object->GetPropertyClass()->GetName()) + ">";
    if (const FStructProperty* Struct = CastField<FStructProperty>(&Property))
        Text += "<" + utf8(Struct->GetStruct()->GetName()) + ">";
    return Text + " " + flagWords(Property.GetPropertyFlags());
}

inline Strings parameters(const UFunction* Function)
{
    Strings Out;
    for (const auto& Parameter : Function->GetProperties())
        Out.push_back(describe(*Parameter));
    return Out;
}

inline Strings functionNames(const UClass* Class)
{
    Strings Names;
    for (const UFunction* Function : Class->GetFunctions())
        Names.push_back(utf8(Function->GetName()));
    return Names;
}

inline Strings enumeratorNames(const UEnum* Enum)
{
    Strings Names;
    for (int32 I = 0; I < Enum->NumEnums(); ++I)
        Names.push_back(utf8(Enum->GetNameByIndex(I).ToString()));
    return Names;
}
// The shape every enumeration of the package has: values counting from 0, a scoped enumeration under its own
// name, no bit flags, the package as its outer.
inline void expectPackageEnumeration(const UEnum* Enum)
{
    SCOPED_TRACE(utf8(Enum->GetName()));
    for (int32 I = 0; I < Enum->NumEnums(); ++I)
        EXPECT_EQ(Enum->GetValueByIndex(I), I);
    EXPECT_EQ(Enum->CppType(), Enum->GetName());
    EXPECT_EQ(Enum->GetCppForm(), UEnum::ECppForm::EnumClass);
    EXPECT_FALSE(Enum->HasAnyEnumFlags(UEnum::EEnumFlags_Flags));
    EXPECT_EQ(Enum->GetOuter(), findPackage(TEXT("/Script/Tarnwick")));
    EXPECT_EQ(Enum->GetFlags(), RF_Public | RF_Transient | RF_MarkAsNative);
    // The name must lead back to this very object, not to another of the same name.
    EXPECT_EQ(findEnum(*Enum->GetName()), Enum);
}
} // namespace ReflectedVocabulary
