// One line of a LIST reply split into its fields. Pure: it keeps no state and touches only its arguments, so the
// worker, scripts and tests call it from any thread.
#include "TarnwickBPLibrary.h"

namespace
{
// Servers pad columns with runs of blanks; only U+0020 separates, so a tab stays inside its piece.
TArray<FString> splitAtBlanks(const FString& Line)
{
    TArray<FString> Pieces;
    stringParseToArray(Line, Pieces, TEXT(" "));
    return Pieces;
}

// The name is the rest of the line. A CRLF listing leaves its "\r" behind, sometimes as a piece of its own.
FString joinName(const TArray<FString>& Pieces, int32 FirstPiece)
{
    FString Name = Pieces[FirstPiece];
    for (int32 Index = FirstPiece + 1; Index < Pieces.Num(); ++Index)
        Name += TEXT(" ") + Pieces[Index];
    return stringReplace(Name, TEXT("\r"), TEXT(""));
}

// An optional sign and the digits right after it; 0 when no digit follows. Overlong digit runs saturate.
int64 leadingInteger(const FString& Piece)
{
    const int32 FirstDigit = (Piece[0] == u'+' || Piece[0] == u'-') ? 1 : 0;
    if (FirstDigit >= Piece.Len() || !FChar::IsDigit(Piece[FirstDigit]))
        return 0;
    return _wtoi64(*Piece);
}
} // namespace

void UTarnwickBPLibrary::breakDirectoryList(const EFTP_ClientParseDirectoryType type, const FString directoryLine,
                                            bool& isDirectory, FString& permissions, FString& hardlinks,
                                            FString& owner, FString& group, int64& size, FString& date1,
                                            FString& date2, FString& date3, FString& name)
{
    // A line that does not fit its format, such as the "total" header, leaves the caller's values alone.
    const TArray<FString> Pieces = splitAtBlanks(directoryLine);
    if (type == EFTP_ClientParseDirectoryType::E_LINUX && Pieces.Num() >= 9)
    {
        // perms links owner group size month day time-or-year name...
        isDirectory = Pieces[0][0] == u'd' || Pieces[0][0] == u'D';
        permissions = Pieces[0];
        hardlinks = Pieces[1];
        owner = Pieces[2];
        group = Pieces[3];
        size = leadingInteger(Pieces[4]);
        date1 = Pieces[5];
        date2 = Pieces[6];
        date3 = Pieces[7];
        name = joinName(Pieces, 8);
    }
    else if (type == EFTP_ClientParseDirectoryType::E_WINDOWS && Pieces.Num() >= 4)
    {
        // date time <DIR>-or-size name...
        isDirectory = Pieces[2].Contains(TEXT("<DIR>"), ESearchCase::IgnoreCase);
        permissions.Empty();
        hardlinks.Empty();
        owner.Empty();
        group.Empty();
        size = charsIsNumeric(*Pieces[2]) ? leadingInteger(Pieces[2]) : 0;
        date1 = Pieces[0];
        date2 = Pieces[1];
        date3.Empty();
        name = joinName(Pieces, 3);
    }
}
