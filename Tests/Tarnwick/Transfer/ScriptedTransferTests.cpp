#include "LogRecorder.h"
#include "ScriptedFtpServer.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"
#include "TransferChecks.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>

using FRecorder = FClientEventRecorder;

namespace
{
std::vector<std::string> downloadStepFailure(const std::string& Text)
{
    return {FRecorder::transferPin("OnFail", Text, 0, 0, 0, 0), FRecorder::download(true, 0, 0, 0, 0),
            FRecorder::status(false, 0, "Server Error : " + Text)};
}

std::vector<std::string> downloadFail(int64 Bytes, int Percent)
{
    const float Sent = megabytes(Bytes);
    return {FRecorder::transferPin("OnFail", "Download fail", 0, Sent, Percent, 0),
            FRecorder::download(true, 0, Sent, Percent, 0)};
}

struct FListingCase
{
    const char* Name;
    ETestAddressFamily Family;
    std::function<std::string(int)> PassiveReply;
    // The server's side after "LIST ".
    FScript DataPhase;
    std::vector<std::string> Expected;
    // A log line that must have been written, if any.
    const char* LogLine = nullptr;
    double Seconds = 20;
    // When set, the least and the most that the server may have sent in a step that sends without end.
    uint64_t LeastSentWithoutEnd = 0;
    uint64_t MostSentWithoutEnd = 0;
};

class ScriptedListing : public testing::TestWithParam<FListingCase>
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

void PrintTo(const FListingCase& Case, std::ostream* Out) { *Out << Case.Name; }

const std::vector<std::string> TwoLines = {FRecorder::listPin("OnSuccess", "", {"a\r", "b\r"}),
                                           FRecorder::list({"a\r", "b\r"})};

std::vector<std::string> listingFailure(const std::string& Text)
{
    return {FRecorder::listPin("OnFail", Text, {}), FRecorder::list({})};
}

// 64 KiB of listing lines.
std::string listingChunk(const std::string& Line)
{
    std::string Chunk;
    while (Chunk.size() < 65536)
        Chunk += Line;
    return Chunk;
}

constexpr uint64_t ListingBound = 64ull << 20;
constexpr uint64_t ListingLineBound = 1ull << 21;
// What the sockets between the two sides may hold besides what the client has read: the receiving side's
// buffer grows to tens of megabytes on loopback (net.ipv4.tcp_rmem), the sending side's adds a few.
constexpr uint64_t SocketBuffers = 64ull << 20;

const FListingCase ListingCases[] = {
    {"FivePieces", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d).\r\n"), {},
     listingFailure("Ip not found."), "FTP Client Error : Ip not found."},
    {"EmptyPiece", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) { listingData(S, "150 Here it comes.\r\n", "a\r\nb\r\n"); }, TwoLines},
    // The listener is on 127.0.0.1 only: the listing works only because the named host is not taken.
    {"ForeignAddress", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,2,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) { listingData(S, "150 Here it comes.\r\n", "a\r\nb\r\n"); }, TwoLines},
    {"ExtendedWithBlanks", ETestAddressFamily::IPv6, reply229("229 Entering Extended Passive Mode (|||  %d|)\r\n"),
     [](FScriptedFtpServer& S) { listingData(S, "150 Here it comes.\r\n", "a\r\nb\r\n"); }, TwoLines},
    {"ExtendedWithoutPort", ETestAddressFamily::IPv6, reply229("229 Entering Extended Passive Mode (|||)\r\n"), {},
     listingFailure("Can't connect to ::1:0"), "FTP Client Error : Can't connect to ::1:0"},
    // Either request may be answered in the other family's form; the worker switches to it.
    {"ExtendedAnsweredWith227", ETestAddressFamily::IPv6, reply227("227 Entering Passive Mode (10,0,0,7,%d,%d)\r\n"),
     [](FScriptedFtpServer& S) { listingData(S, "150 Here it comes.\r\n", "a\r\nb\r\n"); }, TwoLines,
     "FTP Client: Switch form IPv6 to IPv4"},
    {"PassiveAnsweredWith229", ETestAddressFamily::IPv4, reply229("229 Entering Extended Passive Mode (|||%d|)\r\n"),
     [](FScriptedFtpServer& S) { listingData(S, "150 Here it comes.\r\n", "a\r\nb\r\n"); }, TwoLines,
     "FTP Client: Switch form IPv4 to IPv6"},
    {"AnnouncedWith125", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) { listingData(S, "125 Data connection already open.\r\n", "a\r\nb\r\n"); }, TwoLines},
    {"AnnouncementAndConfirmationInOneSegment", ETestAddressFamily::IPv4,
     reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().sendData("a\r\nb\r\n").closeData().send("150 Here it comes.\r\n226 Transfer complete.\r\n");
     },
     TwoLines},
    {"CharacterAcrossTwoReads", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n").sendData("caf\xC3").pause(200).sendData("\xA9\r\n");
         S.closeData().send("226 Transfer complete.\r\n");
     },
     {FRecorder::listPin("OnSuccess", "", {"caf\xC3\xA9\r"}), FRecorder::list({"caf\xC3\xA9\r"})}},
    // Costs 3.5 s: an open data connection is waited on, however long the server pauses, until it closes.
    {"PauseInTheMiddle", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n").sendData("a\r\n").pause(3500).sendData("late\r\n");
         S.closeData().send("226 Transfer complete.\r\n");
     },
     {FRecorder::listPin("OnSuccess", "", {"a\r", "late\r"}), FRecorder::list({"a\r", "late\r"})}},
    // Costs 3 s: a server that confirmed the listing and then holds the data connection open has sent it all.
    {"HeldOpenAfterConfirmation", ETestAddressFamily::IPv4,
     reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n").sendData("a\r\nb\r\n").send("226 Transfer complete.\r\n");
         S.sendDataWithoutEnd("", 100);
     },
     TwoLines},
    // Costs 30 s: an open data connection that brings nothing, without a confirmation, fails the listing; the
    // reply that follows the close is read, so the disconnect's QUIT gets its own.
    {"Stalled", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n").sendData("a\r\n").sendDataWithoutEnd("", 100);
         S.send("426 Connection closed; transfer aborted.\r\n");
     },
     listingFailure("FTP Client: Listing stalled: no data for 30 s."),
     "FTP Client: Listing stalled: no data for 30 s.", 45},
    // The client stops reading at a bound: what the server got out beyond it is what the sockets buffer.
    {"WithoutEnd", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n");
         S.sendDataWithoutEnd(listingChunk("-rw-r--r--   1 ftp      ftp             0 Jan 01 00:00 endless\r\n"));
         S.send("426 Connection closed; transfer aborted.\r\n");
     },
     listingFailure("FTP Client: Listing exceeds 64 MiB."), "FTP Client: Listing exceeds 64 MiB.", 60, ListingBound,
     ListingBound + SocketBuffers},
    {"WithoutEndInShortLines", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n").sendDataWithoutEnd(listingChunk("a\n"));
         S.send("426 Connection closed; transfer aborted.\r\n");
     },
     listingFailure("FTP Client: Listing exceeds 2097152 lines."), "FTP Client: Listing exceeds 2097152 lines.", 60,
     2 * ListingLineBound, 2 * ListingLineBound + SocketBuffers},
    {"Refused", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) { S.send("550 No such directory.\r\n"); }, listingFailure("550 No such directory.\r\n")},
    {"NotConfirmed", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         S.acceptData().send("150 Here it comes.\r\n").sendData("a\r\n").closeData().send("451 Aborted.\r\n");
     },
     listingFailure("451 Aborted.\r\n")},
};
} // namespace

TEST_P(ScriptedListing, ReportsWhatTheServerGave)
{
    const FListingCase& Case = GetParam();
    FScriptedSession Session(Case.Family);
    Session.CaseSeconds = Case.Seconds;
    const int DataPort = Session.Server.openPassiveListener();
    const std::vector<std::string> Seen = Session.run(
        [&](FScriptedFtpServer& S) {
            S.expectLine("TYPE A").send("200 Type set.\r\n").expectLine(passiveRequest(Case.Family));
            S.send(Case.PassiveReply(DataPort)).expectLine("LIST /pub");
            if (Case.DataPhase)
                Case.DataPhase(S);
        },
        [](FRecorder& Events) {
            UFTP_ListDirAsyncNode* Node = UFTP_ListDirAsyncNode::listAsyncNode(TEXT("/pub"));
            Events.watchList(Node->OnSuccess, Node, "OnSuccess");
            Events.watchList(Node->OnFail, Node, "OnFail");
            Node->Activate();
        },
        Case.Expected.size());
    EXPECT_EQ(Seen, Case.Expected);
    EXPECT_THAT(Session.failuresOtherThanLateData(), testing::IsEmpty());
    if (Case.LogLine)
    {
        EXPECT_TRUE(Session.Log.anyContains(FString(Case.LogLine))) << Case.LogLine;
    }
    if (Case.MostSentWithoutEnd)
    {
        EXPECT_GE(Session.Server.bytesSentWithoutEnd(), Case.LeastSentWithoutEnd);
        EXPECT_LE(Session.Server.bytesSentWithoutEnd(), Case.MostSentWithoutEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedListing, testing::ValuesIn(ListingCases),
                         [](const testing::TestParamInfo<FListingCase>& Info) { return std::string(Info.param.Name); });

namespace
{
struct FDownloadCase
{
    const char* Name;
    const char* SizeReply;
    // The server's side after "RETR "; none when the client must stop before the passive request.
    FScript DataPhase;
    std::vector<std::string> Expected;
    // What the local file holds afterwards; null when there must be none.
    const char* LocalContent;
    const char* LogLine = nullptr;
};

class ScriptedDownload : public testing::TestWithParam<FDownloadCase>
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

void PrintTo(const FDownloadCase& Case, std::ostream* Out) { *Out << Case.Name; }

FScript sendsThenCloses(const std::string& Bytes)
{
    return [Bytes](FScriptedFtpServer& S) {
        S.acceptData().send("150 Opening data connection.\r\n").sendData(Bytes).closeData();
        S.send("226 Transfer complete.\r\n");
    };
}

const FDownloadCase DownloadCases[] = {
    {"SizeWithFraction", "213 12.7\r\n", sendsThenCloses("twelve bytes"), successReports("download", 12), "twelve bytes"},
    {"SizeNotANumber", "213 abc\r\n", {}, downloadStepFailure("abc"), nullptr, "FTP Client: Unexpected filesize: abc"},
    {"NegativeSize", "213 -5\r\n", {}, downloadStepFailure("-5"), nullptr, "FTP Client: Unexpected filesize: -5"},
    {"EarlyClose", "213 10\r\n", sendsThenCloses("abcd"), downloadFail(4, 40), "abcd"},
    {"Refused", "213 10\r\n", [](FScriptedFtpServer& S) { S.send("550 Permission denied.\r\n"); },
     downloadStepFailure("550 Permission denied.\r\n"), nullptr,
     "FTP Client: Unexpected server response: 550 Permission denied.\r\n"},
};
} // namespace

TEST_P(ScriptedDownload, ReportsWhatTheServerGave)
{
    const FDownloadCase& Case = GetParam();
    FTemporaryDirectory Local;
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    const std::vector<std::string> Seen = Session.run(
        [&](FScriptedFtpServer& S) {
            S.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE dir/file.bin").send(Case.SizeReply);
            if (!Case.DataPhase)
                return;
            S.expectLine(passiveRequest(ETestAddressFamily::IPv4));
            S.send(reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
            S.expectLine("RETR dir/file.bin");
            Case.DataPhase(S);
        },
        [&](FRecorder& Events) {
            watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
                                        false, TEXT("dir\\file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad))
                ->Activate();
        },
        Case.Expected.size());
    EXPECT_EQ(Seen, Case.Expected);
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
    EXPECT_EQ(Local.exists("file.bin"), Case.LocalContent != nullptr);
    if (Case.LocalContent)
    {
        EXPECT_EQ(Local.read("file.bin"), Case.LocalContent);
    }
    if (Case.LogLine)
    {
        EXPECT_TRUE(Session.Log.anyContains(FString(Case.LogLine))) << Case.LogLine;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedDownload, testing::ValuesIn(DownloadCases),
                         [](const testing::TestParamInfo<FDownloadCase>& Info) { return std::string(Info.param.Name); });

class ScriptedTransfer : public testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }

    // Login, the download's commands up to its data connection, then Data.
    static FScript downloadScript(int DataPort, const char* Size, const FScript& Data)
    {
        return [=](FScriptedFtpServer& S) {
            S.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE file.bin").send(Size);
            S.expectLine(passiveRequest(ETestAddressFamily::IPv4));
            S.send(reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
            S.expectLine("RETR file.bin");
            Data(S);
        };
    }
};

// A write error (here the device that is always full) fails the download; nothing counts as written.
TEST_F(ScriptedTransfer, WriteErrorFailsTheDownload)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    FString ServerFile = TEXT("full");
    const std::vector<std::string> Seen = Session.run(
        [&](FScriptedFtpServer& S) {
            S.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE full").send("213 3\r\n");
            S.expectLine(passiveRequest(ETestAddressFamily::IPv4));
            S.send(reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort)).expectLine("RETR full");
            sendsThenCloses("abc")(S);
        },
        [&](FRecorder& Events) {
            watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(false, ServerFile, TEXT("/dev"),
                                                                                    EFTP_ClientDirectoryType::E_ad))
                ->Activate();
        },
        2);
    EXPECT_EQ(Seen, downloadFail(0, 0));
}

// An open data connection without data is waited on until the transfer is cancelled.
TEST_F(ScriptedTransfer, IdleDataConnectionIsWaitedOnUntilCancelled)
{
    FTemporaryDirectory Local;
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    const std::vector<std::string> Seen = Session.run(
        downloadScript(DataPort, "213 10\r\n",
                       [](FScriptedFtpServer& S) {
                           S.acceptData().send("150 Opening data connection.\r\n").sendData("hello");
                           S.receiveDataUntilClose().send("226 Transfer complete.\r\n");
                       }),
        [&](FRecorder& Events) {
            watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
                                        false, TEXT("file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad))
                ->Activate();
            ASSERT_TRUE(pumpUntil([&] { return Local.read("file.bin") == "hello"; }, 10));
            // Nothing ends the transfer by itself: a wait longer than the loop's own.
            const size_t Before = Events.entries().size();
            EXPECT_FALSE(pumpUntil([&] { return Events.entries().size() > Before; }, 1.5))
                << "the transfer ended without a cancel";
            UTarnwickBPLibrary::cancelFileTransfer();
        },
        2);
    EXPECT_EQ(Seen, downloadFail(5, 50));
    EXPECT_EQ(Local.read("file.bin"), "hello");
}

// A 125 reply opens an upload too, and every block reaches the server whole.
TEST_F(ScriptedTransfer, UploadAnnouncedWith125ArrivesWhole)
{
    FTemporaryDirectory Local;
    const std::string Bytes = patternBytes(300 * 1024, 5);
    Local.write("up.bin", Bytes);
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    const std::vector<std::string> Seen = Session.run(
        [&](FScriptedFtpServer& S) {
            S.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE in/up.bin").send("550 No such file.\r\n");
            S.expectLine(passiveRequest(ETestAddressFamily::IPv4));
            S.send(reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort)).expectLine("STOR in/up.bin");
            S.acceptData().send("125 Data connection already open.\r\n").receiveDataUntilClose();
            S.send("226 Transfer complete.\r\n");
        },
        [&](FRecorder& Events) {
            watchedTransfer(Events, UFTP_UploadFileAsyncNode::uploadFileAsyncNode(false, Local.text("up.bin"),
                                                                                EFTP_ClientDirectoryType::E_ad,
                                                                                TEXT("in\\")))
                ->Activate();
        },
        5);
    ASSERT_EQ(Seen.size(), 5u);
    const float Sent = megabytes(Bytes.size());
    EXPECT_EQ(Seen[1], FRecorder::upload(true, 0, Sent, 100, static_cast<float>(Bytes.size()) * 0.000008f));
    EXPECT_EQ(Seen[4], FRecorder::upload(true, 0, Sent, 100, 0));
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
    EXPECT_TRUE(Session.Server.receivedData() == Bytes);
}
