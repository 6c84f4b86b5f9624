/*
 * Drives the client against a scripted FTP server, so that replies, pauses, closes and endless
 * data come exactly when a case wants them. Each test opens a passive listener, hands a session
 * the server's script and the client's action, and compares the recorded events with an expected
 * list. Listings, downloads and file jobs are tables run by parameterised fixtures; behaviour that
 * needs its own timing or cancel has a separate test. The helpers at the top build the expected
 * entries in the order the client must emit them, and the length of that list also tells the
 * session how many entries to wait for.
 */
#include "LogRecorder.h"
#include "ScriptedFtpServer.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"
#include "TransferChecks.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

using FRecorder = FClientEventRecorder;

namespace
{
// A download refused before any data gives three entries in this order: the node's failure with
// the bare text, the client's end event with zero figures, and a failed status with the text
// behind a prefix.
std::vector<std::string> downloadStepFailure(const std::string& Text)
{
    return {FRecorder::transferPin("OnFail", Text, 0, 0, 0, 0), FRecorder::download(true, 0, 0, 0, 0),
            FRecorder::status(false, 0, "Server Error : " + Text)};
}

// A download that opened but did not end with the right count gives only two entries and no
// status. The megabytes left are 0 even when bytes are missing: 4 of 10 bytes is downloadFail(4,
// 40).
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
    // Takes the port of the listener, which is known only once the test has opened it, and returns
    // the complete reply text.
    std::function<std::string(int)> PassiveReply;
    // The server's side after "LIST ".
    FScript DataPhase;
    // Compared entry by entry, in order; its length is also the number of entries the session
    // waits for, so an entry too many here costs the whole time limit.
    std::vector<std::string> Expected;
    // A log line that must have been written, if any.
    const char* LogLine = nullptr;
    // Time limit handed to the session. It has to exceed what the case itself takes: the stall
    // needs 30 s, so that case sets 45.
    double Seconds = 20;
    // When set, the least and the most that the server may have sent in a step that sends without end.
    uint64_t LeastSentWithoutEnd = 0;
    // Zero switches off both bounds, so a case that sets only the least is not checked at all.
    uint64_t MostSentWithoutEnd = 0;
    // What the test does while the listing runs, after the node's activation.
    std::function<void(FScriptedSession&)> WhileListing = nullptr;
};

// The engine is started once for the suite, before its first case, because the async nodes run
// inside it.
class ScriptedListing : public testing::TestWithParam<FListingCase>
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

// GoogleTest finds this overload by its name and prints the case's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const FListingCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Lines are split at the line feed only, so each keeps its carriage return, and the final line
// feed adds no empty third entry: "a\r\nb\r\n" gives "a\r" and "b\r".
const std::vector<std::string> TwoLines = {FRecorder::listPin("OnSuccess", "", {"a\r", "b\r"}),
                                           FRecorder::list({"a\r", "b\r"})};

// A failed listing hands out no lines, not even those that had arrived, and the client's own list
// event still follows the node's failure with an empty list.
std::vector<std::string> listingFailure(const std::string& Text)
{
    return {FRecorder::listPin("OnFail", Text, {}), FRecorder::list({})};
}

// 64 KiB of listing lines.
std::string listingChunk(const std::string& Line)
{
    std::string Chunk;
    // Whole lines are added until the size is reached, so a chunk never ends inside a line and may
    // run past 65536 by less than one line. With "a\n" it is exactly 65536 bytes, or 32768 lines.
    while (Chunk.size() < 65536)
        Chunk += Line;
    return Chunk;
}

const char* const CancelledListing = "FTP Client: Listing cancelled.";
const char* const NoopReply = "200 NOOP ok.\r\n";

// Cancels once the server has begun to drip its listing; the listing must end well before the next drop. A
// NOOP follows on the same connection.
void cancelWhileDripping(FScriptedSession& Session)
{
    // Bytes on the data connection prove that the listing is really under way; a cancel sent
    // earlier could meet the client before its reading loop.
    ASSERT_TRUE(pumpUntil([&] { return Session.Server.bytesSentWithoutEnd() > 0; }, 10));
    UTarnwickBPLibrary::cancelFileTransfer();
    // The two entries are the node's failure and the client's empty list. The 3 s limit is below
    // the 5 s between two drops, so a client that notices the cancel only when data arrives fails
    // here.
    EXPECT_TRUE(pumpUntil([&] { return Session.Events.entries().size() >= Session.CaseStart + 2; }, 3))
        << "the cancel did not end the listing";
    // The NOOP checks that the replies are still in step: if the 426 of the cancelled listing had
    // been left unread, this command would take it as its own answer.
    UFTP_CommandAsyncNode* Command = UFTP_CommandAsyncNode::sendFTP_CommandAsyncNode(TEXT("NOOP"), FString());
    Session.Events.watch(Command->OnFinish, Command, "OnFinish");
    Command->Activate();
}

// Three entries, so the session goes on waiting after the listing's two until the NOOP has been
// answered.
std::vector<std::string> cancelledThenNoop()
{
    std::vector<std::string> Expected = listingFailure(CancelledListing);
    Expected.push_back(FRecorder::pin("OnFinish", NoopReply));
    return Expected;
}

// 64 MiB spread over 2097152 lines is 32 bytes a line. Longer lines therefore reach this bound
// first, while two-byte lines reach the line bound first, after 4 MiB.
constexpr uint64_t ListingBound = 64ull << 20;
// 1 << 21 is 2097152, the figure in the expected message; the case with "a\n" doubles it to get
// bytes.
constexpr uint64_t ListingLineBound = 1ull << 21;
// What the sockets between the two sides may hold besides what the client has read: the receiving side's
// buffer grows to tens of megabytes on loopback (net.ipv4.tcp_rmem), the sending side's adds a few.
constexpr uint64_t SocketBuffers = 64ull << 20;

// Rows leave out trailing fields and so take the defaults: no log line, 20 s, no bounds and no
// action during the listing. Two rows have an empty data phase, because their passive reply gives
// the client no endpoint to connect to.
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
         // The data is sent and closed before anything is announced, and both replies then go out
         // in one send. A client that takes one read for one reply would lose the 226 and wait for
         // it in vain.
         S.acceptData().sendData("a\r\nb\r\n").closeData().send("150 Here it comes.\r\n226 Transfer complete.\r\n");
     },
     TwoLines},
    {"CharacterAcrossTwoReads", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         // C3 A9 is one character in UTF-8. The pause puts its two bytes into different reads, so
         // decoding each read by itself would spoil it; the bytes have to be joined first.
         S.acceptData().send("150 Here it comes.\r\n").sendData("caf\xC3").pause(200).sendData("\xA9\r\n");
         S.closeData().send("226 Transfer complete.\r\n");
     },
     {FRecorder::listPin("OnSuccess", "", {"caf\xC3\xA9\r"}), FRecorder::list({"caf\xC3\xA9\r"})}},
    // Costs 3.5 s: an open data connection is waited on, however long the server pauses, until it closes.
    {"PauseInTheMiddle", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         // The pause is longer than the 3 s after which a confirmed listing is taken as complete.
         // No 226 has been sent yet, so the client must not apply that rule here.
         S.acceptData().send("150 Here it comes.\r\n").sendData("a\r\n").pause(3500).sendData("late\r\n");
         S.closeData().send("226 Transfer complete.\r\n");
     },
     {FRecorder::listPin("OnSuccess", "", {"a\r", "late\r"}), FRecorder::list({"a\r", "late\r"})}},
    // Costs 3 s: a server that confirmed the listing and then holds the data connection open has sent it all.
    {"HeldOpenAfterConfirmation", ETestAddressFamily::IPv4,
     reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         // The confirmation overtakes the close: the 226 is sent while the data connection is
         // still open.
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
    // A line every 5 s keeps the listing from stalling; a cancel still ends it within about a second, and the
    // reply that follows the close is read, so the NOOP gets its own.
    {"DrippingCancelled", ETestAddressFamily::IPv4, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n"),
     [](FScriptedFtpServer& S) {
         // The order on the control connection is the point: the 426 belongs to the listing, and
         // only then does the script expect the NOOP and answer it.
         S.acceptData().send("150 Here it comes.\r\n").sendDataWithoutEnd("a\r\n", 5000);
         S.send("426 Connection closed; transfer aborted.\r\n").expectLine("NOOP ").send(NoopReply);
     },
     cancelledThenNoop(), CancelledListing, 20, 0, 0, cancelWhileDripping},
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
         // The line arrives and the data connection closes normally, but the 451 decides: the
         // listing fails and its line is not handed out.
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
    // Opened before the session runs, because the script below needs the port for its passive
    // reply.
    const int DataPort = Session.Server.openPassiveListener();
    const std::vector<std::string> Seen = Session.run(
        [&](FScriptedFtpServer& S) {
            // The ASCII type comes first, then the passive request of the session's address
            // family, then the listing. LIST is expected in every case, also in those whose
            // passive reply cannot be used.
            S.expectLine("TYPE A").send("200 Type set.\r\n").expectLine(passiveRequest(Case.Family));
            S.send(Case.PassiveReply(DataPort)).expectLine("LIST /pub");
            // An empty std::function would throw when called, so a case without a data phase ends
            // its script after LIST.
            if (Case.DataPhase)
                Case.DataPhase(S);
        },
        [&](FRecorder& Events) {
            UFTP_ListDirAsyncNode* Node = UFTP_ListDirAsyncNode::listAsyncNode(TEXT("/pub"));
            Events.watchList(Node->OnSuccess, Node, "OnSuccess");
            Events.watchList(Node->OnFail, Node, "OnFail");
            Node->Activate();
            // Runs inside the client's action, after the activation, so it can wait for the server
            // and cancel while the listing is still open.
            if (Case.WhileListing)
                Case.WhileListing(Session);
        },
        Case.Expected.size());
    EXPECT_EQ(Seen, Case.Expected);
    EXPECT_THAT(Session.failuresOtherThanLateData(), testing::IsEmpty());
    // Tested before the conversion, since most rows have no log line and leave the pointer null.
    if (Case.LogLine)
    {
        EXPECT_TRUE(Session.Log.anyContains(FString(Case.LogLine))) << Case.LogLine;
    }
    if (Case.MostSentWithoutEnd)
    {
        // The lower bound shows that the client did not give up early. The upper one allows for
        // what the sockets hold, because the server counts bytes sent, not bytes the client has
        // read.
        EXPECT_GE(Session.Server.bytesSentWithoutEnd(), Case.LeastSentWithoutEnd);
        EXPECT_LE(Session.Server.bytesSentWithoutEnd(), Case.MostSentWithoutEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedListing, testing::ValuesIn(ListingCases),
                         FCaseName());

namespace
{
struct FDownloadCase
{
    const char* Name;
    // The complete answer to SIZE. It alone decides whether the client goes on: "12.7" counts as
    // 12, while "abc" and "-5" end the job.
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

// The bytes are captured by value because the script runs long after the temporary given in the
// table is gone. The 226 always follows, so whether the download succeeds depends on the byte
// count against the announced size.
FScript sendsThenCloses(const std::string& Bytes)
{
    return [Bytes](FScriptedFtpServer& S) {
        S.acceptData().send("150 Opening data connection.\r\n").sendData(Bytes).closeData();
        S.send("226 Transfer complete.\r\n");
    };
}

// In EarlyClose the server confirms with 226 although only 4 of 10 bytes came: the count wins, the
// download fails at 40 percent and the four bytes stay on disk. Where the size is unusable or RETR
// is refused, no local file may appear.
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
            // The client is asked for dir\file.bin further down, so this line also checks that
            // backslashes become slashes before the path is sent.
            S.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE dir/file.bin").send(Case.SizeReply);
            // With an unusable size the client stops by itself, so the script must not go on to
            // expect a passive request.
            if (!Case.DataPhase)
                return;
            S.expectLine(passiveRequest(ETestAddressFamily::IPv4));
            S.send(reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
            S.expectLine("RETR dir/file.bin");
            Case.DataPhase(S);
        },
        [&](FRecorder& Events) {
            // The helper attaches the recorder and gives the node back, so watching is complete
            // before Activate is called.
            watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
                                        false, TEXT("dir\\file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad))
                ->Activate();
        },
        Case.Expected.size());
    EXPECT_EQ(Seen, Case.Expected);
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
    // Checks both directions: a file that should exist, and the absence of one when the content is
    // null.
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
                         FCaseName());

// Fixture for the tests that need their own timing. The download script is shared here because
// those tests differ only in what happens on the data connection.
class ScriptedTransfer : public testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }

    // Login, the download's commands up to its data connection, then Data.
    static FScript downloadScript(int DataPort, const char* Size, const FScript& Data)
    {
        // Everything is copied into the script, but Size is copied as a pointer, so the text must
        // outlive the session; the callers pass literals or members of a table that does.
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
    // Together with the local directory /dev this makes the client write into /dev/full, where
    // each write fails for lack of space.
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
    // All three announced bytes arrive and the server confirms them, yet the figures are zero,
    // because the count is of bytes written.
    EXPECT_EQ(Seen, downloadFail(0, 0));
}

// An open data connection without data is waited on until the transfer is cancelled, also once the file has
// come whole: the server's close, not the count, ends the data.
TEST_F(ScriptedTransfer, IdleDataConnectionIsWaitedOnUntilCancelled)
{
    // Both cases send the same five bytes and end by the same cancel. Only the announced size
    // differs: 5 of 10 fails at 50 percent, 5 of 5 succeeds.
    const struct
    {
        const char* SizeReply;
        std::vector<std::string> Expected;
    } Cases[] = {{"213 10\r\n", downloadFail(5, 50)}, {"213 5\r\n", successReports("download", 5)}};
    for (const auto& Case : Cases)
    {
        SCOPED_TRACE(Case.SizeReply);
        FTemporaryDirectory Local;
        FScriptedSession Session(ETestAddressFamily::IPv4);
        const int DataPort = Session.Server.openPassiveListener();
        const std::vector<std::string> Seen = Session.run(
            downloadScript(DataPort, Case.SizeReply,
                           [](FScriptedFtpServer& S) {
                               S.acceptData().send("150 Opening data connection.\r\n").sendData("hello");
                               // The server holds its side open and waits for the client's close,
                               // so nothing but the cancel can end the data phase.
                               S.receiveDataUntilClose().send("226 Transfer complete.\r\n");
                           }),
            [&](FRecorder& Events) {
                watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
                                            false, TEXT("file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad))
                    ->Activate();
                // The file is read while the transfer is still open, which works only if received
                // bytes reach the disk without waiting for the close.
                ASSERT_TRUE(pumpUntil([&] { return Local.read("file.bin") == "hello"; }, 10));
                // Nothing ends the transfer by itself: a wait longer than the loop's own.
                const size_t Before = Events.entries().size();
                // No new entry of any kind may come in this time, so an idle connection must not
                // produce progress reports either.
                EXPECT_FALSE(pumpUntil([&] { return Events.entries().size() > Before; }, 1.5))
                    << "the transfer ended without a cancel";
                UTarnwickBPLibrary::cancelFileTransfer();
            },
            Case.Expected.size());
        EXPECT_EQ(Seen, Case.Expected);
        EXPECT_EQ(Local.read("file.bin"), "hello");
    }
}

// A 125 reply opens an upload too, and every block reaches the server whole.
TEST_F(ScriptedTransfer, UploadAnnouncedWith125ArrivesWhole)
{
    FTemporaryDirectory Local;
    // 300 KiB is four blocks of 64 KiB and a last one of 44 KiB, so a short final block is covered
    // too.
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
    // Five entries: the loop's last report as a pair of node and client event, then the three of
    // the final outcome.
    ASSERT_EQ(Seen.size(), 5u);
    const float Sent = megabytes(Bytes.size());
    // The loop's end event still carries a speed: 307200 bytes * 0.000008 = 2.4576 megabits. The
    // closing event at index 4 has the same figures with a speed of 0.
    EXPECT_EQ(Seen[1], FRecorder::upload(true, 0, Sent, 100, static_cast<float>(Bytes.size()) * 0.000008f));
    EXPECT_EQ(Seen[4], FRecorder::upload(true, 0, Sent, 100, 0));
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 300 KiB of binary data twice.
    EXPECT_TRUE(Session.Server.receivedData() == Bytes);
}

namespace
{
// One row for transferFigures: the first three numbers go in, the other four must come out.
// HalfWay shows the units: 524288 of 1048576 bytes is 0.5 megabytes and 50 percent, and 262144
// bytes since the last report are 262144 * 8 / 1000000 = 2.097152 megabits.
struct FFiguresCase
{
    const char* Name;
    int64 Count;
    int64 Size;
    int64 CountSinceReport;
    // Negative once the count has passed the size: 3 of 2 megabytes leaves -1 at 150 percent, so
    // neither figure is clamped. With a size of 0, left and percent are both 0, which avoids a
    // division by zero.
    float Left;
    float Sent;
    int32 Percent;
    float Speed;
};

void PrintTo(const FFiguresCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Needs no engine, since the figures come from a plain function of three numbers.
class TransferFigures : public testing::TestWithParam<FFiguresCase>
{
};

// Megabytes are binary, the speed is decimal megabits since the previous report, the percent is truncated.
const FFiguresCase FiguresCases[] = {
    {"HalfWay", 524288, 1048576, 262144, 0.5f, 0.5f, 50, 2.09715199f},
    {"PercentTruncated", 1, 3, 1, 1.90734863e-06f, 9.53674316e-07f, 33, 7.99999998e-06f},
    {"NoSize", 3, 0, 3, 0.0f, 2.86102295e-06f, 0, 2.40000008e-05f},
    {"PastTheSize", 3145728, 2097152, 0, -1.0f, 3.0f, 150, 0.0f},
    {"TwoGibibytes", 1073741824, 2147483648, 10485760, 1024.0f, 1024.0f, 50, 83.8860779f},
};
} // namespace

TEST_P(TransferFigures, FollowTheFigureRules)
{
    const FFiguresCase& Case = GetParam();
    const FTransferFigures Figures = transferFigures(Case.Count, Case.Size, Case.CountSinceReport);
    // Allows a difference of a few units in the last place, as the expected values are rounded
    // decimal constants.
    EXPECT_FLOAT_EQ(Figures.megabyteLeft, Case.Left);
    EXPECT_FLOAT_EQ(Figures.megabyteSent, Case.Sent);
    EXPECT_EQ(Figures.percent, Case.Percent);
    EXPECT_FLOAT_EQ(Figures.speedInMegabit, Case.Speed);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferFigures, testing::ValuesIn(FiguresCases),
                         [](const testing::TestParamInfo<FFiguresCase>& Info) { return std::string(Info.param.Name); });

namespace
{
using FStart = std::function<void(FRecorder&, const FTemporaryDirectory&)>;

// One file job whose outcome the client decides by itself, or that the server's replies decide before any data.
struct FFileJobCase
{
    const char* Name;
    // Starts the job on the client's side. It also receives the temporary directory, so that it
    // can create the local file first.
    FStart Start;
    // The server's side after the login; DataPort is its passive listener.
    std::function<void(FScriptedFtpServer&, int DataPort)> Script;
    // A function and not a list, because the messages contain paths of the temporary directory,
    // which exists only once the test runs. Being a plain function pointer, it takes only lambdas
    // that capture nothing.
    std::vector<std::string> (*Expected)(const FTemporaryDirectory&);
    // What the server must have received on its data connection.
    const char* ServerData = nullptr;
    // Whether the case can run on this machine.
    bool (*CanRun)() = nullptr;
};

void PrintTo(const FFileJobCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ScriptedFileJob : public testing::TestWithParam<FFileJobCase>
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

// A regular file that this process cannot open for reading: a write-only kernel setting, which root cannot read
// either, or a file without permissions.
std::string unreadableFile(const FTemporaryDirectory& Local)
{
    // Root is not held back by permission bits, so removing them would leave the file readable;
    // the kernel setting is used for that user instead.
    if (::geteuid() == 0)
        return "/proc/sys/vm/compact_memory";
    Local.write("locked.bin", "x");
    ::chmod(Local.path("locked.bin").c_str(), 0);
    return Local.path("locked.bin");
}

bool unreadableFileExists()
{
    // Any other user can always make such a file; only root depends on the kernel offering this
    // one.
    return ::geteuid() != 0 || std::filesystem::is_regular_file("/proc/sys/vm/compact_memory");
}

// Captures both texts as pointers, so callers have to pass literals or other text that lives until
// the job starts.
FStart startDownload(const char* ServerPath, const char* LocalDirectory)
{
    return [=](FRecorder& Events, const FTemporaryDirectory& Local) {
        watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(false, FString(ServerPath),
                                                                                Local.text(LocalDirectory),
                                                                                EFTP_ClientDirectoryType::E_ad))
            ->Activate();
    };
}

// Uploads LocalFile, written with Content first unless it is null, into ServerDirectory.
FStart startUpload(const char* LocalFile, const char* Content, const char* ServerDirectory, bool Resume = false)
{
    return [=](FRecorder& Events, const FTemporaryDirectory& Local) {
        // Null means that nothing is written: either the file is meant to be missing, or the test
        // has already made it.
        if (Content)
            Local.write(LocalFile, Content);
        watchedTransfer(Events, UFTP_UploadFileAsyncNode::uploadFileAsyncNode(Resume, Local.text(LocalFile),
                                                                            EFTP_ClientDirectoryType::E_ad,
                                                                            FString(ServerDirectory)))
            ->Activate();
    };
}

// The two texts are separate because the status often carries a prefix that the node's text lacks,
// such as "Server Error : ". Download only selects which client event stands between them.
std::vector<std::string> failure(bool Download, const std::string& NodeText, const std::string& StatusText)
{
    return {FRecorder::transferPin("OnFail", NodeText, 0, 0, 0, 0),
            Download ? FRecorder::download(true, 0, 0, 0, 0) : FRecorder::upload(true, 0, 0, 0, 0),
            FRecorder::status(false, 0, StatusText)};
}

void typeAndSize(FScriptedFtpServer& S, const std::string& Name, const std::string& SizeReply)
{
    S.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE " + Name).send(SizeReply);
}

void passive(FScriptedFtpServer& S, const std::string& Reply)
{
    S.expectLine(passiveRequest(ETestAddressFamily::IPv4)).send(Reply);
}

// The server's side up to a transfer command whose passive endpoint, port 1 of the loopback address, refuses.
std::function<void(FScriptedFtpServer&, int)> refusedEndpoint(const char* Name, const char* SizeReply,
                                                             const char* TransferCommand)
{
    // The last pair 0,1 gives port 0 * 256 + 1 = 1. The transfer command is still expected
    // although no data connection can come about, and the listener's port goes unused.
    return [=](FScriptedFtpServer& S, int) {
        typeAndSize(S, Name, SizeReply);
        passive(S, "227 Entering Passive Mode (127,0,0,1,0,1).\r\n");
        S.expectLine(std::string(TransferCommand) + " " + Name);
    };
}

const char* const ServerHasIt = "Abort, file on the server has the same size or is bigger.";

// For jobs that the client turns down from its own checks: after the login the server expects no
// command.
void nothing(FScriptedFtpServer&, int) {}

const FFileJobCase FileJobCases[] = {
    {"UploadOfMissingFile", startUpload("missing.bin", nullptr, ""), nothing,
     [](const FTemporaryDirectory& Local) {
         // The client finds this out before asking the server, so node and status carry the same
         // text without a prefix.
         const std::string Text = "File not found: " + Local.path("missing.bin");
         return failure(false, Text, Text);
     }},
    {"UploadToAServerPathWithAFileName", startUpload("up.bin", "abc", "in\\name.bin"), nothing,
     [](const FTemporaryDirectory&) {
         // The target is a directory to which the local file's name is added, so a target ending
         // in a file name is turned down before any command.
         const std::string Text = "Please specify a path without a filename. Do not enter anything to upload to the "
                                  "current FTP server directory.";
         return failure(false, Text, Text);
     }},
    {"UploadOfUnreadableFile",
     [](FRecorder& Events, const FTemporaryDirectory& Local) {
         watchedTransfer(Events, UFTP_UploadFileAsyncNode::uploadFileAsyncNode(
                                     false, FString(unreadableFile(Local)), EFTP_ClientDirectoryType::E_ad, FString()))
             ->Activate();
     },
     [](FScriptedFtpServer& S, int) {
         // The size is asked for before the local file is opened, so the script has to answer it
         // even though the upload then fails. The name depends on which unreadable file this user
         // gets.
         typeAndSize(S, ::geteuid() == 0 ? "compact_memory" : "locked.bin", "550 No such file.\r\n");
     },
     [](const FTemporaryDirectory& Local) {
         return failure(false, "Can't read file " + unreadableFile(Local), "Can't read file " + unreadableFile(Local));
     },
     nullptr, unreadableFileExists},
    {"UploadWithoutDataConnection", startUpload("up.bin", "abc", ""),
     refusedEndpoint("up.bin", "550 No such file.\r\n", "STOR"),
     [](const FTemporaryDirectory&) {
         // An upload that gets no data connection puts "Server Error : " before its status text;
         // the download case further down expects none.
         return failure(false, "Can't connect to 127.0.0.1:1", "Server Error : Can't connect to 127.0.0.1:1");
     }},
    // A negative size is no size, so the server's copy counts as empty: an empty file is not sent over it, and
    // another one is sent whole.
    {"EmptyUploadWithNegativeServerSize", startUpload("up.bin", "", ""),
     [](FScriptedFtpServer& S, int) { typeAndSize(S, "up.bin", "213 -5\r\n"); },
     [](const FTemporaryDirectory&) {
         return failure(false, ServerHasIt, std::string("FTP Client Upload: ") + ServerHasIt);
     }},
    {"ResumedUploadWithNegativeServerSize", startUpload("up.bin", "abc", "", true),
     [](FScriptedFtpServer& S, int DataPort) {
         typeAndSize(S, "up.bin", "213 -5\r\n");
         passive(S, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
         // The upload was started with resume, yet STOR is expected: with no usable size on the
         // server there is nothing to continue from.
         S.expectLine("STOR up.bin").acceptData().send("150 Ok to send data.\r\n").receiveDataUntilClose();
         S.send("226 Transfer complete.\r\n");
     },
     [](const FTemporaryDirectory&) {
         // Three bytes: 2.86102295e-06 megabytes, 2.40000008e-05 megabits.
         std::vector<std::string> Reports = {
             FRecorder::transferPin("OnProgress", "", 0, 2.86102295e-06f, 100, 2.40000008e-05f),
             FRecorder::upload(true, 0, 2.86102295e-06f, 100, 2.40000008e-05f)};
         // The loop's last pair carries the speed; the closing reports repeat the outcome after
         // the server's 226.
         for (const std::string& Report : successReports("upload", 3))
             Reports.push_back(Report);
         return Reports;
     },
     "abc"},
    {"DownloadWithoutFileName", startDownload("//", ""), nothing,
     [](const FTemporaryDirectory&) {
         // Nothing follows the last slash, so there is no name for the local file and the job ends
         // before SIZE is sent.
         return failure(true, "No file name in the server path: //", "No file name in the server path: //");
     }},
    {"DownloadWithoutDataConnection", startDownload("file.bin", ""), refusedEndpoint("file.bin", "213 3\r\n", "RETR"),
     [](const FTemporaryDirectory&) {
         return failure(true, "Can't connect to 127.0.0.1:1", "Can't connect to 127.0.0.1:1");
     }},
};

// The local directory is a regular file, so the local file cannot be made. The server's confirmation then
// decides nothing: the download has failed, also when the server's file is empty.
std::vector<std::string> cantWriteInto(const FTemporaryDirectory& Local)
{
    // Five entries in all. The first three report the file that could not be made; the last two
    // come from the final check and equal downloadFail(0, 0). With the size 0 the counts would
    // match, so the failed write has to be remembered apart from them.
    const std::string File = Local.path("blocker/file.bin");
    std::vector<std::string> Reports =
        failure(true, "Can't write into: " + File, "FTP Client Download: Can't write into: " + File);
    Reports.push_back(FRecorder::transferPin("OnFail", "Download fail", 0, 0, 0, 0));
    Reports.push_back(FRecorder::download(true, 0, 0, 0, 0));
    return Reports;
}

FStart startDownloadIntoBlocker()
{
    return [](FRecorder& Events, const FTemporaryDirectory& Local) {
        // Must be written before the job starts: it is this regular file, in the place of the
        // directory, that makes blocker/file.bin impossible to create.
        Local.write("blocker", "not a directory");
        startDownload("file.bin", "blocker")(Events, Local);
    };
}

std::function<void(FScriptedFtpServer&, int)> confirmedWithoutData(const char* SizeReply)
{
    // Accepts the data connection and closes it without a byte, so the client gets a complete
    // exchange ending in 226 with nothing to write.
    return [=](FScriptedFtpServer& S, int DataPort) {
        typeAndSize(S, "file.bin", SizeReply);
        passive(S, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
        S.expectLine("RETR file.bin").acceptData().send("150 Opening data connection.\r\n").closeData();
        S.send("226 Transfer complete.\r\n");
    };
}

const FFileJobCase CantWriteCases[] = {
    {"DownloadThatCantWrite", startDownloadIntoBlocker(), confirmedWithoutData("213 3\r\n"), cantWriteInto},
    {"EmptyDownloadThatCantWrite", startDownloadIntoBlocker(), confirmedWithoutData("213 0\r\n"), cantWriteInto},
};
} // namespace

TEST_P(ScriptedFileJob, ReportsItsOutcome)
{
    const FFileJobCase& Case = GetParam();
    // A null CanRun means that the case runs everywhere.
    if (Case.CanRun && !Case.CanRun())
        GTEST_SKIP() << "no such file on this machine";
    FTemporaryDirectory Local;
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    // Worked out before the run because its length is the number of entries to wait for. For the
    // unreadable file this call also creates the file that the job then meets.
    const std::vector<std::string> Expected = Case.Expected(Local);
    const std::vector<std::string> Seen = Session.run([&](FScriptedFtpServer& S) { Case.Script(S, DataPort); },
                                                      [&](FRecorder& Events) { Case.Start(Events, Local); },
                                                      Expected.size());
    EXPECT_EQ(Seen, Expected);
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
    // Rows without ServerData must leave the data connection empty, which shows that a refused job
    // sent nothing.
    EXPECT_EQ(Session.Server.receivedData(), Case.ServerData ? Case.ServerData : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptedFileJob, testing::ValuesIn(FileJobCases),
                         [](const testing::TestParamInfo<FFileJobCase>& Info) { return std::string(Info.param.Name); });
// A second table for the same fixture; the different prefix keeps the test names of the two apart.
INSTANTIATE_TEST_SUITE_P(CantWrite, ScriptedFileJob, testing::ValuesIn(CantWriteCases),
                         [](const testing::TestParamInfo<FFileJobCase>& Info) { return std::string(Info.param.Name); });

// The report after a pause counts what had come before it: the block that ends the pause is not in it.
TEST_F(ScriptedTransfer, DownloadReportsOnceASecondWithTheCountBeforeTheLatestBlock)
{
    FTemporaryDirectory Local;
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    Session.run(downloadScript(DataPort, "213 3000\r\n",
                               [](FScriptedFtpServer& S) {
                                   S.acceptData().send("150 Opening data connection.\r\n");
                                   // The first 1000 bytes are counted, then 1.5 s pass. The next
                                   // block makes a report due, and that report still says 1000 of
                                   // 3000: 33 percent, 2000 bytes or 0.00190734863 megabytes left,
                                   // and 1000 * 0.000008 = 0.008 megabits.
                                   S.sendData(std::string(1000, 'a')).pause(1500).sendData(std::string(2000, 'b'));
                                   S.closeData().send("226 Transfer complete.\r\n");
                               }),
                [&](FRecorder& Events) {
                    watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
                                                false, TEXT("file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad))
                        ->Activate();
                },
                3);
    // Read from the recorder directly, because the loop's "more" pair is part of what is checked
    // here. With it there are five entries, while the run waits for the three of the final
    // outcome.
    const auto& All = Session.Events.entries();
    ASSERT_GE(All.size(), Session.CaseStart + 5);
    EXPECT_EQ(std::vector<std::string>(All.begin() + Session.CaseStart, All.begin() + Session.CaseStart + 5),
              (std::vector<std::string>{"OnProgress  0.00190734863 0.000953674316 33 0.00800000038",
                                        "download more 0.00190734863 0.000953674316 33 0.00800000038",
                                        "OnProgress  0 0.00286102295 100 0", "OnSuccess  0 0.00286102295 100 0",
                                        "download end 0 0.00286102295 100 0"}));
}

// An upload reports once a second after a whole block: with a server that pauses its reading, the first report
// counts the blocks that the connection had taken when the server read on.
TEST_F(ScriptedTransfer, UploadReportsOnceASecondAfterAWholeBlock)
{
    FTemporaryDirectory Local;
    // The 100 extra bytes make the last block a short one, so a report in the middle differs
    // clearly from the final count.
    const int64 Size = 16 * 1048576 + 100;
    const std::string Bytes = patternBytes(static_cast<size_t>(Size), 11);
    Local.write("up.bin", Bytes);
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    Session.run(
        [&](FScriptedFtpServer& S) {
            typeAndSize(S, "up.bin", "550 No such file.\r\n");
            passive(S, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
            // The server accepts and announces but does not read for 1.5 s. The client fills the
            // socket buffers, blocks, and is due for a report when the reading starts.
            S.expectLine("STOR up.bin").acceptData().send("150 Ok to send data.\r\n").pause(1500);
            S.receiveDataUntilClose().send("226 Transfer complete.\r\n");
        },
        [&](FRecorder& Events) { startUpload("up.bin", nullptr, "")(Events, Local); }, 5);
    const auto& All = Session.Events.entries();
    ASSERT_GE(All.size(), Session.CaseStart + 2);
    // How much the sockets took is not known beforehand, so the sent figure is read from the
    // report and the others are worked out from it.
    const std::string& First = All[Session.CaseStart];
    float Left = 0, Sent = 0, Speed = 0;
    int Percent = 0;
    ASSERT_EQ(std::sscanf(First.c_str(), "OnProgress  %f %f %d %f", &Left, &Sent, &Percent, &Speed), 4) << First;
    // Blocks are 64 KiB: a sixteenth of a megabyte.
    const int64 Blocks = static_cast<int64>(Sent * 16.0f);
    ASSERT_GT(Blocks, 0);
    // The report must come before the end, otherwise it would be the closing one.
    ASSERT_LT(Blocks * 65536, Size);
    const float SentBytes = static_cast<float>(Blocks * 65536);
    const float ExpectedLeft = static_cast<float>(Size - Blocks * 65536) / 1048576.0f;
    const float ExpectedSent = SentBytes / 1048576.0f;
    // With 40 blocks of the 16777316 bytes this is 15.6, cut to 15.
    const int ExpectedPercent = static_cast<int>(SentBytes / static_cast<float>(Size) * 100.0f);
    // All bytes so far count towards the speed, since this is the first report: 2621440 * 0.000008
    // = 20.97152 megabits.
    const float ExpectedSpeed = SentBytes * 0.000008f;
    EXPECT_EQ(First,
              FRecorder::transferPin("OnProgress", "", ExpectedLeft, ExpectedSent, ExpectedPercent, ExpectedSpeed));
    // The client's event follows the node's with the same figures; false marks it as a report on
    // the way, not the end.
    EXPECT_EQ(All[Session.CaseStart + 1],
              FRecorder::upload(false, ExpectedLeft, ExpectedSent, ExpectedPercent, ExpectedSpeed));
    EXPECT_TRUE(Session.Server.receivedData() == Bytes);
}

// Bytes past the expected size fail the download anyway: the client stops reading and closes the connection,
// so that a server that sends without end fills no disk.
TEST_F(ScriptedTransfer, DownloadStopsOnceItPassesItsSize)
{
    FTemporaryDirectory Local;
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    const std::vector<std::string> Seen = Session.run(
        downloadScript(DataPort, "213 1000\r\n",
                       [](FScriptedFtpServer& S) {
                           S.acceptData().send("150 Opening data connection.\r\n");
                           // One chunk of 4096 bytes already passes the announced 1000. The
                           // sending goes on until the client closes, and the 226 sent afterwards
                           // must not turn the failure into a success.
                           S.sendDataWithoutEnd(std::string(4096, 'x'), 1).send("226 Transfer complete.\r\n");
                       }),
        [&](FRecorder& Events) {
            watchedTransfer(Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
                                        false, TEXT("file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad))
                ->Activate();
        },
        2);
    const size_t Written = Local.read("file.bin").size();
    EXPECT_GT(Written, 1000u);
    // Up to 1 MiB beyond the size is accepted, because the client notices the excess only after a
    // read has been written.
    EXPECT_LE(Written, 1000u + 1048576u);
    // The percent goes past 100: 4096 bytes written of 1000 give 409.
    EXPECT_EQ(Seen, downloadFail(static_cast<int64>(Written),
                                 static_cast<int>(static_cast<float>(Written) / 1000.0f * 100.0f)));
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
}

// A server that stops reading leaves the upload no room; a cancel still ends it within about a second, and the
// control connection stays in step.
TEST_F(ScriptedTransfer, CancelEndsAnUploadTheServerStoppedReading)
{
    FTemporaryDirectory Local;
    Local.write("up.bin", patternBytes(16 * 1048576, 13));
    FScriptedSession Session(ETestAddressFamily::IPv4);
    const int DataPort = Session.Server.openPassiveListener();
    // Two signals between the server's script and the client's action, which run at the same time,
    // hence the atomics. Stalled says that the server has stopped before reading; Released lets it
    // go on.
    std::atomic<bool> Stalled{false};
    std::atomic<bool> Released{false};
    const std::vector<std::string> Seen = Session.run(
        [&](FScriptedFtpServer& S) {
            typeAndSize(S, "up.bin", "550 No such file.\r\n");
            passive(S, reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
            S.expectLine("STOR up.bin").acceptData().send("150 Ok to send data.\r\n");
            // The condition doubles as the signal: its first evaluation shows that the 150 has
            // been sent, and it holds the script here, reading nothing, until the test releases
            // it.
            S.waitUntil([&] {
                Stalled = true;
                return Released.load();
            });
            S.closeData().send("426 Connection closed; transfer aborted.\r\n");
        },
        [&](FRecorder& Events) {
            startUpload("up.bin", nullptr, "")(Events, Local);
            EXPECT_TRUE(pumpUntil([&] { return Stalled.load(); }, 10));
            // The loop reports once a second while blocks go through: a longer quiet means that the connection's
            // buffers are full and the upload is stalled.
            int Reports = 0;
            // Each pass waits up to 1.5 s for a new entry. A quiet of that length ends the loop;
            // ten passes with news mean that the upload still finds room, and the check below
            // fails.
            for (size_t Seen = Events.entries().size();
                 Reports < 10 && pumpUntil([&] { return Events.entries().size() > Seen; }, 1.5); ++Reports)
                Seen = Events.entries().size();
            EXPECT_LT(Reports, 10) << "the upload went on without a reading server";
            UTarnwickBPLibrary::cancelFileTransfer();
            // The end event must come while the server is still held back, so the cancel ended the
            // upload and not the server's close.
            EXPECT_TRUE(pumpUntil(
                [&] {
                    return std::any_of(Events.entries().begin(), Events.entries().end(),
                                       [](const std::string& Entry) { return Entry.rfind("upload end ", 0) == 0; });
                },
                3))
                << "the cancel did not end the stalled upload";
            // Only after the check above: released earlier, the server would close the connection
            // itself and hide a cancel that does nothing.
            Released = true;
        },
        5);
    ASSERT_EQ(Seen.size(), 5u);
    EXPECT_THAT(Seen[0], testing::StartsWith("OnProgress  "));
    EXPECT_THAT(Seen[1], testing::StartsWith("upload end "));
    // After the loop's last pair comes a failure in three parts with the server's 426 as its text,
    // which shows that the reply was read and matched to this upload.
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 2, Seen.end()),
              failure(false, "426 Connection closed; transfer aborted.\r\n",
                      "Server Error : 426 Connection closed; transfer aborted.\r\n"));
    EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
}
