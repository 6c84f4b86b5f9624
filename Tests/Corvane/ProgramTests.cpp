// The program as a user runs it: exit status and messages of bad scripts and bad command lines.

#include "TemporaryDirectory.h"
#include "TestScopes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace
{
// What one run left behind: its exit status and the text of both output streams in one string.
struct FRun
{
    // The exit code, or -1 when the pipe could not be opened or the shell did not exit normally.
    int Status;
    std::string Output;
};

// Runs the program with Arguments (already quoted for the shell) and the environment settings Environment
// ("NAME=value ..."), its standard error joined to its output.
FRun runProgram(const std::string& Arguments, const std::string& Environment = "TARNWICK_LOG_QUIET=1")
{
    // CORVANE_PROGRAM must be a string literal, as it is joined to the literals beside it. The
    // settings stand before the program's name, so the shell gives them to this one command and
    // the test process keeps its own environment. An explicit Environment replaces the default, so
    // a caller that still wants the quiet log has to repeat that setting.
    const std::string Command = Environment + " '" CORVANE_PROGRAM "' " + Arguments + " 2>&1";
    FILE* Pipe = popen(Command.c_str(), "r");
    std::string Output;
    char Buffer[4096];
    // A line longer than 4095 characters arrives in several pieces, which the appending joins
    // again. Reading goes on to the end of the output before the pipe is closed; otherwise a
    // program that still writes would be cut off and its status would change.
    while (Pipe && fgets(Buffer, sizeof(Buffer), Pipe))
        Output += Buffer;
    // pclose waits for the command and gives a wait status, not the exit code itself: on Linux an
    // exit with 1 arrives as 256, which WEXITSTATUS turns back into 1.
    const int Status = Pipe ? pclose(Pipe) : -1;
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Output};
}
} // namespace

// The first call's result has to appear although the third line is bad, so a script runs statement
// by statement and is not rejected as a whole beforehand.
TEST(ProgramTests, AScriptRunsAndABadLineEndsItWithStatusOne)
{
    const std::string Path = ::testing::TempDir() + "corvane-program-test.txt";
    {
        // The inner block closes the file, which flushes the text to disk before the program opens
        // it.
        std::ofstream File(Path);
        File << "call TarnwickBPLibrary.getFTP_ClientTarget\n# then a typo\ncall TarnwickBPLibrary.conect\n";
    }
    const FRun Run = runProgram("'" + Path + "'");
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Output.find("  ReturnValue=client\n"), std::string::npos) << Run.Output;
    EXPECT_NE(Run.Output.find(Path + ":3: TarnwickBPLibrary has no script function \"conect\""), std::string::npos)
        << Run.Output;
    std::remove(Path.c_str());
}

TEST(ProgramTests, StatementsOnTheCommandLineRunInOrder)
{
    // The double quotes belong to C++ and the single quotes to the shell, which hands each
    // statement over as one argument with its blanks.
    const FRun Good = runProgram("-projectdir=/tmp -e 'call TarnwickBPLibrary.getFTP_ClientTarget' "
                                 "-e 'call TarnwickBPLibrary.cancelFileTransfer'");
    EXPECT_EQ(Good.Status, 0) << Good.Output;
    EXPECT_LT(Good.Output.find("getFTP_ClientTarget"), Good.Output.find("cancelFileTransfer"));

    // Without a file there is no path and line to report, so the place is the statement's number,
    // counted from 1: the wait is the second -e.
    const FRun Bad = runProgram("-e 'call TarnwickBPLibrary.getFTP_ClientTarget' -e 'wait 0.1 client.nothing'");
    EXPECT_EQ(Bad.Status, 1);
    EXPECT_NE(Bad.Output.find("statement 2: client has no event \"nothing\""), std::string::npos) << Bad.Output;
}

TEST(ProgramTests, ABadCommandLineEndsWithStatusTwo)
{
    // The three cases are no arguments at all, an option without its value, and an unknown option
    // in front of a script name.
    for (const char* Arguments : {"", "-e", "-verbose script.txt"})
    {
        SCOPED_TRACE(Arguments);
        const FRun Run = runProgram(Arguments);
        EXPECT_EQ(Run.Status, 2);
        EXPECT_NE(Run.Output.find("usage: Corvane [-projectdir=<dir>] [<script file> | -e <statement>]..."),
                  std::string::npos)
            << Run.Output;
    }
}

TEST(ProgramTests, AStatementWithAVeryLongPasswordRunsAndEchoesItMasked)
{
    const std::string Path = ::testing::TempDir() + "corvane-long-password.txt";
    // Two statements of this size go through a file because popen hands its command to the shell
    // as one argument, and Linux limits one argument to 131072 bytes; two passwords of 100000
    // characters would not fit.
    const std::string Password(100000, 'p');
    {
        std::ofstream File(Path);
        // The password is written once quoted and once bare, since the two forms end differently:
        // at the closing quote or at the next blank. Both calls just make nodes, and no activate
        // follows.
        File << "call FTP_ConnectAsyncNode.connectToFTP_ServerAsyncNode domainOrIP=h password=\"" << Password
             << "\" as quoted\n"
             << "call FTP_ConnectAsyncNode.connectToFTP_ServerAsyncNode domainOrIP=h password=" << Password
             << " as bare\n";
    }
    const FRun Run = runProgram("'" + Path + "'");
    // Failure messages show the first 2000 characters, as an unmasked echo would put 100000 or
    // more into the test log. A shorter output is shown whole.
    EXPECT_EQ(Run.Status, 0) << Run.Output.substr(0, 2000);
    EXPECT_NE(Run.Output.find("password=******** as quoted\n"), std::string::npos) << Run.Output.substr(0, 2000);
    EXPECT_NE(Run.Output.find("password=******** as bare\n"), std::string::npos) << Run.Output.substr(0, 2000);
    // Eight letters in a row are enough to catch a password that leaks in part, for example by
    // masking just its first block, and no ordinary word of the output contains them.
    EXPECT_EQ(Run.Output.find("pppppppp"), std::string::npos);
    std::remove(Path.c_str());
}

// The parser begins an argument right after a closing quote or bracket, and so does the mask; a raw command that
// sends a password shows it masked, as the log does.
TEST(ProgramTests, APasswordGluedToTheArgumentBeforeItAndARawPassCommandRunAndEchoMasked)
{
    // The adjacent literals join to password=Zq7SecretWolf with no blank before "password", right
    // behind the closing quote of the address.
    const FRun Run = runProgram("-e 'call TarnwickBPLibrary.connectToFTP_Server domainOrIP=\"127.0.0.1\"password="
                                "Zq7SecretWolf port=1 user=u' "
                                "-e 'call TarnwickBPLibrary.sendFTP_Command command=\"pass Zq7 Secret Wolf\"'");
    // Status 0 says that both calls ran. Whether a connection came about is not looked at: the
    // first call answers with its target at once, and no wait follows.
    EXPECT_EQ(Run.Status, 0) << Run.Output;
    EXPECT_NE(Run.Output.find("> call TarnwickBPLibrary.connectToFTP_Server domainOrIP=\"127.0.0.1\"password=******** "
                              "port=1 user=u\n  ReturnValue=client\n"),
              std::string::npos)
        << Run.Output;
    // The command word keeps its spelling and the closing quote stays; just the text between them
    // is replaced, blanks included.
    EXPECT_NE(Run.Output.find("> call TarnwickBPLibrary.sendFTP_Command command=\"pass ********\"\n"),
              std::string::npos)
        << Run.Output;
    // The second password has blanks inside, so the search is for pieces: looking for the whole
    // text would miss an echo that masked one word and showed the others.
    for (const char* Piece : {"Zq7", "Wolf"})
        EXPECT_EQ(Run.Output.find(Piece), std::string::npos) << Piece << " in\n" << Run.Output;
}

namespace
{
// A bad statement that holds a password: the echo masks it and no report repeats it, whatever is wrong.
struct FPasswordCase
{
    // Stands for the case in test output, through PrintTo.
    const char* Name;
    // The script's second line.
    std::string Statement;
    // Its echo, after "> ".
    std::string Echo;
    // The report after "<file>:2: ".
    std::string Error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FPasswordCase. Without it a failing test would print the raw bytes of the struct.
void PrintTo(const FPasswordCase& Case, std::ostream* Out) { *Out << Case.Name; }

class ProgramPasswordTests : public ::testing::TestWithParam<FPasswordCase>
{
};

// Statement and echo of a case both start with this text, so the two differ just where the mask
// works.
const std::string Connect = "call TarnwickBPLibrary.connectToFTP_Server";
const std::string ActivateError = "activate takes the label of a node made by a call, not ";

// The start of a report about one parameter, up to the colon and blank, to which a case adds the
// reason. Parameter has to be spelled as the statement spells it: a script that writes PASSWORD is
// answered with PASSWORD.
std::string connectPlace(const char* Parameter)
{
    return std::string("parameter \"") + Parameter + "\" of TarnwickBPLibrary.connectToFTP_Server: ";
}
} // namespace

// Each case runs a script of its own and is checked three ways: the echo is masked as expected,
// the report names the right fault, and no piece of the password is left in the output. The last
// check alone would also pass for a program that printed nothing.
TEST_P(ProgramPasswordTests, ABadStatementShowsThePasswordNowhere)
{
    const FPasswordCase& Case = GetParam();
    FTemporaryDirectory Directory;
    const std::string Path = Directory.path("script.txt");
    writeFile(Path, "# the statement below fails\n" + Case.Statement + "\n");
    const FRun Run = runProgram("'" + Path + "'");
    EXPECT_EQ(Run.Status, 1);
    // The line break belongs to the search: text left over behind the mask would make it fail.
    EXPECT_NE(Run.Output.find("> " + Case.Echo + "\n"), std::string::npos) << Run.Output;
    // Error is matched as a beginning. A case that ends its Error with a line break pins the whole
    // report, so nothing about the value may follow the reason.
    EXPECT_NE(Run.Output.find(Path + ":2: " + Case.Error), std::string::npos) << Run.Output;
    // Every case's password holds these, split wherever its statement splits it.
    for (const char* Piece : {"Zq7", "Wolf"})
        EXPECT_EQ(Run.Output.find(Piece), std::string::npos) << Piece << " in\n" << Run.Output;
}

// The cases show how far the mask reaches. In password="Zq7 Secret Wolf user=u the quote never
// closes, so the rest of the line is hidden, user=u too. In "Zq7Secret"Wolf user=u the glued Wolf
// is hidden and user=u stays, because the blank ends the argument. CORVANE_TEST_UNSET_Wolf must
// not be set where the tests run; its report leaves out the variable's name, which is part of the
// value. TARNWICK_LOG_QUIET is set by runProgram's default, so that case gets past the password
// and fails at port=x.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramPasswordTests,
    ::testing::Values(
        FPasswordCase{"BlanksAroundTheEquals", Connect + " password = Zq7SecretWolf", Connect + " password = ********",
                      connectPlace("password") + "expected \"=\" and a value"},
        FPasswordCase{"ABlankBeforeTheEquals", Connect + " Password =Zq7SecretWolf user=u",
                      Connect + " Password =******** user=u", connectPlace("Password") + "expected \"=\" and a value"},
        FPasswordCase{"TabsAndAQuotedValue", Connect + " PASSWORD\t=\t\"Zq7 Secret Wolf\" user=u",
                      Connect + " PASSWORD\t=\t******** user=u",
                      connectPlace("PASSWORD") + "expected \"=\" and a value"},
        FPasswordCase{"ABlankAfterTheEquals", Connect + " password= Zq7SecretWolf", Connect + " password= ********",
                      connectPlace("password") + "a value is missing"},
        FPasswordCase{"AnUnterminatedQuote", Connect + " password=\"Zq7 Secret Wolf user=u",
                      Connect + " password=********",
                      connectPlace("password") + "a quoted text without its closing quote\n"},
        FPasswordCase{"AnUnknownEscape", Connect + " password=\"Zq7\\qSecretWolf\" user=u",
                      Connect + " password=******** user=u",
                      connectPlace("password") + "an unknown escape in a quoted text\n"},
        FPasswordCase{"AnUnsetVariableInTheValue", Connect + " password=Zq7${CORVANE_TEST_UNSET_Wolf}",
                      Connect + " password=********",
                      connectPlace("password") + "an environment variable that it names is not set\n"},
        FPasswordCase{"AnUnknownFunction", "call TarnwickBPLibrary.nothing password = Zq7SecretWolf",
                      "call TarnwickBPLibrary.nothing password = ********",
                      "TarnwickBPLibrary has no script function \"nothing\""},
        FPasswordCase{"AnUnknownClass", "call Nothing.connect password=Zq7SecretWolf",
                      "call Nothing.connect password=********", "unknown class \"Nothing\""},
        FPasswordCase{"TheParameterGivenTwice", Connect + " password=Zq7SecretWolf PassWord=\"Zq7 Wolf\"",
                      Connect + " password=******** PassWord=********", connectPlace("PassWord") + "given twice"},
        FPasswordCase{"AnUnknownParameterAfterIt", Connect + " password=Zq7SecretWolf nosuch=1",
                      Connect + " password=******** nosuch=1",
                      "TarnwickBPLibrary.connectToFTP_Server has no input parameter \"nosuch\""},
        FPasswordCase{"AVariableBeforeTheValue", Connect + " password=${TARNWICK_LOG_QUIET}Zq7SecretWolf port=x",
                      Connect + " password=******** port=x", connectPlace("port") + "\"x\" is not an int32"},
        FPasswordCase{"AList", Connect + " password=[Zq7, \"Secret Wolf\"]", Connect + " password=********",
                      connectPlace("password") + "takes one FString, not a list"},
        FPasswordCase{"PastTheLabel", Connect + " port=x as c password = Zq7SecretWolf",
                      Connect + " port=x as c password = ********", connectPlace("port") + "\"x\" is not an int32"},
        FPasswordCase{"InTheCallsTarget", "call password=Zq7SecretWolf", "call password=********",
                      "call takes <Class>.<function>, not \"password=********\""},
        FPasswordCase{"InTheCallsClass", "call password=\"Zq7.Secret Wolf\"", "call password=********",
                      "call takes <Class>.<function>, not \"password=********\""},
        FPasswordCase{"InTheCallsFunction", "call TarnwickBPLibrary.x\"password=\"Zq7Secret Wolf\"",
                      "call TarnwickBPLibrary.x\"password=********",
                      "call takes <Class>.<function>, not \"TarnwickBPLibrary.x\"password=********\""},
        FPasswordCase{"InTheWaitsTimeOut", "wait password=Zq7SecretWolf", "wait password=********",
                      "wait takes a time-out in seconds first, not \"password=********\""},
        FPasswordCase{"InTheWaitsEvents", "wait 1 password=Zq7.SecretWolf", "wait 1 password=********",
                      "\"password=********\" names no event"},
        FPasswordCase{"InAWaitedEventsName", "wait 1 client.x\"password=\"Zq7Secret Wolf\"",
                      "wait 1 client.x\"password=********", "client has no event \"x\"password=********\""},
        FPasswordCase{"InTheActivatesLabel", "activate password=Zq7SecretWolf", "activate password=********",
                      ActivateError + "\"password=********\""},
        FPasswordCase{"AsTheStatement", "password=Zq7SecretWolf", "password=********",
                      "unknown statement \"password=********\""},
        FPasswordCase{"GluedToAQuotedValue", Connect + " user=\"bob\"password=Zq7SecretWolf port=x",
                      Connect + " user=\"bob\"password=******** port=x",
                      connectPlace("port") + "\"x\" is not an int32"},
        FPasswordCase{"GluedToAList", Connect + " user=[a]password=Zq7SecretWolf",
                      Connect + " user=[a]password=********", connectPlace("user") + "takes one FString, not a list"},
        FPasswordCase{"TextGluedToItsClosingQuote", Connect + " password=\"Zq7Secret\"Wolf user=u",
                      Connect + " password=******** user=u",
                      connectPlace("password") + "expected a blank after the value"},
        FPasswordCase{"AnArgumentGluedToItsList", Connect + " password=[Zq7]port=1Wolf",
                      Connect + " password=********", connectPlace("password") + "expected a blank after the value"},
        FPasswordCase{"InARawPassCommand", "call TarnwickBPLibrary.sendFTP_Command command=\"PASS Zq7SecretWolf\" x=1",
                      "call TarnwickBPLibrary.sendFTP_Command command=\"PASS ********\" x=1",
                      "TarnwickBPLibrary.sendFTP_Command has no input parameter \"x\""},
        FPasswordCase{"InARawPassCommandWithAFault",
                      "call TarnwickBPLibrary.sendFTP_Command Command=\"Pass Zq7Secret\\qWolf\"",
                      "call TarnwickBPLibrary.sendFTP_Command Command=\"Pass ********\"",
                      "parameter \"Command\" of TarnwickBPLibrary.sendFTP_Command: unknown escape \"\\q\""}),
    FCaseName());

TEST(ProgramTests, AScriptThatCannotBeReadIsABadCommandLineWithTheSystemsReason)
{
    struct FCase
    {
        std::string Path;
        const char* Reason;
    };
    // The reasons are the system's texts for ENOENT and EISDIR. A directory can be opened for
    // reading on Linux and fails at the first read, so the second case needs the program to check
    // the read as well as the open.
    const FCase Cases[] = {
        {"/nonexistent/script.txt", "No such file or directory"},
        {::testing::TempDir(), "Is a directory"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Path);
        // Nothing runs, not even what comes before the script.
        const FRun Run = runProgram("-e 'call TarnwickBPLibrary.getFTP_ClientTarget' '" + Case.Path + "'");
        // Status 2, not 1: an unreadable script counts as a bad command line, though the -e
        // statement before it is good.
        EXPECT_EQ(Run.Status, 2);
        EXPECT_NE(Run.Output.find("Corvane: cannot read the script " + Case.Path + ": " + Case.Reason + "\n"),
                  std::string::npos)
            << Run.Output;
        // A statement is echoed with "> " when it runs, so the missing echo shows that the good
        // call was not started.
        EXPECT_EQ(Run.Output.find("> call"), std::string::npos) << Run.Output;
    }
}

TEST(ProgramTests, HelpAndListShowTheFormsAndTheReflectedVocabulary)
{
    const FRun Help = runProgram("--help");
    EXPECT_EQ(Help.Status, 0);
    // These are excerpts, each searched for by itself, so other help text may change freely. Those
    // that end in a line break also fix where their line ends.
    for (const char* Text : {"usage: Corvane [-projectdir=<dir>] [<script file> | -e <statement>]...\n",
                             "       Corvane --list [<Class>]\n", "  call <Class>.<function> [<parameter>=<value> ...]",
                             "  activate <label>\n", "  wait <seconds> <object>.<event>", "at most 86400 seconds",
                             "Exit status: 0 when every statement ran, 1 when one failed, 2 for a bad command line"})
        EXPECT_NE(Help.Output.find(Text), std::string::npos) << Text << "\n" << Help.Output;

    const FRun List = runProgram("--list");
    EXPECT_EQ(List.Status, 0);
    // The first text spans two lines and so checks the order as well: the two classes must be
    // neighbours, sorted without regard to case.
    for (const char* Text : {"  FileFunctionsCorvane\n  FTP_ChangeDirAsyncNode\n", "  TarnwickBPLibrary\n",
                             "  EFTP_ClientDirectoryType: E_gd, E_ad\n", "  ESocketPlatformFTP: DEFAULT, SYSTEM\n"})
        EXPECT_NE(List.Output.find(Text), std::string::npos) << Text << "\n" << List.Output;
    // A class without script functions is nothing a script can call.
    EXPECT_EQ(List.Output.find("DNSClientFTP"), std::string::npos) << List.Output;

    const FRun Library = runProgram("--list TarnwickBPLibrary");
    EXPECT_EQ(Library.Status, 0);
    // Between them the excerpts cover the forms of a listing: "in", "out" and "return" parameters,
    // an event whose parameters have no direction, and an enumeration that the functions or events
    // use.
    for (const char* Text :
         {"  breakDirectoryList\n    in type: EFTP_ClientParseDirectoryType\n    in directoryLine: FString\n    out isDirectory: bool\n",
          "  connectToFTP_Server\n    in domainOrIP: FString\n    in port: int32\n    in user: FString\n",
          "  getFTP_ClientTarget\n    return ReturnValue: UTarnwickBPLibrary*\n",
          "  onCorvaneConnectionEventDelegate\n    success: bool\n    code: int32\n    serverMessage: FString\n",
          "  EFTP_ClientDirectoryType: E_gd, E_ad\n"})
        EXPECT_NE(Library.Output.find(Text), std::string::npos) << Text << "\n" << Library.Output;
    // Unreal gives a delegate's signature function this suffix; the listing is to show the event
    // under its property's name instead.
    EXPECT_EQ(Library.Output.find("__DelegateSignature"), std::string::npos) << Library.Output;

    // The name is typed in lower case, and the first excerpt expects the class's own spelling
    // back.
    const FRun Node = runProgram("--list ftp_listdirasyncnode");
    EXPECT_EQ(Node.Status, 0);
    for (const char* Text : {"FTP_ListDirAsyncNode\n", "  listAsyncNode\n    in optionalDirectoryOrFile: FString\n",
                             "started by \"activate <label>\"", "  OnSuccess\n    result: TArray<FString>\n"})
        EXPECT_NE(Node.Output.find(Text), std::string::npos) << Text << "\n" << Node.Output;

    // An unknown class after --list is a fault of the command line and gives 2, while the same
    // name in a script's call gives 1.
    const FRun Unknown = runProgram("--list Nothing");
    EXPECT_EQ(Unknown.Status, 2);
    EXPECT_NE(Unknown.Output.find("Corvane: unknown class \"Nothing\" (classes: FileFunctionsCorvane, "),
              std::string::npos)
        << Unknown.Output;
}

// The program hands its settings to the engine: the project directory from the environment unless the command
// line names one, and the log's quiet switch.
TEST(ProgramTests, SettingsComeFromTheEnvironmentAndTheCommandLine)
{
    // Two separate directories, so the place where f.txt turns up tells which setting was used.
    FTemporaryDirectory FromEnvironment, FromOption;
    const std::string Environment = "TARNWICK_LOG_QUIET=1 CORVANE_PROJECT_DIR='" + FromEnvironment.path() + "'";
    // The path is relative, so the project directory decides where the file lands.
    const std::string Write =
        "-e 'call FileFunctionsCorvane.writeStringToFile directoryType=E_gd data=x filePath=f.txt'";
    EXPECT_EQ(runProgram(Write, Environment).Status, 0);
    EXPECT_TRUE(std::ifstream(FromEnvironment.path("f.txt")).good());
    // The first run's file has to go, or the check after the second run would find it in the
    // environment's directory and fail.
    std::remove(FromEnvironment.path("f.txt").c_str());

    // The environment still names its directory here, so this run shows that the option wins over
    // it and not merely that it works.
    EXPECT_EQ(runProgram("-projectdir='" + FromOption.path() + "' " + Write, Environment).Status, 0);
    EXPECT_TRUE(std::ifstream(FromOption.path("f.txt")).good());
    EXPECT_FALSE(std::ifstream(FromEnvironment.path("f.txt")).good());

    // A port that is bound but not listening refuses the connect; the worker has logged before it reports that.
    const int Bound = ::socket(AF_INET, SOCK_STREAM, 0);
    // The socket stays open until both runs are over, which keeps the port from being given to
    // another process that might accept the connection.
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    // The port stays 0 from the zeroed struct, which lets the kernel choose a free one.
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof(Address);
    ASSERT_EQ(::bind(Bound, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    // Reads back the chosen port, still in network byte order; ntohs converts it for the command
    // line. Length goes in as the buffer's size and must be set before the call.
    ASSERT_EQ(::getsockname(Bound, reinterpret_cast<sockaddr*>(&Address), &Length), 0);
    // The wait succeeds when the refusal arrives as OnFail, so a run ends with 0 although the
    // connection fails. Ten seconds is the limit, not the usual duration.
    const std::string Connect =
        "-e 'call FTP_ConnectAsyncNode.connectToFTP_ServerAsyncNode domainOrIP=127.0.0.1 port=" +
        std::to_string(ntohs(Address.sin_port)) + " as c' -e 'activate c' -e 'wait 10 c.OnFail'";
    const std::string LogLine = "LogTemp: Display: FTP Client: ProtocollType";
    // The same statements run twice and differ in the switch alone. The loud run proves that the
    // line is logged on this path; without it, the line's absence from the quiet run would prove
    // nothing.
    const FRun Loud = runProgram(Connect, "TARNWICK_LOG_QUIET=0");
    const FRun Quiet = runProgram(Connect, "TARNWICK_LOG_QUIET=1");
    ::close(Bound);
    EXPECT_EQ(Loud.Status, 0) << Loud.Output;
    EXPECT_NE(Loud.Output.find(LogLine), std::string::npos) << Loud.Output;
    // Status 0 in the quiet run shows that it got as far as the failed connect, past the point
    // where the loud run logs the line.
    EXPECT_EQ(Quiet.Status, 0) << Quiet.Output;
    EXPECT_EQ(Quiet.Output.find(LogLine), std::string::npos) << Quiet.Output;
}
