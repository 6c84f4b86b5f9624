// The control connection against a scripted server: framing of replies, login outcomes and their event order,
// refused command lines, and what the log shows.
#include "ClientEventRecorder.h"
#include "LogRecorder.h"
#include "ScriptedFtpSession.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"
#include "TemporaryDirectory.h"
#include "TestScopes.h"

#include <gmock/gmock.h>

#include <functional>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace
{
using FEvents = FClientEventRecorder;

// In the failure expectations this entry comes before the login's own report, because the client
// closes the connection first and reports the failed login afterwards.
const std::string Closed = FEvents::status(false, 0, "FTP connection closed.");
// Takes the place of a reply once the connection is lost: the connection event and the OnFail pin
// carry the same text, with code 0.
const std::string Broken = "TCP connection broken.";
// Stands in for the server's reply when a line is held back. A refused login line and a refused
// raw command give the same text.
const std::string Refused = "FTP Client: Command refused: line break in argument.";
const std::string TooLong = "TCP connection closed: server reply over 1 MiB.";

// Runs the client's async nodes against a scripted server and records events and pins in one list,
// so that a test can check their order across both. The tests script the server, start it, act,
// wait for a number of entries and then compare.
class ControlChannel : public testing::Test
{
protected:
    void SetUp() override
    {
        // The engine is started before the recorder is made. The recorder is held by pointer so
        // that TearDown can end it at a chosen moment.
        startEngineForTests();
        Events = std::make_unique<FEvents>();
    }
    void TearDown() override
    {
        // The recorder goes first and unbinds itself, so what the disconnect below causes is not
        // recorded. gtest also calls TearDown after a failed ASSERT, and by then the servers,
        // which are locals of the test body, are gone.
        Events.reset();
        FIdleClientOnExit::leaveClientIdle();
    }

    // Activates a connect node whose pins are recorded with the client's events.
    void connect(const FScriptedFtpServer& Server, const std::string& User = "bob", const std::string& Password = "pw",
                 bool Utf8 = true)
    {
        connectTo(Server.host(), Server.port(), User, Password, Utf8);
    }

    // Takes a bare host and port, so that the connect failures can aim at targets with no scripted
    // server behind them.
    void connectTo(const std::string& Host, int Port, const std::string& User = "bob",
                   const std::string& Password = "pw", bool Utf8 = true)
    {
        UFTP_ConnectAsyncNode* Node = UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(
            FString(Host), Port, FString(User), FString(Password), true, Utf8);
        // Both pins are watched before Activate, so that no result can arrive unrecorded. A
        // finished connect adds two entries when nothing goes wrong on the way: the connection
        // event, then one of these pins.
        Events->watch(Node->OnSuccess, Node, "OnSuccess");
        Events->watch(Node->OnFail, Node, "OnFail");
        Node->Activate();
    }

    // The client puts a space after the command even when the parameter is empty, which is why the
    // scripts expect "NOOP " and "STAT " with a space at the end.
    void command(const std::string& Command, const std::string& Parameter)
    {
        UFTP_CommandAsyncNode* Node =
            UFTP_CommandAsyncNode::sendFTP_CommandAsyncNode(FString(Command), FString(Parameter));
        Events->watch(Node->OnFinish, Node, "OnFinish");
        Node->Activate();
    }

    // The pin carries the server's reply to QUIT, or an empty text when there was no connection.
    // With a connection, the Closed entry comes before the pin.
    void disconnect()
    {
        UFTP_DisconnectAsyncNode* Node = UFTP_DisconnectAsyncNode::disconnectFTP_ServerAsncNode();
        Events->watch(Node->OnFinish, Node, "OnFinish");
        Node->Activate();
    }

    const std::vector<std::string>& events() const { return Events->entries(); }
    // Count is the total since the start of the test, not the number of new entries, so successive
    // waits in one test pass growing numbers.
    bool waitForEvents(size_t Count) { return Events->waitForEntries(Count); }

    FLogRecorder Log;
    std::unique_ptr<FEvents> Events;
};
} // namespace

// The pauses cut the greeting inside both of its codes. A reader that took each piece for a reply
// would judge "22", and one that stopped at the first line end would take "220-Welcome" and leave
// "220 ready" to answer USER.
TEST_F(ControlChannel, ReadsSplitAndMultiLineRepliesWholeAndRunsASession)
{
    FScriptedFtpServer Server;
    // The greeting comes in three pieces and is itself multi-line; the login reply is multi-line in one piece.
    Server.send("22").pause(100).send("0-Welcome\r\n22").pause(100).send("0 ready\r\n");
    Server.expectLine("USER bob").send("331 password please\r\n").expectLine("PASS pw");
    Server.send("230-Hello\r\n230-more text\r\n230 logged in\r\n");
    // Expected because connect() leaves Utf8 at true. The login is still reported with the text of
    // the 230 reply, so this 200 must not replace it as the result.
    Server.expectLine("OPTS UTF8 ON").send("200 always\r\n");
    Server.expectLine("NOOP ").send("200 fine\r\n");
    scriptQuit(Server);
    Server.start();
    const std::string LoginReply = "230-Hello\r\n230-more text\r\n230 logged in\r\n";

    connect(Server);
    ASSERT_TRUE(waitForEvents(2));
    command("NOOP", "");
    ASSERT_TRUE(waitForEvents(3));
    disconnect();
    // The disconnect adds two entries to the three before: Closed, then the pin with the reply to
    // QUIT.
    ASSERT_TRUE(waitForEvents(5));

    EXPECT_THAT(events(),
                ElementsAre(FEvents::connection(true, 230, LoginReply), FEvents::pin("OnSuccess", LoginReply),
                            FEvents::pin("OnFinish", "200 fine\r\n"), Closed, FEvents::pin("OnFinish", "221 bye\r\n")));
    // Failures are read only once the script has ended, since until then a later step could still
    // fail.
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
    // Compares the raw bytes, so the line ends and the space after NOOP count, and a line sent in
    // addition would show too.
    EXPECT_EQ(Server.receivedControlBytes(), "USER bob\r\nPASS pw\r\nOPTS UTF8 ON\r\nNOOP \r\nQUIT\r\n");
    // The greeting came in three pieces but is echoed once and whole.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Server:< 220-Welcome\r\n220 ready\r\n")), 1);
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> NOOP \r\n")), 1);
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client: Connection closed and destroyed.")), 1);
}

// Both lines arrive together, so the client already holds the 421 when it is about to send USER.
// If the 421 stayed in line, it would answer USER, the 331 would answer PASS, and every later
// reply would be one command late.
TEST_F(ControlChannel, TakesTwoRepliesOfOneSegmentOneAtATimeAndDropsTheUnaskedOne)
{
    FScriptedFtpServer Server;
    // The 421 answers no command: it must not be taken as the reply to USER.
    Server.send("220 ready\r\n421 unasked\r\n").expectLine("USER bob").send("331 password please\r\n");
    Server.expectLine("PASS pw").send("230 logged in\r\n");
    Server.start();

    // With Utf8 false the client sends no OPTS line, so the script needs no step for it.
    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));

    EXPECT_EQ(events()[0], FEvents::connection(true, 230, "230 logged in\r\n"));
    EXPECT_EQ(Log.count(ELogVerbosity::Warning,
                        TEXT("FTP Client: Dropped a reply that no command asked for: 421 unasked\r\n")),
              1);
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

namespace
{
// One way in which a login fails: what the server does, and the entries and the log line that must
// follow.
struct FLoginFailure
{
    const char* Name;
    // Fills in the script of a server that has not been started yet.
    std::function<void(FScriptedFtpServer&)> Script;
    // The events and pins after the connect, in order.
    std::vector<std::string> Expected;
    // The whole log line, including the line end of the quoted reply.
    const TCHAR* Warning;
};

// gtest finds this function through the namespace of its argument, so it must stay in the same
// namespace as the type. Failure messages then show the case's name and not the bytes of the
// struct.
void PrintTo(const FLoginFailure& Case, std::ostream* Out) { *Out << Case.Name; }

// Code is the reply's own only for a rejected password, 530. For an unexpected reply it is 0,
// although the text still begins with a code, as in "421 too many users".
std::vector<std::string> closedThenFailed(int Code, const std::string& Reply)
{
    return {Closed, FEvents::connection(false, Code, Reply), FEvents::pin("OnFail", Reply)};
}

// A suite of its own, because INSTANTIATE_TEST_SUITE_P runs every TEST_P of the suite it names
// with each case.
class LoginFailures : public ControlChannel, public testing::WithParamInterface<FLoginFailure>
{
};
} // namespace

TEST_P(LoginFailures, CloseTheConnectionAndReportInOrder)
{
    FScriptedFtpServer Server;
    GetParam().Script(Server);
    Server.start();

    connect(Server);
    ASSERT_TRUE(waitForEvents(GetParam().Expected.size()));

    EXPECT_THAT(events(), ElementsAreArray(GetParam().Expected));
    // The worker writes the warning after it has posted the reports.
    EXPECT_TRUE(Log.waitFor(ELogVerbosity::Warning, GetParam().Warning));
    // waitFor is content with one match; the count makes sure that the failure is not logged
    // twice.
    EXPECT_EQ(Log.count(ELogVerbosity::Warning, GetParam().Warning), 1);
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFailures,
    testing::Values(
        FLoginFailure{"WrongPassword",
                      [](FScriptedFtpServer& Server) {
                          Server.send("220 ready\r\n").expectLine("USER bob").send("331 password please\r\n");
                          Server.expectLine("PASS pw").send("530 Login incorrect.\r\n");
                          // A failed login still ends with QUIT, so the script has to expect it
                          // and answer.
                          scriptQuit(Server);
                      },
                      closedThenFailed(530, "530 Login incorrect.\r\n"),
                      TEXT("FTP Client: Authentication failed: 530 Login incorrect.\r\n")},
        FLoginFailure{"GreetingNot220",
                      [](FScriptedFtpServer& Server) {
                          // The script has no step for USER: after a greeting other than 220 the
                          // next line from the client must be QUIT.
                          Server.send("421 too many users\r\n");
                          scriptQuit(Server);
                      },
                      closedThenFailed(0, "421 too many users\r\n"),
                      TEXT("FTP Client: Unexpected server response: 421 too many users\r\n")},
        FLoginFailure{"LoggedInWithoutPassword",
                      [](FScriptedFtpServer& Server) {
                          // The client does not take this 230 as a login, since it comes where the
                          // request for a password should. It is reported like any other
                          // unexpected reply, with code 0.
                          Server.send("220 ready\r\n").expectLine("USER bob").send("230 no password needed\r\n");
                          scriptQuit(Server);
                      },
                      closedThenFailed(0, "230 no password needed\r\n"),
                      TEXT("FTP Client: Unexpected server response: 230 no password needed\r\n")},
        FLoginFailure{"PasswordReplyNeither230Nor530",
                      [](FScriptedFtpServer& Server) {
                          Server.send("220 ready\r\n").expectLine("USER bob").send("331 password please\r\n");
                          // Neither success nor a rejected password, so the warning speaks of an
                          // unexpected response and not of failed authentication.
                          Server.expectLine("PASS pw").send("500 what\r\n");
                          scriptQuit(Server);
                      },
                      closedThenFailed(0, "500 what\r\n"),
                      TEXT("FTP Client: Unexpected server response: 500 what\r\n")},
        // Costs the 3-s wait for the greeting.
        FLoginFailure{"SilentServer", [](FScriptedFtpServer& Server) { scriptQuit(Server); }, closedThenFailed(0, ""),
                      TEXT("FTP Client: Unexpected server response: ")},
        // The reader reports the break itself, once for the user reply and once for the reply to QUIT.
        FLoginFailure{
            "ClosedInMidExchange",
            [](FScriptedFtpServer& Server) { Server.send("220 ready\r\n").expectLine("USER bob").closeControl(); },
            {FEvents::connection(false, 0, Broken), FEvents::connection(false, 0, Broken), Closed,
             FEvents::connection(false, 0, Broken), FEvents::pin("OnFail", Broken)},
            TEXT("FTP Client: Unexpected server response: TCP connection broken.")}),
    FCaseName());

namespace
{
// A target to which no connection can be made. A refused port and texts that are no addresses must
// end in the same report.
struct FConnectFailure
{
    const char* Name;
    const char* Host;
    // 0: a loopback port where nothing listens.
    int Port;
};

void PrintTo(const FConnectFailure& Case, std::ostream* Out) { *Out << Case.Name; }

class ConnectFailures : public ControlChannel, public testing::WithParamInterface<FConnectFailure>
{
};
} // namespace

TEST_P(ConnectFailures, ReportThatTheServerCannotBeReached)
{
    // The port is looked up when the test runs, because a fixed one might have a listener on the
    // machine.
    const int Port = GetParam().Port ? GetParam().Port : freeLoopbackPort(ETestAddressFamily::IPv4);
    connectTo(GetParam().Host, Port);
    ASSERT_TRUE(waitForEvents(2));

    // The text names the host just as it was given, and the event and the pin share it. No Closed
    // entry is expected, since no connection was ever open.
    const std::string Text = std::string("Can't connect to ") + GetParam().Host + " on port " + std::to_string(Port);
    EXPECT_THAT(events(), ElementsAre(FEvents::connection(false, 0, Text), FEvents::pin("OnFail", Text)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectFailures,
                         testing::Values(FConnectFailure{"Refused", "127.0.0.1", 0},
                                         FConnectFailure{"LiteralThatIsNoAddress", "1.2.3.999", 21},
                                         FConnectFailure{"ColonTextThatIsNoAddress", "no:address", 2121}),
                         FCaseName());

TEST_F(ControlChannel, ConnectWhileConnectedClosesTheOldConnectionFirst)
{
    FScriptedFtpServer First;
    scriptLogin(First);
    // Only the first script ends with QUIT: the second connect makes the client leave the first
    // server in order, while the second connection is still open when the checks run.
    scriptQuit(First);
    First.start();
    FScriptedFtpServer Second;
    scriptLogin(Second);
    Second.start();

    connect(First, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    connect(Second, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(5));

    // Skips the two entries of the first login. Closed must come before the report of the new
    // login, which shows that the old connection was ended first.
    EXPECT_THAT(std::vector<std::string>(events().begin() + 2, events().end()),
                ElementsAre(Closed, FEvents::connection(true, 230, "230 logged in\r\n"),
                            FEvents::pin("OnSuccess", "230 logged in\r\n")));
    ASSERT_TRUE(First.waitUntilDone());
    EXPECT_THAT(First.failures(), IsEmpty());
    EXPECT_THAT(First.receivedLines(), ElementsAre("USER bob", "PASS pw", "QUIT"));
    ASSERT_TRUE(Second.waitUntilDone());
    EXPECT_THAT(Second.failures(), IsEmpty());
}

// The UTF-8 option is off here, so the name must go out as UTF-8 even though the client has not
// sent OPTS UTF8 ON.
TEST_F(ControlChannel, SendsAUserNameBeyondAsciiAsUtf8)
{
    FScriptedFtpServer Server;
    // A two-byte character (C3 BC) and a three-byte one (E6 97 A5). A hex escape takes in every
    // hex digit that follows, so a changed name must not have one directly after an escape.
    scriptLogin(Server, "J\xC3\xBCrgen \xE6\x97\xA5");
    Server.start();

    connect(Server, "J\xC3\xBCrgen \xE6\x97\xA5", "pw", false);
    ASSERT_TRUE(waitForEvents(2));

    EXPECT_EQ(events()[0], FEvents::connection(true, 230, "230 logged in\r\n"));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
    EXPECT_EQ(Server.receivedControlBytes(), "USER J\xC3\xBCrgen \xE6\x97\xA5\r\nPASS pw\r\n");
}

TEST_F(ControlChannel, NeverLogsThePassword)
{
    // A text that occurs nowhere else in the session, so finding it in the log can only mean that
    // the password was written.
    const std::string Password = "Secr3t-Pass";
    FScriptedFtpServer Server;
    Server.send("220 ready\r\n").expectLine("USER bob").send("331 password please\r\n");
    Server.expectLine("PASS " + Password).send("530 Login incorrect.\r\n");
    scriptQuit(Server);
    Server.start();

    connect(Server, "bob", Password);
    ASSERT_TRUE(waitForEvents(3));

    // The last line of the login, which quotes the server's reply.
    EXPECT_TRUE(
        Log.waitFor(ELogVerbosity::Warning, TEXT("FTP Client: Authentication failed: 530 Login incorrect.\r\n")));
    // The masked line shows that the PASS command does reach the log, so the password is missing
    // there because it was replaced and not because the line was left out.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> PASS ********\r\n")), 1);
    EXPECT_FALSE(Log.anyContains(FString(Password)));
    // An empty log would pass the check above without proving anything.
    EXPECT_FALSE(Log.lines().empty());
}

TEST_F(ControlChannel, MasksAPasswordLineInAnyLetterCase)
{
    const char* const Commands[] = {"pass", "Pass", "pAsS"};
    FScriptedFtpServer Server;
    scriptLogin(Server);
    // The server must receive the command in the letter case that was given; the masking concerns
    // the log alone.
    for (const char* Command : Commands)
        Server.expectLine(std::string(Command) + " Secr3t-Pass").send("503 Login with USER first.\r\n");
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    for (const char* Command : Commands)
        command(Command, "Secr3t-Pass");
    ASSERT_TRUE(waitForEvents(5));

    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
    // Three raw commands and the PASS of the login itself make 4. The masked line reads PASS in
    // capitals whatever was sent.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> PASS ********\r\n")), 4);
    // Looks for the first part only, so a password that was masked in part would be found as well.
    EXPECT_FALSE(Log.anyContains(TEXT("Secr3t")));
}

// The server's bytes come in two reads that split the two bytes of "\xC3\xA9": the reply holds the character
// whole, and the echo of the first piece holds back its incomplete end.
TEST_F(ControlChannel, ReadsACharacterSplitAcrossTwoReadsWhole)
{
    FScriptedFtpServer Server;
    scriptLogin(Server);
    // C3 opens a two-byte character, so this piece ends in the middle of it.
    Server.expectLine("NOOP ").send("200 caf\xC3");
    // The second byte is held back until the first piece is in the log. This forces two separate
    // reads, which a pause alone would not guarantee, and it requires the echo to stop before the
    // lone C3.
    Server.waitUntil([this] { return Log.count(ELogVerbosity::Display, TEXT("FTP Server:< 200 caf")) == 1; });
    Server.send("\xA9 ok\r\n");
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    command("NOOP", "");
    ASSERT_TRUE(waitForEvents(3));

    EXPECT_EQ(events()[2], FEvents::pin("OnFinish", "200 caf\xC3\xA9 ok\r\n"));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
    // The finished reply is echoed from its beginning and not just from the second piece, so the
    // log has "200 caf" and later this whole line.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Server:< 200 caf\u00E9 ok\r\n")), 1);
}

namespace
{
// A login in which the user name or the password contains a line break.
struct FRefusedLine
{
    const char* Name;
    std::string User;
    std::string Password;
    // What the server must see before the client's QUIT.
    std::function<void(FScriptedFtpServer&)> ScriptBeforeQuit;
};

void PrintTo(const FRefusedLine& Case, std::ostream* Out) { *Out << Case.Name; }

class RefusedLines : public ControlChannel, public testing::WithParamInterface<FRefusedLine>
{
};
} // namespace

// A line break in an argument would end the command early and turn the rest into a command of its
// own: "bob\r\nDELE x" would reach the server as USER bob followed by DELE x.
TEST_P(RefusedLines, FailTheLoginWithoutSendingTheLine)
{
    FScriptedFtpServer Server;
    GetParam().ScriptBeforeQuit(Server);
    // QUIT is the next line that the script accepts, so any part of the refused line that was sent
    // would make the script fail.
    scriptQuit(Server);
    Server.start();

    connect(Server, GetParam().User, GetParam().Password);
    ASSERT_TRUE(waitForEvents(3));

    EXPECT_THAT(events(), ElementsAre(Closed, FEvents::connection(false, 0, Refused), FEvents::pin("OnFail", Refused)));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
    EXPECT_TRUE(Log.waitFor(ELogVerbosity::Warning,
                            FString(TEXT("FTP Client: Unexpected server response: ")) + FString(Refused)));
    // The rest of the refused argument must not show up in an echo or in the warning either.
    EXPECT_FALSE(Log.anyContains(TEXT("DELE")));
}

// The cases cover both login lines, one with CR and LF and one with LF alone. A lone CR is left to
// the raw command test that follows.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedLines,
                         testing::Values(FRefusedLine{"UserWithCarriageReturnAndLineFeed", "bob\r\nDELE x", "pw",
                                                      [](FScriptedFtpServer& Server) { Server.send("220 ready\r\n"); }},
                                         FRefusedLine{"PasswordWithLineFeed", "bob", "pw\nDELE x",
                                                      [](FScriptedFtpServer& Server) {
                                                          // The user name is fine here, so USER is sent and
                                                          // answered, and only the PASS line is held back.
                                                          Server.send("220 ready\r\n")
                                                              .expectLine("USER bob")
                                                              .send("331 password please\r\n");
                                                      }}),
                         FCaseName());

TEST_F(ControlChannel, RefusesARawCommandWithALineBreakAndStaysInStep)
{
    FScriptedFtpServer Server;
    scriptLogin(Server);
    Server.expectLine("NOOP ").send("200 fine\r\n");
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    // The refusal comes from the client, so the command must finish without waiting for the
    // server. Unlike a refused login line, it leaves the connection open.
    command("SITE", "x\rDELE y");
    command("NOOP", "");
    ASSERT_TRUE(waitForEvents(4));

    EXPECT_EQ(events()[2], FEvents::pin("OnFinish", Refused));
    // Had the refused command waited for a reply, it would have taken this one and left NOOP
    // without an answer.
    EXPECT_EQ(events()[3], FEvents::pin("OnFinish", "200 fine\r\n"));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
    // SITE is missing from the list, so not even its part before the line break was sent.
    EXPECT_THAT(Server.receivedLines(), ElementsAre("USER bob", "PASS pw", "NOOP "));
}

TEST_F(ControlChannel, DisconnectWithoutConnectionCompletesWithAnEmptyText)
{
    disconnect();
    // Reports arrive in the worker's order, so a status event of the disconnect would come before these.
    const int Port = freeLoopbackPort(ETestAddressFamily::IPv4);
    connectTo("127.0.0.1", Port);
    // One pin from the disconnect and two entries from the connect that fails.
    ASSERT_TRUE(waitForEvents(3));

    const std::string Text = "Can't connect to 127.0.0.1 on port " + std::to_string(Port);
    EXPECT_THAT(events(), ElementsAre(FEvents::pin("OnFinish", ""), FEvents::connection(false, 0, Text),
                                      FEvents::pin("OnFail", Text)));
}

namespace
{
// One multi-line reply to STAT, cut in two. Unfinished becomes the answer to STAT and LateTail has
// to be dropped.
struct FLateTailCase
{
    const char* Name;
    // What arrives before the 3-s wait runs out, and what comes 1.5 s after it.
    std::string Unfinished;
    std::string LateTail;
};

void PrintTo(const FLateTailCase& Case, std::ostream* Out) { *Out << Case.Name; }

class LateTails : public ControlChannel, public testing::WithParamInterface<FLateTailCase>
{
};
} // namespace

// A multi-line reply still unfinished after the wait is answered as it stands; the lines that end it come
// later and must not answer the next command.
TEST_P(LateTails, AreDroppedAndTheNextCommandGetsItsOwnReply)
{
    FScriptedFtpServer Server;
    scriptLogin(Server);
    // The client gives up on STAT after about 3 s and sends NOOP while the script is still in its
    // pause. The tail then leaves at 4.5 s, just when the client is waiting for the reply to NOOP,
    // which is the moment at which it could be mistaken for that reply.
    Server.expectLine("STAT ").send(GetParam().Unfinished).pause(4500).send(GetParam().LateTail);
    Server.expectLine("NOOP ").send("200 fine\r\n");
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    // Both commands are queued at once; NOOP goes out as soon as STAT has been answered.
    command("STAT", "");
    command("NOOP", "");
    ASSERT_TRUE(waitForEvents(4));

    EXPECT_EQ(events()[2], FEvents::pin("OnFinish", GetParam().Unfinished));
    EXPECT_EQ(events()[3], FEvents::pin("OnFinish", "200 fine\r\n"));
    const FString Dropped = FString(TEXT("FTP Client: Dropped a reply that no command asked for: "));
    // The tail is dropped as one piece, with a single warning that quotes all of it, even when it
    // has two lines.
    EXPECT_EQ(Log.count(ELogVerbosity::Warning, Dropped + FString(GetParam().LateTail)), 1);
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

// In WholeLines the tail contains " 200 inner", whose leading space keeps it from being a reply
// line with a code. CutInsideTheFirstLine breaks off after "211-start 211 ", so the client must
// remember that it is inside a line: the second 211 there ends nothing, and "of status" continues
// the same line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LateTails,
    testing::Values(FLateTailCase{"WholeLines", "211-start of status\r\n", " 200 inner\r\n211 late end of status\r\n"},
                    FLateTailCase{"CutInsideTheFirstLine", "211-start 211 ", "of status\r\n211 late end\r\n"}),
    [](const testing::TestParamInfo<FLateTailCase>& Info) { return std::string(Info.param.Name); });

// The rest of a multi-line reply that never comes costs the command after it nothing: the next reply line with
// a code of its own begins that command's reply.
TEST_F(ControlChannel, AnUnfinishedReplyWhoseRestNeverComesLeavesLaterRepliesInStep)
{
    FScriptedFtpServer Server;
    scriptLogin(Server);
    Server.expectLine("STAT ").send("211-start of status\r\n");
    // The two NOOP replies differ in their text, so an answer that went to the wrong command would
    // show in the events.
    Server.expectLine("NOOP ").send("200 first\r\n").expectLine("NOOP ").send("200 second\r\n");
    Server.expectLine("PWD ").send("257 \"/home\" is the current directory\r\n");
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    for (const char* Command : {"STAT", "NOOP", "NOOP", "PWD"})
        command(Command, "");
    // Two entries from the login and one pin for each of the four commands.
    ASSERT_TRUE(waitForEvents(6));

    EXPECT_THAT(std::vector<std::string>(events().begin() + 2, events().end()),
                ElementsAre(FEvents::pin("OnFinish", "211-start of status\r\n"), FEvents::pin("OnFinish", "200 first\r\n"),
                            FEvents::pin("OnFinish", "200 second\r\n"),
                            FEvents::pin("OnFinish", "257 \"/home\" is the current directory\r\n")));
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Server:< 200 first\r\n")), 1);
    // The count compares whole lines, or "200 first" would match here as well. An echo with
    // nothing after the prefix must not be written.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Server:< ")), 0);
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

// Some small servers end their lines with LF alone, which ends no reply line: each reply is what came within
// the wait, also after a greeting that looks like the start of a multi-line reply.
TEST_F(ControlChannel, LogsInAndAnswersAServerWhoseLinesEndWithLineFeedAlone)
{
    // None of the four replies has a line end that the reader accepts, so each one costs the full
    // 3-s wait and the test takes about 12 s.
    FScriptedFtpServer Server;
    Server.send("220-Welcome\n220 Ready\n").expectLine("USER bob").send("331 password please\n");
    Server.expectLine("PASS pw").send("230 logged in\n").expectLine("NOOP ").send("200 fine\n");
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    command("NOOP", "");
    ASSERT_TRUE(waitForEvents(3));

    // The replies are passed on with their bare LF; the client does not turn it into CR LF.
    EXPECT_THAT(events(), ElementsAre(FEvents::connection(true, 230, "230 logged in\n"),
                                      FEvents::pin("OnSuccess", "230 logged in\n"), FEvents::pin("OnFinish", "200 fine\n")));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

namespace
{
// A point in the session at which the server starts a reply and never finishes it.
struct FEndlessReplyCase
{
    const char* Name;
    // The server's side after the accept; it ends with a step that sends until the client closes.
    std::function<void(FScriptedFtpServer&)> Script;
    // The raw command whose reply has no end, after a login without UTF-8; none: the connect's own reply.
    const char* Command;
    // Only the entries of the job that reads the endless reply. The test itself adds the pin of
    // the disconnect that is queued behind it.
    std::vector<std::string> Expected;
};

void PrintTo(const FEndlessReplyCase& Case, std::ostream* Out) { *Out << Case.Name; }

// Contains no line end, so it can never complete a reply line. Sixteen of these blocks make 1 MiB
// (16 x 65536 = 1048576), so the bound is reached after about that many.
const std::string EndlessBytes(65536, 'x');

// The reader reports the lost connection, and the failed login reports it once more. There is no
// Closed entry, because no connection is left to close. This constant uses TooLong and must stay
// below it, since both are initialised in the order of their definitions.
const std::vector<std::string> FailedConnect = {FEvents::connection(false, 0, TooLong),
                                                FEvents::connection(false, 0, TooLong),
                                                FEvents::pin("OnFail", TooLong)};
// A raw command has no connection event of its own, so the reader's report is the only one before
// the pin.
const std::vector<std::string> FailedCommand = {FEvents::connection(false, 0, TooLong),
                                                FEvents::pin("OnFinish", TooLong)};

class EndlessReplies : public ControlChannel, public testing::WithParamInterface<FEndlessReplyCase>
{
};
} // namespace

// A reply that never ends closes the connection once it passes its bound; the job that read it fails with
// that reason, and the next job finds no connection.
TEST_P(EndlessReplies, CloseTheConnectionAndFailTheJob)
{
    FScriptedFtpServer Server;
    GetParam().Script(Server);
    Server.start();

    // UTF-8 is on only when the connect itself is under test, which the Utf8OptionReply case
    // needs. The command cases log in without it, because their scripts have no OPTS step.
    connect(Server, "bob", "pw", GetParam().Command == nullptr);
    if (GetParam().Command)
        command(GetParam().Command, "");
    // Queued without waiting for the job before it, so it runs right after that job has failed.
    disconnect();
    std::vector<std::string> Expected = GetParam().Expected;
    // The empty text proves that the connection was gone: with a connection, the pin would carry
    // the reply to QUIT.
    Expected.push_back(FEvents::pin("OnFinish", ""));
    // The command cases begin with the two entries of a login that succeeds; the connect cases
    // have nothing in front of Expected.
    ASSERT_TRUE(waitForEvents(Expected.size() + (GetParam().Command ? 2 : 0)));

    EXPECT_THAT(std::vector<std::string>(events().end() - Expected.size(), events().end()), ElementsAreArray(Expected));
    // The events may give the reason more than once, but the log must have it a single time.
    EXPECT_EQ(Log.count(ELogVerbosity::Warning, FString(TEXT("FTP Client: ")) + FString(TooLong)), 1);
    // The step that sends without end ends when the client closes.
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndlessReplies,
    testing::Values(
        FEndlessReplyCase{"Greeting", [](FScriptedFtpServer& S) { S.send("220 ").sendWithoutEnd(EndlessBytes); },
                          nullptr, FailedConnect},
        FEndlessReplyCase{"UserReply",
                          [](FScriptedFtpServer& S) {
                              S.send("220 ready\r\n").expectLine("USER bob").send("331 ").sendWithoutEnd(EndlessBytes);
                          },
                          nullptr, FailedConnect},
        FEndlessReplyCase{"PasswordReply",
                          [](FScriptedFtpServer& S) {
                              S.send("220 ready\r\n").expectLine("USER bob").send("331 password please\r\n");
                              S.expectLine("PASS pw").send("230 ").sendWithoutEnd(EndlessBytes);
                          },
                          nullptr, FailedConnect},
        // The reply to the option is not judged, but a login whose connection is gone did not succeed.
        FEndlessReplyCase{"Utf8OptionReply",
                          [](FScriptedFtpServer& S) {
                              scriptLogin(S);
                              S.expectLine("OPTS UTF8 ON").send("200 ").sendWithoutEnd(EndlessBytes);
                          },
                          nullptr, FailedConnect},
        FEndlessReplyCase{"OneLineWithoutEnd",
                          [](FScriptedFtpServer& S) {
                              scriptLogin(S);
                              // The text after "200 " runs on without a line end, so it is the
                              // length of a single line that passes the bound here.
                              S.expectLine("NOOP ").send("200 ").sendWithoutEnd(EndlessBytes);
                          },
                          "NOOP", FailedCommand},
        FEndlessReplyCase{"MultiLineWithoutLastLine",
                          [](FScriptedFtpServer& S) {
                              scriptLogin(S);
                              // These lines are complete, but they begin with a space and not with
                              // "211 ", so none of them ends the reply. The bound must therefore
                              // cover the reply as a whole and not one line.
                              S.expectLine("STAT ").send("211-status\r\n").sendWithoutEnd(" more status\r\n");
                          },
                          "STAT", FailedCommand}),
    [](const testing::TestParamInfo<FEndlessReplyCase>& Info) { return std::string(Info.param.Name); });

// A long reply within the bound is answered whole; its echo does not repeat it piece after piece.
TEST_F(ControlChannel, AnswersAReplyLineOf200000CharactersAndEchoesItOnce)
{
    // 4 + 200000 x 3 + 2 = 600006 bytes, well below the bound of 1048576.
    std::string Reply = "200 ";
    for (int Index = 0; Index < 200000; ++Index)
        Reply += "\xE6\x97\xA5";
    Reply += "\r\n";
    FScriptedFtpServer Server;
    scriptLogin(Server);
    // In pieces that also cut characters apart.
    Server.expectLine("NOOP ");
    // Ten pieces. A character starts at offset 4 + 3n, so the first cut, at 60001, falls between
    // two characters, the second, at 120002, one byte into a character, and the third, at 180003,
    // two bytes into one. All three positions then repeat.
    for (size_t Start = 0; Start < Reply.size(); Start += 60001)
        Server.send(Reply.substr(Start, 60001)).pause(20);
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    command("NOOP", "");
    ASSERT_TRUE(waitForEvents(3));

    EXPECT_EQ(events()[2], FEvents::pin("OnFinish", Reply));
    size_t Echoed = 0;
    for (const FLogLine& Line : Log.lines())
    {
        if (Line.Text.StartsWith(TEXT("FTP Server:< ")))
            Echoed += Line.Text.Len();
    }
    // Len counts characters and not bytes, so one full echo comes to a little over 200000. If each
    // of the ten pieces were echoed with all that came before it, the sum would be about 55 x
    // 20000 = 1100000.
    EXPECT_LT(Echoed, 2 * 200000u);
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

namespace
{
// Lowers the worker's time bound of a reply for one test.
class FReplyTimeLimit
{
public:
    // The limit is a static member of the worker class and thus holds for the whole process, so it
    // has to be put back for the tests that follow.
    explicit FReplyTimeLimit(int32 Seconds) { FTarnwickThread::replyTimeLimitSeconds = Seconds; }
    ~FReplyTimeLimit() { FTarnwickThread::replyTimeLimitSeconds = Saved; }

private:
    // Member initialisers run before the constructor's body, so this holds the limit from before
    // the change.
    const int32 Saved = FTarnwickThread::replyTimeLimitSeconds;
};
} // namespace

// A reply that drips, each byte inside the 3-s wait, is ended by the time bound; the job queued behind it runs.
TEST_F(ControlChannel, ClosesTheConnectionWhenAReplyDripsPastItsTimeBound)
{
    // Set before the connect, so that no job of this test reads the old limit.
    const FReplyTimeLimit Limit(5);
    // The text quotes the limit, so its 5 must change together with the one above.
    const std::string TooSlow = "TCP connection closed: server reply not complete within 5 s.";
    FScriptedFtpServer Server;
    scriptLogin(Server);
    // One byte every 2000 ms keeps each gap below the 3-s wait, so silence never ends this reply;
    // only the limit on its total time can.
    Server.expectLine("NOOP ").send("200 ").sendWithoutEnd("x", 2000);
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    command("NOOP", "");
    disconnect();
    // Two entries from the login, two from the failed command and one from the disconnect, which
    // finds no connection and so finishes with an empty text.
    ASSERT_TRUE(waitForEvents(5));

    EXPECT_THAT(std::vector<std::string>(events().begin() + 2, events().end()),
                ElementsAre(FEvents::connection(false, 0, TooSlow), FEvents::pin("OnFinish", TooSlow),
                            FEvents::pin("OnFinish", "")));
    EXPECT_EQ(Log.count(ELogVerbosity::Warning, FString(TEXT("FTP Client: ")) + FString(TooSlow)), 1);
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

// The final reply of a download is bounded from the end of its data phase on; the download fails through
// its own reports with the reason.
TEST_F(ControlChannel, FailsADownloadWhoseFinalReplyHasNoEnd)
{
    FTemporaryDirectory Local;
    FScriptedFtpServer Server;
    // Opened before the script is written, because the reply to PASV has to name its port.
    const int DataPort = Server.openPassiveListener();
    scriptLogin(Server);
    Server.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE file.bin").send("213 3\r\n");
    // The port is sent as two numbers, port = first x 256 + second. Port 50000, for example,
    // becomes 195,80, since 195 x 256 + 80 = 50000.
    Server.expectLine("PASV").send("227 Entering Passive Mode (127,0,0,1," + std::to_string(DataPort / 256) + "," +
                                   std::to_string(DataPort % 256) + ").\r\n");
    // The data phase is complete, with the three bytes that SIZE announced, so only the final
    // reply can make this download fail.
    Server.expectLine("RETR file.bin").acceptData().send("150 Opening.\r\n").sendData("abc").closeData();
    // "226-" opens a multi-line reply, and the bytes after it hold no line end, so the closing
    // line with "226 " never comes.
    Server.send("226-Transfer complete.\r\n").sendWithoutEnd(EndlessBytes);
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    UFTP_DownloadFileAsyncNode* Node = UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
        false, TEXT("file.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad);
    Events->watchTransfer(Node->OnFail, Node, "OnFail");
    Events->watchTransfer(Node->OnSuccess, Node, "OnSuccess");
    Node->Activate();
    // Waits until the newest entry is the closing status and not for a count, so the test does not
    // depend on how many entries the transfer adds before its end. The rfind from position 0
    // checks only the beginning of the entry.
    ASSERT_TRUE(pumpUntil([&] { return !events().empty() && events().back().rfind("status", 0) == 0; }, 20));

    // The lost connection is reported first, then the node's pin, the client's download event and
    // the status, which puts "Server Error : " before the same reason.
    EXPECT_THAT(std::vector<std::string>(events().end() - 4, events().end()),
                ElementsAre(FEvents::connection(false, 0, TooLong), FEvents::transferPin("OnFail", TooLong, 0, 0, 0, 0),
                            FEvents::download(true, 0, 0, 0, 0),
                            FEvents::status(false, 0, "Server Error : " + TooLong)));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}

// The upload does not judge the reply to SIZE; when that reply costs the connection, the upload's next step
// meets the reason, and the upload fails with it.
TEST_F(ControlChannel, FailsAnUploadWhoseSizeReplyHasNoEnd)
{
    FTemporaryDirectory Local;
    // The file has to exist, or the upload could fail for a local reason before the server's reply
    // matters.
    Local.write("up.bin", "abc");
    FScriptedFtpServer Server;
    scriptLogin(Server);
    Server.expectLine("TYPE I").send("200 Type set.\r\n").expectLine("SIZE up.bin").send("213 ");
    // The script ends here, with no step for PASV or STOR: the upload must not get as far as
    // opening a data connection.
    Server.sendWithoutEnd(EndlessBytes);
    Server.start();

    connect(Server, "bob", "pw", false);
    ASSERT_TRUE(waitForEvents(2));
    UFTP_UploadFileAsyncNode* Node = UFTP_UploadFileAsyncNode::uploadFileAsyncNode(
        false, Local.text("up.bin"), EFTP_ClientDirectoryType::E_ad, FString());
    Events->watchTransfer(Node->OnFail, Node, "OnFail");
    Events->watchTransfer(Node->OnSuccess, Node, "OnSuccess");
    Node->Activate();
    // Two entries from the login and four from the failed upload.
    ASSERT_TRUE(waitForEvents(6));

    // The connection event appears once, from the reader. The step that later meets the reason
    // passes it to the upload's own reports and adds no second connection event.
    EXPECT_THAT(std::vector<std::string>(events().begin() + 2, events().end()),
                ElementsAre(FEvents::connection(false, 0, TooLong), FEvents::transferPin("OnFail", TooLong, 0, 0, 0, 0),
                            FEvents::upload(true, 0, 0, 0, 0),
                            FEvents::status(false, 0, "Server Error : " + TooLong)));
    ASSERT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), IsEmpty());
}
