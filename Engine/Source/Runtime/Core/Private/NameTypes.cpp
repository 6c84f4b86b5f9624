#include "UObject/NameTypes.h"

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
} // namespace

FName::FName(const TCHAR* Text)
{
    FNameTable& T = table();
    const FString Key = FString(Text).ToLower();
    std::lock_guard<std::mutex> Guard(T.Lock);
    const auto Found = T.ByLowerText.find(Key);
    if (Found != T.ByLowerText.end())
    {
        Index = Found->second;
        return;
    }
    Index = static_cast<int32>(T.Texts.size());
    T.Texts.push_back(FString(Text));
    T.ByLowerText.emplace(Key, Index);
}

FString FName::ToString() const
{
    FNameTable& T = table();
    std::lock_guard<std::mutex> Guard(T.Lock);
    return T.Texts[static_cast<size_t>(Index)];
}

FName nameFromText(const TCHAR* Text) { return FName(Text); }
