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

namespace
{
// A number of a passive reply: non-empty, an optional sign, digits and at most one ".".
bool isPassiveNumber(const FString& Text) { return !Text.IsEmpty() && charsIsNumeric(*Text); }
} // namespace

bool parsePassiveNumbers(const FString& Reply, FString& OutHost, int32& OutPort)
{
    FString AfterOpen;
    FString Inside;
    if (!Reply.Split(TEXT("("), nullptr, &AfterOpen) || !AfterOpen.Split(TEXT(")"), &Inside, nullptr))
        return false;
    TArray<FString> Pieces;
    if (Inside.ParseIntoArray(Pieces, TEXT(","), true) != 6)
        return false;
    OutHost = Pieces[0] + TEXT(".") + Pieces[1] + TEXT(".") + Pieces[2] + TEXT(".") + Pieces[3];
    if (isPassiveNumber(Pieces[4]) && isPassiveNumber(Pieces[5]))
        OutPort = _wtoi(*Pieces[4]) * 256 + _wtoi(*Pieces[5]);
    return true;
}

void parseExtendedPassivePort(const FString& Reply, int32& OutPort)
{
    FString AfterMarker;
    FString PortText;
    if (!Reply.Contains(TEXT("|)")) || !Reply.Split(TEXT("(|||"), nullptr, &AfterMarker))
        return;
    if (!AfterMarker.TrimStart().Split(TEXT("|)"), &PortText, nullptr))
        return;
    if (isPassiveNumber(PortText))
        OutPort = _wtoi(*PortText);
}

ESizeReply parseSizeReply(const FString& Reply, FString& OutText, int64& OutSize)
{
    if (!stringStartsWith(Reply, TEXT("213")))
        return ESizeReply::NotSize;
    OutText = Reply;
    stringRemoveFromStart(OutText, TEXT("213"));
    OutText = stringTrimStartAndEnd(OutText);
    if (!charsIsNumeric(*OutText))
        return ESizeReply::NotNumeric;
    OutSize = _wtoi64(*OutText);
    return ESizeReply::Size;
}

int32 replyCode(const FString& Reply)
{
    FString Head;
    if (!Reply.Split(TEXT(" "), &Head, nullptr, ESearchCase::CaseSensitive))
        return 0;
    return charsIsNumeric(*Head) ? _wtoi(*Head) : 0;
}

bool namesEntryInsideDirectory(const FString& Name)
{
    const TCHAR First = Name.IsEmpty() ? u'\0' : FChar::ToUpper(Name[0]);
    const bool DriveLetter = Name.Len() >= 2 && Name[1] == u':' && First >= u'A' && First <= u'Z';
    return !Name.IsEmpty() && Name != TEXT(".") && Name != TEXT("..") && !DriveLetter && !Name.Contains(TEXT("/")) &&
           !Name.Contains(TEXT("\\"));
}
