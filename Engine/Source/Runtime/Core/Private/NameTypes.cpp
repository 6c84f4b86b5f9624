#include "UObject/NameTypes.h"

#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace
{
struct FNameTable
{
    std::mutex Lock;
    std::vector<FString> Texts{FString(TEXT("None"))};
    std::unordered_map<FString, int32> ByLowerText{{FString(TEXT("none")), 0}};
};

// Names are used by threads that may outlive static destruction.
FNameTable& table()
{
    static FNameTable& Table = *new FNameTable;
    return Table;
}

int32 entryOf(const FString& Text)
{
    FNameTable& T = table();
    const FString Key = Text.ToLower();
    std::lock_guard<std::mutex> Guard(T.Lock);
    const auto Found = T.ByLowerText.find(Key);
    if (Found != T.ByLowerText.end())
        return Found->second;
    const int32 Index = static_cast<int32>(T.Texts.size());
    T.Texts.push_back(Text);
    T.ByLowerText.emplace(Key, Index);
    return Index;
}

// The length of the text before a number suffix "_<digits>", or INDEX_NONE when Text has none. The number
// must come back as the same digits, so one with a leading zero, or too large for the name, stays text.
int32 numberSuffixStart(const FString& Text, int32& OutSuffix)
{
    const int32 Length = Text.Len();
    int32 Digits = 0;
    while (Digits < Length && FChar::IsDigit(Text[Length - 1 - Digits]))
        ++Digits;
    const int32 Underscore = Length - 1 - Digits;
    if (Digits == 0 || Underscore < 1 || Text[Underscore] != u'_')
        return INDEX_NONE;
    if (Digits > 1 && Text[Underscore + 1] == u'0')
        return INDEX_NONE;
    int64 Value = 0;
    for (int32 Position = Underscore + 1; Position < Length; ++Position)
    {
        Value = Value * 10 + (Text[Position] - u'0');
        if (Value >= std::numeric_limits<int32>::max())
            return INDEX_NONE;
    }
    OutSuffix = static_cast<int32>(Value);
    return Underscore;
}
} // namespace

FName::FName(const TCHAR* Text)
{
    const FString Whole(Text);
    int32 Suffix = 0;
    const int32 BaseLength = numberSuffixStart(Whole, Suffix);
    if (BaseLength == INDEX_NONE)
    {
        Index = entryOf(Whole);
        return;
    }
    Index = entryOf(Whole.Left(BaseLength));
    Number = Suffix + 1;
}

FName::FName(FName Base, int32 NumberSuffix) : Index(Base.Index), Number(NumberSuffix + 1) {}

FString FName::ToString() const
{
    FNameTable& T = table();
    FString Text;
    {
        std::lock_guard<std::mutex> Guard(T.Lock);
        Text = T.Texts[static_cast<size_t>(Index)];
    }
    return Number == 0 ? Text : Text + TEXT("_") + FString::FromInt(Number - 1);
}

FName nameFromText(const TCHAR* Text) { return FName(Text); }

int32 nameTableSize()
{
    FNameTable& T = table();
    std::lock_guard<std::mutex> Guard(T.Lock);
    return static_cast<int32>(T.Texts.size());
}
