#pragma once

#include "Containers/UnrealString.h"

// An interned name: equal texts (letter case ignored) share one entry of the process-wide name table. A text
// that ends in "_" and a number ("Node_12") is kept as the entry of the text before it and the number apart,
// so that numbered names, such as those of the objects of one class, add no entry of their own. A number with
// a leading zero ("Node_012") stays part of the text.
class FName
{
public:
    FName() = default;
    explicit FName(const TCHAR* Text);
    explicit FName(const FString& Text) : FName(*Text) {}
    // Base followed by "_" and NumberSuffix (not negative), whatever number Base carries itself.
    FName(FName Base, int32 NumberSuffix);

    FString ToString() const;
    bool IsNone() const { return Index == 0 && Number == 0; }
    // The table entry of the text without its number.
    int32 GetIndex() const { return Index; }
    // 0 for a name without a number, else its number plus one.
    int32 GetNumber() const { return Number; }

    friend bool operator==(FName A, FName B) { return A.Index == B.Index && A.Number == B.Number; }
    friend bool operator!=(FName A, FName B) { return !(A == B); }
    friend bool operator<(FName A, FName B) { return A.Index != B.Index ? A.Index < B.Index : A.Number < B.Number; }

private:
    int32 Index = 0;
    int32 Number = 0;
};

// Makes the name of Text, adding it to the name table if it is new.
FName nameFromText(const TCHAR* Text);

// How many texts the name table holds.
int32 nameTableSize();

template <>
struct std::hash<FName>
{
    size_t operator()(FName Name) const noexcept
    {
        return std::hash<int64>()(static_cast<int64>(Name.GetIndex()) << 32 | static_cast<uint32>(Name.GetNumber()));
    }
};
