#include "FTPReplyParsing.h"

#include <algorithm>

void applyGoToDirectoryRule(const FString& Reply, FString& OutCurrentDir, FString& OutMessage)
{
    OutCurrentDir.Empty();
    OutMessage = Reply;
    int32 FirstQuote;
    if (!Reply.FindChar(u'"', FirstQuote))
        return;
    const int32 SecondQuote = Reply.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, FirstQuote + 1);
    if (SecondQuote > FirstQuote + 1)
    {
        OutCurrentDir = Reply.Mid(FirstQuote + 1, SecondQuote - FirstQuote - 1);
        OutMessage = OutCurrentDir;
    }
}

namespace
{
// The offset just after the CR LF that ends the line starting at Start, or 0 when the line is not complete.
int32 lineEnd(const uint8* Bytes, int32 Count, int32 Start)
{
    for (int32 Index = Start; Index + 1 < Count; ++Index)
    {
        if (Bytes[Index] == '\r' && Bytes[Index + 1] == '\n')
            return Index + 2;
    }
    return 0;
}

bool beginsWithCode(const uint8* Line, int32 Length)
{
    return Length >= 4 && FChar::IsDigit(Line[0]) && FChar::IsDigit(Line[1]) && FChar::IsDigit(Line[2]);
}
} // namespace

int32 completeReplyLength(const uint8* Bytes, int32 Count)
{
    const int32 FirstEnd = lineEnd(Bytes, Count, 0);
    if (FirstEnd == 0)
        return 0;
    if (!beginsWithCode(Bytes, FirstEnd) || Bytes[3] != '-')
        return FirstEnd;
    for (int32 Start = FirstEnd; Start < Count;)
    {
        const int32 End = lineEnd(Bytes, Count, Start);
        if (End == 0)
            return 0;
        if (End - Start >= 4 && std::equal(Bytes, Bytes + 3, Bytes + Start) && Bytes[Start + 3] == ' ')
            return End;
        Start = End;
    }
    return 0;
}
