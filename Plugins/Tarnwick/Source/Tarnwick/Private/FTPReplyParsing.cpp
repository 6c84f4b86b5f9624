/*
 * Turns the text and raw bytes of FTP replies into values: where a reply ends, its code, the
 * current directory, a passive port or a file size. FReplyFramer walks bytes that grow at their
 * end, line by line, and keeps its position between calls. The other functions hold no state and
 * read one reply or name per call.
 */
#include "FTPReplyParsing.h"

#include <algorithm>

void applyGoToDirectoryRule(const FString& Reply, FString& OutCurrentDir, FString& OutMessage)
{
    OutCurrentDir.Empty();
    OutMessage = Reply;
    int32 FirstQuote;
    if (!Reply.FindChar(u'"', FirstQuote))
        return;
    // With 257 "/pub" the quotes sit at 4 and 9, so Mid(5, 4) gives /pub. A missing second quote
    // yields -1 and an empty pair yields FirstQuote + 1; both fail the test below, and the whole
    // reply stays the message.
    const int32 SecondQuote = Reply.Find(TEXT("\""), ESearchCase::CaseSensitive, ESearchDir::FromStart, FirstQuote + 1);
    if (SecondQuote > FirstQuote + 1)
    {
        OutCurrentDir = Reply.Mid(FirstQuote + 1, SecondQuote - FirstQuote - 1);
        OutMessage = OutCurrentDir;
    }
}

bool opensMultiLineReply(const uint8* Bytes, int32 Count)
{
    return Count >= 4 && FChar::IsDigit(Bytes[0]) && FChar::IsDigit(Bytes[1]) && FChar::IsDigit(Bytes[2]) &&
           Bytes[3] == '-';
}

int32 completeReplyLength(const uint8* Bytes, int32 Count) { return FReplyFramer().completeLength(Bytes, Count); }

int32 FReplyFramer::completeLength(const uint8* Bytes, int32 Count)
{
    // Once Complete is set the loop no longer runs, so later calls repeat the same length until
    // reset().
    for (; Complete == 0 && Scanned < Count; ++Scanned)
    {
        // A line ends with CR LF; a bare LF ends nothing.
        if (Bytes[Scanned] != '\n' || Scanned == LineStart || Bytes[Scanned - 1] != '\r')
            continue;
        const int32 LineEnd = Scanned + 1;
        Complete = replyEnd(Bytes, LineEnd);
        LineStart = LineEnd;
    }
    return Complete;
}

int32 FReplyFramer::replyEnd(const uint8* Bytes, int32 LineEnd) const
{
    if (LineStart == 0)
        return opensMultiLineReply(Bytes, LineEnd) ? 0 : LineEnd;
    const uint8* const Line = Bytes + LineStart;
    if (LineEnd - LineStart < 4 || Line[3] != ' ')
        return 0;
    // After a first line "211-Features", the line "211 End" closes the reply, while "211-more" was
    // already turned away above for lacking the blank.
    if (std::equal(Bytes, Bytes + 3, Line))
        return LineEnd;
    const bool OtherCode = FChar::IsDigit(Line[0]) && FChar::IsDigit(Line[1]) && FChar::IsDigit(Line[2]);
    // Answers LineStart, not LineEnd, because this line already belongs to the next reply.
    // OtherCodeEndsFrom is INT32_MAX until awaitRestAfter lowers it, which keeps this case off for
    // ordinary replies.
    return OtherCode && LineStart >= OtherCodeEndsFrom ? LineStart : 0;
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
    // For p1 = 19 and p2 = 137 the port is 19 * 256 + 137 = 5001. Otherwise OutPort keeps the
    // caller's value although the result is still true.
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
    // "550 Denied" gives 550; "230-Hello there" has the head "230-Hello", which is not numeric,
    // and gives 0.
    return charsIsNumeric(*Head) ? _wtoi(*Head) : 0;
}

bool namesEntryInsideDirectory(const FString& Name)
{
    const TCHAR First = Name.IsEmpty() ? u'\0' : FChar::ToUpper(Name[0]);
    // "c:notes" is refused as a drive path, while "1:notes" passes.
    const bool DriveLetter = Name.Len() >= 2 && Name[1] == u':' && First >= u'A' && First <= u'Z';
    return !Name.IsEmpty() && Name != TEXT(".") && Name != TEXT("..") && !DriveLetter && !Name.Contains(TEXT("/")) &&
           !Name.Contains(TEXT("\\"));
}
