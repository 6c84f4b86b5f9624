#include "FTPReplyParsing.h"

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
