#include "TarnwickBPLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>

namespace
{
struct FListingFields
{
    bool isDirectory = false;
    FString permissions, hardlinks, owner, group;
    int64 size = 0;
    FString date1, date2, date3, name;

    friend bool operator==(const FListingFields&, const FListingFields&) = default;
    friend std::ostream& operator<<(std::ostream& Out, const FListingFields& F)
    {
        return Out << "{" << F.isDirectory << " [" << F.permissions.ToUtf8() << "] [" << F.hardlinks.ToUtf8()
                   << "] [" << F.owner.ToUtf8() << "] [" << F.group.ToUtf8() << "] " << F.size << " ["
                   << F.date1.ToUtf8() << "] [" << F.date2.ToUtf8() << "] [" << F.date3.ToUtf8() << "] ["
                   << F.name.ToUtf8() << "]}";
    }
};

// What the caller holds before the call; every field differs from anything a line can give, so a field the
// parser did not write shows.
const FListingFields CallerValues{true,   TEXT("p?"), TEXT("h?"), TEXT("o?"), TEXT("g?"), -77,
                                  TEXT("1?"), TEXT("2?"), TEXT("3?"), TEXT("n?")};

FListingFields breakLine(EFTP_ClientParseDirectoryType Type, const FString& Line)
{
    FListingFields F = CallerValues;
    UTarnwickBPLibrary::breakDirectoryList(Type, Line, F.isDirectory, F.permissions, F.hardlinks, F.owner, F.group,
                                           F.size, F.date1, F.date2, F.date3, F.name);
    return F;
}

FListingFields unixFields(bool IsDirectory, const TCHAR* Permissions, const TCHAR* Links, const TCHAR* Owner,
                          const TCHAR* Group, int64 Size, const TCHAR* Month, const TCHAR* Day, const TCHAR* TimeOrYear,
                          const TCHAR* Name)
{
    return {IsDirectory, Permissions, Links, Owner, Group, Size, Month, Day, TimeOrYear, Name};
}

FListingFields windowsFields(bool IsDirectory, int64 Size, const TCHAR* Date, const TCHAR* Time, const TCHAR* Name)
{
    return {IsDirectory, FString(), FString(), FString(), FString(), Size, Date, Time, FString(), Name};
}

struct FLineCase
{
    const TCHAR* Line;
    FListingFields Expected;
};

void expectLines(EFTP_ClientParseDirectoryType Type, std::initializer_list<FLineCase> Cases)
{
    for (const FLineCase& Case : Cases)
        EXPECT_EQ(breakLine(Type, Case.Line), Case.Expected) << "line [" << FString(Case.Line).ToUtf8() << "]";
}
} // namespace

// Lines as the two servers sent them for one tree, each with the "\r" that a CRLF listing leaves on a line.
TEST(ListingParserTests, UnixLinesOfRealServers)
{
    expectLines(EFTP_ClientParseDirectoryType::E_LINUX,
                {
                    // vsftpd: numeric owner and group.
                    {TEXT("drwxr-xr-x    2 0        0            4096 Dec 19 03:06 Photos\r"),
                     unixFields(true, TEXT("drwxr-xr-x"), TEXT("2"), TEXT("0"), TEXT("0"), 4096, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("Photos"))},
                    {TEXT("drwxr-xr-x    2 0        0            4096 Dec 19 03:06 My Folder\r"),
                     unixFields(true, TEXT("drwxr-xr-x"), TEXT("2"), TEXT("0"), TEXT("0"), 4096, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("My Folder"))},
                    {TEXT("-rw-r--r--    1 0        0              12 Dec 19 03:06 a.txt\r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("0"), TEXT("0"), 12, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("a.txt"))},
                    {TEXT("lrwxrwxrwx    1 0        0               5 Dec 19 03:06 latest -> a.txt\r"),
                     unixFields(false, TEXT("lrwxrwxrwx"), TEXT("1"), TEXT("0"), TEXT("0"), 5, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("latest -> a.txt"))},
                    {TEXT("-rw-r--r--    1 1001     1001            4 Dec 19 08:00  lead.txt\r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("1001"), TEXT("1001"), 4, TEXT("Dec"),
                                TEXT("19"), TEXT("08:00"), TEXT(" lead.txt"))},
                    {TEXT("drwxr-xr-x    2 1001     1001         4096 Dec 19 08:00 My  Photos\r"),
                     unixFields(true, TEXT("drwxr-xr-x"), TEXT("2"), TEXT("1001"), TEXT("1001"), 4096, TEXT("Dec"),
                                TEXT("19"), TEXT("08:00"), TEXT("My  Photos"))},
                    {TEXT("-rw-r--r--    1 1001     1001            4 Dec 19 08:00 tail.txt \r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("1001"), TEXT("1001"), 4, TEXT("Dec"),
                                TEXT("19"), TEXT("08:00"), TEXT("tail.txt "))},
                    {TEXT("drwxr-xr-x    2 1001     1001         4096 Dec 19 08:00 -x\r"),
                     unixFields(true, TEXT("drwxr-xr-x"), TEXT("2"), TEXT("1001"), TEXT("1001"), 4096, TEXT("Dec"),
                                TEXT("19"), TEXT("08:00"), TEXT("-x"))},
                    {TEXT("-rw-r--r--    1 0        0               1 Dec 19 03:06 report 2022.pdf\r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("0"), TEXT("0"), 1, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("report 2022.pdf"))},
                    // Older than half a year: the year stands where the time was.
                    {TEXT("-rw-r--r--    1 0        0         1048576 Jan 01  2020 old.bin\r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("0"), TEXT("0"), 1048576, TEXT("Jan"),
                                TEXT("01"), TEXT("2020"), TEXT("old.bin"))},
                    // "LIST -a" also lists the directory itself and its parent.
                    {TEXT("drwx------    3 0        0            4096 Dec 19 03:06 ..\r"),
                     unixFields(true, TEXT("drwx------"), TEXT("3"), TEXT("0"), TEXT("0"), 4096, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT(".."))},
                    // pyftpdlib: owner and group by name.
                    {TEXT("drwxr-xr-x   2 owner    group        4096 Dec 19 03:06 Photos\r"),
                     unixFields(true, TEXT("drwxr-xr-x"), TEXT("2"), TEXT("owner"), TEXT("group"), 4096, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("Photos"))},
                    {TEXT("-rw-r--r--   1 owner    group          12 Jan 01 12:00 name\r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("owner"), TEXT("group"), 12, TEXT("Jan"),
                                TEXT("01"), TEXT("12:00"), TEXT("name"))},
                    // A link whose target the server lacks looks the same: the arrow stays in the name.
                    {TEXT("lrwxrwxrwx   1 owner    group           7 Dec 19 03:06 dangling -> nowhere\r"),
                     unixFields(false, TEXT("lrwxrwxrwx"), TEXT("1"), TEXT("owner"), TEXT("group"), 7, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("dangling -> nowhere"))},
                    // Blanks inside a name, at its start and at its end are the name's own.
                    {TEXT("-rw-r--r--   1 corvaneftp corvaneftp        4 Dec 19 08:00  lead.txt\r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("corvaneftp"), TEXT("corvaneftp"), 4,
                                TEXT("Dec"), TEXT("19"), TEXT("08:00"), TEXT(" lead.txt"))},
                    {TEXT("drwxr-xr-x   2 corvaneftp corvaneftp     4096 Dec 19 08:00 My  Photos\r"),
                     unixFields(true, TEXT("drwxr-xr-x"), TEXT("2"), TEXT("corvaneftp"), TEXT("corvaneftp"), 4096,
                                TEXT("Dec"), TEXT("19"), TEXT("08:00"), TEXT("My  Photos"))},
                    {TEXT("-rw-r--r--   1 corvaneftp corvaneftp        4 Dec 19 08:00 tail.txt \r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("corvaneftp"), TEXT("corvaneftp"), 4,
                                TEXT("Dec"), TEXT("19"), TEXT("08:00"), TEXT("tail.txt "))},
                    // A name that ends in a blank: the "\r" is a piece of its own, so one blank stays.
                    {TEXT("-rw-r--r--   1 owner    group           1 Dec 19 03:06 trail \r"),
                     unixFields(false, TEXT("-rw-r--r--"), TEXT("1"), TEXT("owner"), TEXT("group"), 1, TEXT("Dec"),
                                TEXT("19"), TEXT("03:06"), TEXT("trail "))},
                });
}

TEST(ListingParserTests, UnixLineShapes)
{
    const TCHAR* P = TEXT("-rw-r--r--");
    expectLines(EFTP_ClientParseDirectoryType::E_LINUX,
                {
                    // No "\r": the blanks at the end are the name's.
                    {TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24 a.txt   "),
                     unixFields(false, P, TEXT("1"), TEXT("ftp"), TEXT("ftp"), 12, TEXT("Dec"), TEXT("13"),
                                TEXT("10:24"), TEXT("a.txt   "))},
                    // Blanks before the line are dropped; after the time, one blank separates and the rest are
                    // the name's.
                    {TEXT("   -rw-r--r-- 1 ftp ftp 12 Dec 13 10:24     lead.txt"),
                     unixFields(false, P, TEXT("1"), TEXT("ftp"), TEXT("ftp"), 12, TEXT("Dec"), TEXT("13"),
                                TEXT("10:24"), TEXT("    lead.txt"))},
                    // A name of blanks alone.
                    {TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24   \r"),
                     unixFields(false, P, TEXT("1"), TEXT("ftp"), TEXT("ftp"), 12, TEXT("Dec"), TEXT("13"),
                                TEXT("10:24"), TEXT("  "))},
                    // A capital D is a directory as well.
                    {TEXT("Drwxr-xr-x 2 ftp ftp 4096 Dec 13 10:24 Photos"),
                     unixFields(true, TEXT("Drwxr-xr-x"), TEXT("2"), TEXT("ftp"), TEXT("ftp"), 4096, TEXT("Dec"),
                                TEXT("13"), TEXT("10:24"), TEXT("Photos"))},
                    // A tab does not separate: it stays inside its piece, the name included.
                    {TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24\tx a\tb.txt"),
                     unixFields(false, P, TEXT("1"), TEXT("ftp"), TEXT("ftp"), 12, TEXT("Dec"), TEXT("13"),
                                TEXT("10:24\tx"), TEXT("a\tb.txt"))},
                    // Every "\r" leaves the name, wherever it stands; other fields keep theirs.
                    {TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24 a\rb \r\r"),
                     unixFields(false, P, TEXT("1"), TEXT("ftp"), TEXT("ftp"), 12, TEXT("Dec"), TEXT("13"),
                                TEXT("10:24"), TEXT("ab "))},
                    // Nine pieces, the ninth only a "\r": everything is written, the name is empty.
                    {TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24 \r"),
                     unixFields(false, P, TEXT("1"), TEXT("ftp"), TEXT("ftp"), 12, TEXT("Dec"), TEXT("13"),
                                TEXT("10:24"), TEXT(""))},
                });
}

// The size is the number at the start of the fifth piece, with its sign, and 0 when there is none.
TEST(ListingParserTests, UnixSizeField)
{
    const struct
    {
        const TCHAR* Piece;
        int64 Size;
    } Cases[] = {
        {TEXT("12k"), 12},
        {TEXT("abc"), 0},
        {TEXT("-5"), -5},
        {TEXT("+7"), 7},
        {TEXT("-"), 0},
        {TEXT("\t12"), 0},
        {TEXT("1,048,576"), 1},
        {TEXT("9223372036854775807"), INT64_MAX},
        // Past the range: the largest size, not a wrapped-round one.
        {TEXT("123456789012345678901234"), INT64_MAX},
        {TEXT("-123456789012345678901234"), INT64_MIN},
    };
    for (const auto& Case : Cases)
    {
        const FString Line = FString(TEXT("-rw-r--r-- 1 ftp ftp ")) + Case.Piece + TEXT(" Dec 13 10:24 k");
        const FListingFields Result = breakLine(EFTP_ClientParseDirectoryType::E_LINUX, Line);
        EXPECT_EQ(Result.size, Case.Size) << Line.ToUtf8();
        EXPECT_EQ(Result.name, FString(TEXT("k"))) << Line.ToUtf8();
    }
}

TEST(ListingParserTests, WindowsLines)
{
    expectLines(EFTP_ClientParseDirectoryType::E_WINDOWS,
                {
                    {TEXT("12-07-22  03:15PM       <DIR>          My Folder\r"),
                     windowsFields(true, 0, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("My Folder"))},
                    {TEXT("12-07-22  03:15PM              1048576 report 2022.pdf\r"),
                     windowsFields(false, 1048576, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("report 2022.pdf"))},
                    {TEXT("12-07-22  03:15PM       <DIR>          My  Photos\r"),
                     windowsFields(true, 0, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("My  Photos"))},
                    {TEXT("12-07-2022  11:02AM     <dir>    lower"),
                     windowsFields(true, 0, TEXT("12-07-2022"), TEXT("11:02AM"), TEXT("lower"))},
                    // Digit-group separators make it no number.
                    {TEXT("12-07-22  03:15PM  1,048,576 grouped.bin"),
                     windowsFields(false, 0, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("grouped.bin"))},
                    {TEXT("12-07-22  03:15PM  1.5 dotted.bin"),
                     windowsFields(false, 1, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("dotted.bin"))},
                    {TEXT("12-07-22  03:15PM  -3 negative.bin"),
                     windowsFields(false, -3, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("negative.bin"))},
                    {TEXT("12-07-22  03:15PM  + sign.bin"),
                     windowsFields(false, 0, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("sign.bin"))},
                    // The blanks after the size column separate; those after the name's start are its own.
                    {TEXT("12-07-22  03:15PM  42  a\tb  c   "),
                     windowsFields(false, 42, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("a\tb  c   "))},
                    {TEXT("12-07-22  03:15PM  42 trail \r"),
                     windowsFields(false, 42, TEXT("12-07-22"), TEXT("03:15PM"), TEXT("trail "))},
                });
}

TEST(ListingParserTests, LineThatDoesNotFitWritesNothing)
{
    const struct
    {
        EFTP_ClientParseDirectoryType Type;
        const TCHAR* Line;
    } Cases[] = {
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("total 24\r")},
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("total 24")},
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("")},
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("      ")},
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("\r")},
        // Eight pieces: a tab joins two fields into one.
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("-rw-r--r--\t1 ftp ftp 12 Dec 13 10:24 a.txt")},
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24")},
        // A Windows line has too few pieces for the Unix format.
        {EFTP_ClientParseDirectoryType::E_LINUX, TEXT("12-07-22  03:15PM       <DIR>          My Folder")},
        {EFTP_ClientParseDirectoryType::E_WINDOWS, TEXT("12-07-22  03:15PM")},
        {EFTP_ClientParseDirectoryType::E_WINDOWS, TEXT("12-07-22  03:15PM  <DIR>   ")},
        {EFTP_ClientParseDirectoryType::E_WINDOWS, TEXT("")},
        // No such format.
        {static_cast<EFTP_ClientParseDirectoryType>(2), TEXT("-rw-r--r-- 1 ftp ftp 12 Dec 13 10:24 a.txt")},
        {static_cast<EFTP_ClientParseDirectoryType>(255), TEXT("12-07-22  03:15PM  42 a.txt")},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(breakLine(Case.Type, Case.Line), CallerValues) << "line [" << FString(Case.Line).ToUtf8() << "]";
}

// Lines from a hostile or broken server: any mix of blanks, tabs, "\r", signs, digits and markers. Whatever
// the line, the parser either writes a whole record or nothing, and the name is the end of the line without
// its "\r".
TEST(ListingParserTests, ArbitraryLinesNeverBreakTheParser)
{
    const TCHAR Alphabet[] = u"    \t\r\n-+.,d<DIR>9x\u00e9\xd800";
    std::mt19937 Random(20221213);
    for (int32 Round = 0; Round < 20000; ++Round)
    {
        FString Line;
        const int32 Length = static_cast<int32>(Random() % 40);
        for (int32 I = 0; I < Length; ++I)
            Line += Alphabet[Random() % (sizeof(Alphabet) / sizeof(TCHAR) - 1)];
        TArray<FString> Pieces;
        stringParseToArray(Line, Pieces, TEXT(" "));
        for (const auto Type : {EFTP_ClientParseDirectoryType::E_LINUX, EFTP_ClientParseDirectoryType::E_WINDOWS})
        {
            const FListingFields Result = breakLine(Type, Line);
            const bool Fits = Pieces.Num() >= (Type == EFTP_ClientParseDirectoryType::E_LINUX ? 9 : 4);
            if (!Fits)
                ASSERT_EQ(Result, CallerValues) << Line.ToUtf8();
            else
            {
                ASSERT_FALSE(Result.name.Contains(TEXT("\r"))) << Line.ToUtf8();
                const FString Bare = stringReplace(Line, TEXT("\r"), TEXT(""));
                ASSERT_EQ(Bare.Right(Result.name.Len()), Result.name) << Line.ToUtf8();
            }
        }
    }
}
