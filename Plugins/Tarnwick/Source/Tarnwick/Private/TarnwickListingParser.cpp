// One line of a LIST reply split into its fields. Pure: it keeps no state and touches only its arguments, so the
// worker, scripts and tests call it from any thread.
#include "TarnwickBPLibrary.h"

namespace
{
// Where one blank-separated piece of a line starts, and where it ends (one past its last character).
struct FPiece
{
    int32 start;
    int32 end;
};

// Servers pad columns with runs of blanks; only U+0020 separates, so a tab stays inside its piece.
TArray<FPiece> piecesOf(const FString& Line)
{
    TArray<FPiece> Pieces;
    for (int32 Index = 0; Index < Line.Len();)
    {
        if (Line[Index] == u' ')
        {
            ++Index;
            continue;
        }
        const int32 Start = Index;
        while (Index < Line.Len() && Line[Index] != u' ')
            ++Index;
        Pieces.Add({Start, Index});
    }
    return Pieces;
}

FString pieceText(const FString& Line, const FPiece& Piece) { return Line.Mid(Piece.start, Piece.end - Piece.start); }

// The name is the rest of the line as the server wrote it: its blanks are part of it, at the start and the end
// too. Every "\r" goes: a CRLF listing leaves one behind.
FString nameFrom(const FString& Line, int32 Start) { return stringReplace(Line.Mid(Start), TEXT("\r"), TEXT("")); }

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
    const TArray<FPiece> Pieces = piecesOf(directoryLine);
    const auto Piece = [&](int32 Index) { return pieceText(directoryLine, Pieces[Index]); };
    if (type == EFTP_ClientParseDirectoryType::E_LINUX && Pieces.Num() >= 9)
    {
        // perms links owner group size month day time-or-year name: ls pads the columns before the name but
        // puts exactly one blank between the time or year and the name.
        isDirectory = directoryLine[Pieces[0].start] == u'd' || directoryLine[Pieces[0].start] == u'D';
        permissions = Piece(0);
        hardlinks = Piece(1);
        owner = Piece(2);
        group = Piece(3);
        size = leadingInteger(Piece(4));
        date1 = Piece(5);
        date2 = Piece(6);
        date3 = Piece(7);
        name = nameFrom(directoryLine, Pieces[7].end + 1);
    }
    else if (type == EFTP_ClientParseDirectoryType::E_WINDOWS && Pieces.Num() >= 4)
    {
        // date time <DIR>-or-size name: the padding after the third column is not part of the name.
        const FString Third = Piece(2);
        isDirectory = Third.Contains(TEXT("<DIR>"), ESearchCase::IgnoreCase);
        permissions.Empty();
        hardlinks.Empty();
        owner.Empty();
        group.Empty();
        size = charsIsNumeric(*Third) ? leadingInteger(Third) : 0;
        date1 = Piece(0);
        date2 = Piece(1);
        date3.Empty();
        name = nameFrom(directoryLine, Pieces[3].start);
    }
}
