/*
 * Feeds literal server replies to the reply parsers and checks both what they return and what they
 * leave in their output arguments. No server or engine takes part: each test walks a table and
 * streams the reply into the failure message, so a broken row names itself. The output arguments
 * are seeded with marker values first, which makes "not written" something a row can expect.
 */
#include "FTPReplyParsing.h"

#include <gtest/gtest.h>

namespace
{
// The bracketed list must hold six pieces: four make the host, the last two the port as high * 256
// + low, so 195,80 gives 49920 + 80 = 50000. Empty pieces are dropped before counting, so 192,,168
// still passes, while five or seven pieces fail.
struct FPassiveCase
{
    const char* Reply;
    // True promises the host only: with x as the fifth piece the call succeeds and the port stays
    // unwritten.
    bool Parsed;
    const char* Host;
    int32 Port;
};

// Port -1 stands for "not written".
const FPassiveCase PassiveCases[] = {
    {"227 Entering Passive Mode (192,168,1,20,195,80).\r\n", true, "192.168.1.20", 50000},
    {"227 Entering Passive Mode (10,0,0,7,4,1)\r\n", true, "10.0.0.7", 1025},
    {"227 Entering Passive Mode (192,,168,1,20,195,80)\r\n", true, "192.168.1.20", 50000},
    {"227 =127,0,0,1,+195,80.9 (127,0,0,1,+195,80.9)\r\n", true, "127.0.0.1", 50000},
    {"227 Entering Passive Mode (1,2,3,4,x,80)\r\n", true, "1.2.3.4", -1},
    {"227 Entering Passive Mode (1, 2,3,4,5,6)\r\n", true, "1. 2.3.4", 1286},
    {"227 Entering Passive Mode (192,168,1,20,195)\r\n", false, "", -1},
    {"227 Entering Passive Mode (192,168,1,20,195,80\r\n", false, "", -1},
    {"227 Entering Passive Mode 192,168,1,20,195,80)\r\n", false, "", -1},
    {"227 Entering Passive Mode ()\r\n", false, "", -1},
    {"227 Entering Passive Mode (1,2,3,4,5,6,7)\r\n", false, "", -1},
    {"", false, "", -1},
};

struct FExtendedCase
{
    const char* Reply;
    // Blanks may precede the digits but not follow them, and the closing bar is required;
    // otherwise the port keeps its seed of -1.
    int32 Port;
};

const FExtendedCase ExtendedCases[] = {
    {"229 Entering Extended Passive Mode (|||6446|)\r\n", 6446},
    {"229 Entering Extended Passive Mode (|||  6446|)\r\n", 6446},
    {"229 Entering Extended Passive Mode (|||)\r\n", -1},
    {"229 Entering Extended Passive Mode (|||abc|)\r\n", -1},
    {"229 Entering Extended Passive Mode (||6446|)\r\n", -1},
    {"229 Entering Extended Passive Mode (|||6446)\r\n", -1},
    {"229 Entering Extended Passive Mode (|||6446 |)\r\n", -1},
};
} // namespace

TEST(PassiveReply, YieldsOnlyWhatTheReplyHolds)
{
    for (const FPassiveCase& Case : PassiveCases)
    {
        FString Host = TEXT("untouched");
        int32 Port = -1;
        EXPECT_EQ(parsePassiveNumbers(FString(Case.Reply), Host, Port), Case.Parsed) << Case.Reply;
        EXPECT_EQ(Host, Case.Parsed ? FString(Case.Host) : FString(TEXT("untouched"))) << Case.Reply;
        EXPECT_EQ(Port, Case.Port) << Case.Reply;
    }
}

TEST(ExtendedPassiveReply, YieldsThePortBetweenTheMarkers)
{
    for (const FExtendedCase& Case : ExtendedCases)
    {
        int32 Port = -1;
        parseExtendedPassivePort(FString(Case.Reply), Port);
        EXPECT_EQ(Port, Case.Port) << Case.Reply;
    }
}

TEST(SizeReply, TableOfReplies)
{
    struct FCase
    {
        const char* Reply;
        ESizeReply Kind;
        const char* Text;
        // Written only for the kind Size: a bare 213 gives 0, 12.7 is cut to 12, and 8589934592
        // (2^33) needs all 64 bits.
        int64 Size;
    } const Cases[] = {
        {"213 1234\r\n", ESizeReply::Size, "1234", 1234},
        {"213\r\n", ESizeReply::Size, "", 0},
        {"213 12.7\r\n", ESizeReply::Size, "12.7", 12},
        {"213 abc\r\n", ESizeReply::NotNumeric, "abc", -1},
        {"213 -5\r\n", ESizeReply::Size, "-5", -5},
        {"213 +7\r\n", ESizeReply::Size, "+7", 7},
        {"213 8589934592\r\n", ESizeReply::Size, "8589934592", 8589934592ll},
        {"550 No such file.\r\n", ESizeReply::NotSize, "", -1},
        {"", ESizeReply::NotSize, "", -1},
    };
    for (const FCase& Case : Cases)
    {
        FString Text;
        int64 Size = -1;
        EXPECT_EQ(parseSizeReply(FString(Case.Reply), Text, Size), Case.Kind) << Case.Reply;
        EXPECT_EQ(Text, FString(Case.Text)) << Case.Reply;
        EXPECT_EQ(Size, Case.Size) << Case.Reply;
    }
}

TEST(ReplyCode, NumberBeforeTheFirstBlank)
{
    struct FCase
    {
        const char* Reply;
        // Zero when the text before the first blank is not a plain number: "250-First" and a reply
        // without a blank both give 0.
        int32 Code;
    } const Cases[] = {
        {"250 Okay.\r\n", 250},
        {"550 No such file.\r\n", 550},
        {"250\r\n", 0},
        {"250-First line\r\n250 Last\r\n", 0},
        {"", 0},
        {"TCP connection broken.", 0},
        {" 250 leading blank\r\n", 0},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(replyCode(FString(Case.Reply)), Case.Code) << Case.Reply;
}
