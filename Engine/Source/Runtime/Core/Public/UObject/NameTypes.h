#pragma once

#include "Containers/UnrealString.h"

// An interned name: equal texts (letter case ignored) share one entry of the process-wide name table.
class FName
{
public:
    FName() = default;
    explicit FName(const TCHAR* Text);
    explicit FName(const FString& Text) : FName(*Text) {}

    FString ToString() const;
    bool IsNone() const { return Index == 0; }
    int32 GetIndex() const { return Index; }

    friend bool operator==(FName A, FName B) { return A.Index == B.Index; }
    friend bool operator!=(FName A, FName B) { return A.Index != B.Index; }
    friend bool operator<(FName A, FName B) { return A.Index < B.Index; }

private:
    int32 Index = 0;
};

// Makes the name of Text, adding it to the name table if it is new.
FName nameFromText(const TCHAR* Text);

template <>
struct std::hash<FName>
{
    size_t operator()(FName Name) const noexcept { return std::hash<int32>()(Name.GetIndex()); }
};
