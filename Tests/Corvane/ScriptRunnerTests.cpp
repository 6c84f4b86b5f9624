// The script runner: statements reach the reflected functions, events and pins are printed as they fire,
// and a bad statement stops the script with a message that names its line.

#include "EngineTestSupport.h"
#include "Misc/Paths.h"
#include "QueuedJobs.h"
#include "ScriptRunner.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TemporaryDirectory.h"
#include "TestScopes.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

// Runs script statements through a runner that writes to two string streams, then checks the
// returned flag, the printed text and the jobs or events behind it. The tests take the FTP
// worker's place: they read queued jobs from an FQueuedJobs and deliver results to the nodes, or
// fire events on the thread object of the shared client. Text gathers in the output and error
// streams for the length of a test, so a check that needs a fresh message empties the error stream
// first. A wait statement depends on the waits before it, which makes the order of statements
// within a test part of what is tested.
class ScriptRunnerTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
    // Runs while the fixture's members still exist, so the worker is idle before the runner and
    // the streams it writes to are destroyed.
    void TearDown() override { FQueuedJobs::waitForIdleWorker(); }

    // Returns what the runner returns: true for a statement that ran or was skipped, false for one
    // that failed. Origin becomes the start of an error message, so "script.txt:12" gives
    // "script.txt:12: ...". Tests that don't look at that prefix keep the default.
    bool run(const std::string& Statement, const std::string& Origin = "test:1")
    {
        return Runner.runStatement(Statement, Origin);
    }

    // The streams must stay declared above Runner. Members are built in this order and destroyed
    // in reverse, so the runner gets streams that already exist and is gone before they are.
    std::ostringstream Out;
    std::ostringstream Err;
    // The last argument says whether the output is a terminal. With false, each progress report is
    // printed as a line of its own.
    FScriptRunner Runner{Out, Err, false};
};

// All the statements go through one runner, so the table also shows that a failed statement leaves
// the runner able to judge the next one.
TEST_F(ScriptRunnerTests, BadStatementsStopWithAMessageNamingTheLine)
{
    struct FCase
    {
        std::string Statement;
        // Part of the expected message, searched for anywhere after the origin. Long lists of
        // names can therefore be cut short in the table.
        std::string Message;
    };
    // Several values sit just outside their type's range: 4294967296 is 2 to the power 32, while
    // an int32 ends at 2147483647; 256 is one above the largest byte; 2023 has no 29 February; and
    // hours end at 23. List elements are counted from one in messages, so the 256 in [1,256] is
    // element 2. No row fires an event, which is why the wait for the rename event with a time-out
    // of 0.2 can only time out.
    const FCase Cases[] = {
        {"fetch everything", "unknown statement \"fetch\" (statements: call, activate, wait)"},
        {"call connectToFTP_Server", "call takes <Class>.<function>, not \"connectToFTP_Server\""},
        {"call NoSuchClass.list", "unknown class \"NoSuchClass\""},
        {"call TarnwickBPLibrary.fetch", "TarnwickBPLibrary has no script function \"fetch\" (its script functions: "
                                         "breakDirectoryList, cancelFileTransfer, changeSocketPlatform"},
        {"call TarnwickBPLibrary.CorvaneStatusEventDelegate", "has no script function \"CorvaneStatusEventDelegate\""},
        {"call TarnwickBPLibrary.connectToFTP_Server prot=21",
         "TarnwickBPLibrary.connectToFTP_Server has no input parameter \"prot\" (its inputs: domainOrIP, port, user, "
         "password, writeLogs, tellServerToUseUTF8)"},
        {"call TarnwickBPLibrary.breakDirectoryList name=x", "has no input parameter \"name\""},
        {"call TarnwickBPLibrary.connectToFTP_Server port=twenty",
         "parameter \"port\" of TarnwickBPLibrary.connectToFTP_Server: \"twenty\" is not an int32"},
        {"call TarnwickBPLibrary.connectToFTP_Server port=4294967296", "\"4294967296\" is not an int32"},
        {"call TarnwickBPLibrary.connectToFTP_Server writeLogs=yes", "\"yes\" is not a bool (true or false)"},
        {"call TarnwickBPLibrary.connectToFTP_Server port=21 port=22", "parameter \"port\" of "
                                                                      "TarnwickBPLibrary.connectToFTP_Server: given twice"},
        {"call TarnwickBPLibrary.connectToFTP_Server port", "parameter \"port\" of "
                                                           "TarnwickBPLibrary.connectToFTP_Server: expected \"=\" and a value"},
        {"call TarnwickBPLibrary.connectToFTP_Server user=\"ann", "a quoted text without its closing quote"},
        {"call TarnwickBPLibrary.connectToFTP_Server user=\"a\\qb\"", "unknown escape \"\\q\" in a quoted text"},
        {"call TarnwickBPLibrary.connectToFTP_Server user=${CORVANE_TEST_UNSET_VARIABLE}",
         "the environment variable \"CORVANE_TEST_UNSET_VARIABLE\" is not set"},
        {"call TarnwickBPLibrary.list optionalDirectoryOrFile=[a]", "takes one FString, not a list"},
        {"call TarnwickBPLibrary.downloadFile directoryType=E_xx",
         "\"E_xx\" is no enumerator of EFTP_ClientDirectoryType (E_gd, E_ad)"},
        {"call FileFunctionsCorvane.setTimeStamp DateTime=2023-02-29T00:00:00",
         "\"2023-02-29T00:00:00\" is not a date and time (YYYY-MM-DDTHH:MM:SS, UTC)"},
        {"call FileFunctionsCorvane.setTimeStamp DateTime=\"2023-01-01 00:00:00\"", "is not a date and time"},
        {"call FileFunctionsCorvane.setTimeStamp DateTime=2023-01-01T24:00:00", "is not a date and time"},
        {"call FileFunctionsCorvane.writeBytesToFile bytes=[1,256]", "element 2: \"256\" is not a byte"},
        {"call TarnwickBPLibrary.list as listing", "only a node factory's result can be named with \"as\""},
        {"call FTP_ListDirAsyncNode.listAsyncNode as client", "\"as\" takes one label"},
        {"activate nobody", "activate takes the label of a node made by a call, not \"nobody\""},
        {"activate client", "activate takes the label of a node made by a call, not \"client\""},
        {"wait client.onCorvaneConnectionEventDelegate", "wait takes a time-out in seconds first"},
        {"wait 0 client.onCorvaneConnectionEventDelegate", "wait takes a time-out in seconds first, not \"0\""},
        {"wait 5", "wait names no event to wait for"},
        {"wait 5 nobody.OnSuccess", "\"nobody.OnSuccess\" names no event"},
        {"wait 5 client.OnSuccess", "client has no event \"OnSuccess\" (its events: onCorvaneConnectionEventDelegate"},
        {"wait 0.2 client.onCorvaneRenameEventDelegate",
         "timed out after 0.2 s waiting for client.onCorvaneRenameEventDelegate"},
        // Of a name that resolves to nothing and a fault of the text, the leftmost is reported.
        {"call NoSuchClass.list port", "unknown class \"NoSuchClass\""},
        {"call TarnwickBPLibrary.connectToFTP_Server prot", "has no input parameter \"prot\""},
        {"call TarnwickBPLibrary.connectToFTP_Server =21", "has no input parameter \"\" (its inputs: domainOrIP"},
        {"call TarnwickBPLibrary.connectToFTP_Server port=x user=\"ann", "\"x\" is not an int32"},
        {"call TarnwickBPLibrary.connectToFTP_Server port=21 user=\"ann", "a quoted text without its closing quote"},
        {"call TarnwickBPLibrary.connectToFTP_Server prot=21 as a.b", "has no input parameter \"prot\""},
        {"wait 5 unless nobody.OnFail", "\"nobody.OnFail\" names no event"},
    };
    for (const FCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Statement);
        // The stream keeps the messages of earlier rows. Without this, the prefix check below
        // would look at the first row's message every time.
        Err.str("");
        EXPECT_FALSE(run(Case.Statement, "script.txt:12"));
        const std::string Message = Err.str();
        // Searching backwards from position 0 can match only at the very start, so this tests that
        // the message begins with the origin.
        EXPECT_EQ(Message.rfind("script.txt:12: ", 0), 0u) << Message;
        EXPECT_NE(Message.find(Case.Message), std::string::npos) << Message;
    }
}

TEST_F(ScriptRunnerTests, CommentsAndBlankLinesAreSkipped)
{
    EXPECT_TRUE(run(""));
    EXPECT_TRUE(run("   "));
    EXPECT_TRUE(run("  # call nothing"));
    // Skipped lines succeed without even an echo, whereas a call prints its own text after "> ".
    EXPECT_EQ(Out.str(), "");
}

// Follows arguments from script text to the fields of the queued jobs, which keep the order of the
// calls: index 0 is the connection, index 1 the download.
TEST_F(ScriptRunnerTests, CallsPassArgumentsByReflectedTypeAndPrintResults)
{
    // Has to exist before the first call, since the jobs are read from it afterwards.
    FQueuedJobs Queued;
    const FEnvironmentScope Host("CORVANE_TEST_HOST", "ftp.example");
    // Covers one form of value per type: a variable's content as text, a number with a plus sign,
    // a quoted text with escaped quotes and a bool. The C++ escapes come off first, so the script
    // itself reads user="ann \"a\"" and the job's user is ann "a".
    ASSERT_TRUE(run("call TarnwickBPLibrary.connectToFTP_Server domainOrIP=${CORVANE_TEST_HOST} port=+2121 "
                    "user=\"ann \\\"a\\\"\" writeLogs=true"));
    // An enumerator may be written with its enum's name in front; the table of bad statements
    // shows that the bare names are E_gd and E_ad. The path needs its quotes because a blank ends
    // a bare value.
    ASSERT_TRUE(run("call TarnwickBPLibrary.downloadFile directoryType=EFTP_ClientDirectoryType::E_ad "
                    "filePathWithFileOnServer=\"/pub/a file.txt\""));
    ASSERT_EQ(Queued.Jobs.size(), 2u);
    EXPECT_EQ(Queued.Jobs[0].domainOrIP, FString(TEXT("ftp.example")));
    EXPECT_EQ(Queued.Jobs[0].port, 2121);
    EXPECT_EQ(Queued.Jobs[0].user, FString(TEXT("ann \"a\"")));
    EXPECT_TRUE(Queued.Jobs[0].writeLogs);
    // What a script leaves out takes its type's empty value.
    EXPECT_FALSE(Queued.Jobs[0].tellServerToUseUTF8);
    EXPECT_EQ(Queued.Jobs[1].directoryType, EFTP_ClientDirectoryType::E_ad);
    // The argument filePathWithFileOnServer arrives in the job under another name, sourcePath.
    EXPECT_EQ(Queued.Jobs[1].sourcePath, FString(TEXT("/pub/a file.txt")));

    ASSERT_TRUE(run("call TarnwickBPLibrary.getFTP_ClientTarget"));
    // The echo comes first, then the results on a line indented by two blanks. The returned object
    // prints as "client", the same name that wait statements use for its events.
    EXPECT_NE(Out.str().find("> call TarnwickBPLibrary.getFTP_ClientTarget\n  ReturnValue=client\n"), std::string::npos)
        << Out.str();
}

// Each password must reach its job unchanged while the echo hides it, so both the job and the
// output are checked for the three ways of writing one: quoted, bare and as a variable.
TEST_F(ScriptRunnerTests, TheEchoShowsNoPasswordWrittenIntoTheScript)
{
    FQueuedJobs Queued;
    ASSERT_TRUE(run("call TarnwickBPLibrary.connectToFTP_Server domainOrIP=h password=\"s3 cret\" user=u"));
    ASSERT_TRUE(run("call TarnwickBPLibrary.connectToFTP_Server domainOrIP=h password=plain"));
    // Set before the statement runs, because the reference is replaced by the variable's content
    // when the statement is parsed.
    const FEnvironmentScope Password("CORVANE_TEST_PASSWORD", "from-env");
    ASSERT_TRUE(run("call TarnwickBPLibrary.connectToFTP_Server domainOrIP=h password=${CORVANE_TEST_PASSWORD}"));
    ASSERT_EQ(Queued.Jobs.size(), 3u);
    EXPECT_EQ(Queued.Jobs[0].password, FString(TEXT("s3 cret")));
    EXPECT_EQ(Queued.Jobs[1].password, FString(TEXT("plain")));
    EXPECT_EQ(Out.str().find("s3 cret"), std::string::npos) << Out.str();
    EXPECT_EQ(Out.str().find("plain"), std::string::npos) << Out.str();
    // The mask takes the place of the whole value with its quotes and the blank inside them, and
    // the argument after it is still shown.
    EXPECT_NE(Out.str().find("password=******** user=u"), std::string::npos) << Out.str();
    EXPECT_EQ(Queued.Jobs[2].password, FString(TEXT("from-env")));
    // A reference is echoed as written, since it gives away the variable's name but not its
    // content.
    EXPECT_NE(Out.str().find("password=${CORVANE_TEST_PASSWORD}"), std::string::npos) << Out.str();
}

TEST_F(ScriptRunnerTests, NodePinsAndClientEventsPrintWithTheirParameters)
{
    FQueuedJobs Queued;
    // The label after "as" names the node that the factory returns. Later statements use it to
    // activate the node and to wait for its pins.
    ASSERT_TRUE(run("call FTP_ListDirAsyncNode.listAsyncNode optionalDirectoryOrFile=pub as listing"));
    ASSERT_TRUE(run("activate listing"));
    ASSERT_EQ(Queued.Jobs.size(), 1u);
    // The job carries the node that queued it, which lets the test hand over a result as the
    // worker would.
    UFTP_ListDirAsyncNode* Node = Queued.Jobs[0].listDirNode;
    ASSERT_NE(Node, nullptr);

    // Passing true leads to OnSuccess. The pin prints its parameters in its own order, result
    // before errorMessage, although the message is the first argument here. Quotes inside a file
    // name are escaped in the printed list.
    Node->deliverResult(FString(TEXT("226 Done")), true, {TEXT("a.txt"), TEXT("b \"c\"")});
    UTarnwickBPLibrary::clientTarget->ftpThread->fireListEvent({TEXT("a.txt")});
    // Both fires were made before either wait statement runs, and each wait must still end on its
    // own one.
    ASSERT_TRUE(run("wait 5 listing.OnSuccess unless listing.OnFail"));
    ASSERT_TRUE(run("wait 5 client.onCorvane_ListCurrentDirectoryDelegate"));
    const std::string Printed = Out.str();
    EXPECT_NE(Printed.find("listing.OnSuccess result=[\"a.txt\", \"b \\\"c\\\"\"] errorMessage=\"226 Done\"\n"),
              std::string::npos)
        << Printed;
    EXPECT_NE(Printed.find("client.onCorvane_ListCurrentDirectoryDelegate fileList=[\"a.txt\"]\n"), std::string::npos)
        << Printed;
}

// The waits form one chain in which each decides what the next may end on. Moving, adding or
// removing one changes the result of those after it.
TEST_F(ScriptRunnerTests, WaitEndsOnAFireSinceThePreviousWaitThatNoWaitEndedOn)
{
    FTarnwickThread* Worker = UTarnwickBPLibrary::clientTarget->ftpThread;
    Worker->fireStatusEvent(false, 0, FString(TEXT("FTP connection closed.")));
    Worker->fireDeleteEvent(true, 250, FString(TEXT("250 first")));
    Worker->fireRenameEvent(true, 250, FString(TEXT("250 renamed")));
    ASSERT_TRUE(run("wait 5 client.onCorvaneDeleteEventDelegate"));
    // It fired during the previous wait, before the fire that ended it.
    ASSERT_TRUE(run("wait 5 client.onCorvaneStatusEventDelegate"));
    // A wait has ended on the delete; waiting for it again needs a new one.
    Err.str("");
    // A wait that times out returns false like any other failed statement, and it too becomes the
    // "previous wait" for the next one.
    EXPECT_FALSE(run("wait 0.2 client.onCorvaneDeleteEventDelegate"));
    EXPECT_NE(Err.str().find("timed out"), std::string::npos);
    // A fire from before the previous wait no longer counts.
    Worker->fireDeleteEvent(true, 250, FString(TEXT("250 second")));
    Worker->fireRenameEvent(true, 250, FString(TEXT("250 renamed again")));
    ASSERT_TRUE(run("wait 5 client.onCorvaneDeleteEventDelegate"));
    // Nothing fires the upload event, so this wait times out. It is here to stand between the
    // second rename fire and the wait for it below: that fire is now older than the previous wait,
    // and the rename wait must time out as well.
    EXPECT_FALSE(run("wait 0.1 client.onCorvane_UploadDelegate"));
    EXPECT_FALSE(run("wait 0.1 client.onCorvaneRenameEventDelegate"));

    Worker->fireConnectionEvent(false, 530, FString(TEXT("530 Login incorrect.")));
    Err.str("");
    // An event after "unless" ends the wait at once as a failure. The message then says which
    // event fired and not that time ran out.
    EXPECT_FALSE(run("wait 5 client.onCorvaneStatusEventDelegate unless client.onCorvaneConnectionEventDelegate",
                     "script.txt:4"));
    // Compared as a whole, so nothing else may have been written to the error stream since it was
    // emptied.
    EXPECT_EQ(Err.str(), "script.txt:4: client.onCorvaneConnectionEventDelegate fired\n");
    EXPECT_NE(Out.str().find("client.onCorvaneConnectionEventDelegate success=false code=530 "
                             "serverMessage=\"530 Login incorrect.\"\n"),
              std::string::npos);
}

TEST_F(ScriptRunnerTests, ProgressUpdatesOneLineOnATerminalAndAddsLinesOtherwise)
{
    // A second runner with its own streams, told that it writes to a terminal. The fixture's
    // runner is used in the second half for the other way of printing.
    std::ostringstream TerminalOut, TerminalErr;
    FScriptRunner OnTerminal(TerminalOut, TerminalErr, true);
    FQueuedJobs Queued;
    ASSERT_TRUE(OnTerminal.runStatement(
        "call FTP_DownloadFileAsyncNode.downloadFileAsyncNode filePathWithFileOnServer=big.bin as dl", "t:1"));
    ASSERT_TRUE(OnTerminal.runStatement("activate dl", "t:2"));
    // Uses at(), which throws when no job was queued, where an index would read past the end.
    UFTP_DownloadFileAsyncNode* Node = Queued.Jobs.at(0).downloadFileNode;
    // The second argument picks the pin: 1 gives OnProgress and 2 gives OnSuccess. The figures
    // describe a file of 3 megabytes, so 1 sent and 2 left make 33 percent.
    Node->deliverResult(FString(), 1, 2.0f, 1.0f, 33, 8.0f);
    Node->deliverResult(FString(), 1, 1.0f, 2.0f, 66, 8.0f);
    Node->deliverResult(FString(TEXT("226 Transfer complete.")), 2, 0.0f, 3.0f, 100, 8.0f);
    ASSERT_TRUE(OnTerminal.runStatement("wait 5 dl.OnSuccess unless dl.OnFail", "t:3"));
    // Whole floats print without a decimal part: 2.0f appears as 2.
    const std::string Progress1 = "dl.OnProgress errorMessage=\"\" megabyteLeft=2 megabyteSent=1 percent=33 speedInMegabit=8";
    const std::string Progress2 = "dl.OnProgress errorMessage=\"\" megabyteLeft=1 megabyteSent=2 percent=66 speedInMegabit=8";
    const std::string Success =
        "dl.OnSuccess errorMessage=\"226 Transfer complete.\" megabyteLeft=0 megabyteSent=3 percent=100 speedInMegabit=8";
    // A carriage return moves to the start of the line and "\x1b[K" erases from the cursor to the
    // end of it, so a shorter report leaves nothing of a longer one. The line break comes only
    // before OnSuccess, which ends the progress line and gets a line of its own.
    EXPECT_NE(TerminalOut.str().find("\r" + Progress1 + "\x1b[K\r" + Progress2 + "\x1b[K\n" + Success + "\n"),
              std::string::npos)
        << TerminalOut.str();

    // Without a terminal, each report is a line of its own; the client's download event is progress while its
    // end flag is false.
    UTarnwickBPLibrary::clientTarget->ftpThread->fireDownloadProgress(false, 1.0f, 2.0f, 66, 8.0f);
    UTarnwickBPLibrary::clientTarget->ftpThread->fireDownloadProgress(true, 0.0f, 3.0f, 100, 8.0f);
    // One wait for each of the two fires: the first may end on the report with end=false, since a
    // progress report is a fire like any other.
    ASSERT_TRUE(run("wait 5 client.onCorvane_DownloadDelegate"));
    ASSERT_TRUE(run("wait 5 client.onCorvane_DownloadDelegate"));
    EXPECT_NE(Out.str().find("client.onCorvane_DownloadDelegate end=false megabyteLeft=1 megabyteSent=2 percent=66 "
                             "speedInMegabit=8\nclient.onCorvane_DownloadDelegate end=true"),
              std::string::npos)
        << Out.str();
}

TEST_F(ScriptRunnerTests, FileFunctionsTakeAndPrintTheirTypes)
{
    FTemporaryDirectory Project;
    // Held in an optional so that the scope can be ended in the middle of the test, before the
    // files are checked.
    std::optional<FProjectDirectoryScope> ProjectDirectory(std::in_place, Project.text());
    // The order matters: files are written before they are read, and the time stamp is set before
    // it is asked for. Asking for the time of missing.bin is no error of the script; the statement
    // succeeds and prints the date 0001-01-01T00:00:00.
    const char* const Statements[] = {
        "call FileFunctionsCorvane.writeStringToFile data=\"h\u00e9\" filePath=Saved/a.txt fileEncoding=E_ForceUTF8",
        "call FileFunctionsCorvane.readStringFromFile filePath=Saved/a.txt",
        ("call FileFunctionsCorvane.writeBytesToFile directoryType=E_ad filePath=${CORVANE_TEST_PROJECT}/b.bin "
         "bytes=[0, 1, 255]"),
        "call FileFunctionsCorvane.readBytesFromFile filePath=b.bin",
        "call FileFunctionsCorvane.getMD5FromFile filePath=b.bin",
        "call FileFunctionsCorvane.setTimeStamp filePath=b.bin DateTime=2021-03-04T05:06:07",
        "call FileFunctionsCorvane.getTimeStamp filePath=b.bin",
        "call FileFunctionsCorvane.getTimeStamp filePath=missing.bin",
        "call FileFunctionsCorvane.getAllFilesFromDirectory filePath=Saved fileType=*.txt listFiles=true",
    };
    // Gives writeBytesToFile an absolute path through a variable, while the later statements find
    // the same b.bin by its name relative to the project directory.
    const FEnvironmentScope ProjectVariable("CORVANE_TEST_PROJECT", Project.path());
    for (const char* Statement : Statements)
        ASSERT_TRUE(run(Statement)) << Err.str();
    ProjectDirectory.reset();

    // E_ForceUTF8 puts the byte order mark EF BB BF in front, and the accented letter takes the
    // two bytes C3 A9. Reading the file back prints the text without the mark.
    EXPECT_EQ(Project.read("Saved/a.txt"), "\xEF\xBB\xBFh\xC3\xA9");
    // The length is given because the first byte is zero, at which a plain C string would end.
    EXPECT_EQ(Project.read("b.bin"), std::string("\0\x01\xFF", 3));
    const std::string Printed = Out.str();
    // Several results share one line, two blanks apart, and names of output parameters come from
    // the functions' declarations.
    for (const char* Result :
         {"> call FileFunctionsCorvane.readStringFromFile filePath=Saved/a.txt\n  success=true  data=\"h\u00e9\"\n",
          "  success=true  ReturnValue=[0, 1, 255]\n", "  success=true  MD5=\"ffbb8cd5a232b7d906904533e9609f48\"\n",
          "  ReturnValue=2021-03-04T05:06:07\n", "  ReturnValue=0001-01-01T00:00:00\n",
          "  count=1  files=[\"a.txt\"]  filePaths=[\"Saved/a.txt\"]\n"})
        EXPECT_NE(Printed.find(Result), std::string::npos) << Result << "\n" << Printed;
}

TEST_F(ScriptRunnerTests, AFileRunsUntilItsFirstBadLine)
{
    const std::string Path = ::testing::TempDir() + "corvane-script-test.txt";
    {
        // The inner block closes the file, which writes out its buffer, before the runner opens
        // it.
        std::ofstream File(Path);
        File << "# a comment\n\ncall TarnwickBPLibrary.getFTP_ClientTarget\ncall TarnwickBPLibrary.nothing\n"
                "call TarnwickBPLibrary.getFTP_ClientTarget\n";
    }
    EXPECT_FALSE(Runner.runFile(Path));
    EXPECT_EQ(Err.str().rfind(Path + ":4: TarnwickBPLibrary has no script function \"nothing\"", 0), 0u) << Err.str();
    // The line after the bad one never ran.
    const std::string Printed = Out.str();
    EXPECT_EQ(Printed.find("getFTP_ClientTarget"), Printed.rfind("getFTP_ClientTarget"));
    std::remove(Path.c_str());

    Err.str("");
    EXPECT_FALSE(Runner.runFile("/nonexistent/script.txt"));
    // A script that can't be opened has no line to name, so only its path stands before the
    // system's reason.
    EXPECT_EQ(Err.str(), "/nonexistent/script.txt: cannot read the script: No such file or directory\n");
}

TEST_F(ScriptRunnerTests, NamesOfClassesFunctionsParametersAndEventsAreFoundInAnyLetterCase)
{
    FQueuedJobs Queued;
    ASSERT_TRUE(run("call tarnwickbplibrary.CONNECTTOFTP_SERVER DomainOrIP=h PORT=2121")) << Err.str();
    ASSERT_EQ(Queued.Jobs.size(), 1u);
    EXPECT_EQ(Queued.Jobs[0].domainOrIP, FString(TEXT("h")));
    EXPECT_EQ(Queued.Jobs[0].port, 2121);
    ASSERT_TRUE(run("call FTP_ListDirAsyncNode.ListAsyncNode as listing"));
    // Drops the connection's job, so that the size checked below counts only what the activation
    // queues.
    Queued.Jobs.clear();
    ASSERT_TRUE(run("activate listing"));
    ASSERT_EQ(Queued.Jobs.size(), 1u);
    Queued.Jobs[0].listDirNode->deliverResult(FString(TEXT("226 Done")), true, {});
    ASSERT_TRUE(run("wait 5 listing.onsuccess unless listing.ONFAIL")) << Err.str();
    // Output uses the declared spelling OnSuccess even though the script wrote onsuccess.
    EXPECT_NE(Out.str().find("listing.OnSuccess result=[] errorMessage=\"226 Done\"\n"), std::string::npos) << Out.str();

    // Labels are the script's own names, in their exact case.
    Err.str("");
    EXPECT_FALSE(run("activate Listing"));
    EXPECT_NE(Err.str().find("activate takes the label of a node made by a call, not \"Listing\""), std::string::npos);
    // An unknown class names the classes there are.
    Err.str("");
    EXPECT_FALSE(run("call TarnwickLibrary.list"));
    EXPECT_NE(Err.str().find("unknown class \"TarnwickLibrary\" (classes: FileFunctionsCorvane, FTP_ChangeDirAsyncNode, "
                             "FTP_CommandAsyncNode"),
              std::string::npos)
        << Err.str();
    EXPECT_NE(Err.str().find("FTP_UploadFileAsyncNode, TarnwickBPLibrary)"), std::string::npos) << Err.str();
}

// Bounds what the runner remembers between waits, so that a long script with many events does not
// keep a record of each fire.
TEST_F(ScriptRunnerTests, OnlyTheFiresThatALaterWaitCanEndOnAreKept)
{
    FTarnwickThread* Worker = UTarnwickBPLibrary::clientTarget->ftpThread;
    // Fires one event 500 times, far more often than the waits that follow can use.
    const auto fireStatus = [&] {
        for (int32 I = 0; I < 500; ++I)
            Worker->fireStatusEvent(true, 0, FString(TEXT("status")));
    };
    fireStatus();
    Worker->fireDeleteEvent(true, 250, FString(TEXT("250 deleted")));
    ASSERT_TRUE(run("wait 5 client.onCorvaneDeleteEventDelegate"));
    // Of the 500 fires of one event, this wait and the next can each end on one: the first two.
    EXPECT_LE(Runner.heldFireRecords(), 3u);
    ASSERT_TRUE(run("wait 5 client.onCorvaneStatusEventDelegate"));
    Err.str("");
    // The first status fire was used by the wait above and the other 499 are older than that wait,
    // so none is left to end on.
    EXPECT_FALSE(run("wait 0.1 client.onCorvaneStatusEventDelegate"));
    EXPECT_NE(Err.str().find("timed out"), std::string::npos);

    // Two waits in a row end on the first two fires of one wait.
    fireStatus();
    ASSERT_TRUE(run("wait 5 client.onCorvaneStatusEventDelegate"));
    ASSERT_TRUE(run("wait 5 client.onCorvaneStatusEventDelegate"));
    // Both usable fires have been spent, so hardly anything may remain of the second 500.
    EXPECT_LE(Runner.heldFireRecords(), 1u);
    Err.str("");
    EXPECT_FALSE(run("wait 0.1 client.onCorvaneStatusEventDelegate"));
    EXPECT_NE(Err.str().find("timed out"), std::string::npos);
}

TEST_F(ScriptRunnerTests, OnATerminalALogLineClearsTheProgressLineAndDrawsItAgain)
{
    // The setting belongs to the whole process. Its value is captured here, before the next line
    // changes it, and is put back however the test ends, also when an ASSERT returns early.
    const FOnScopeExit RestoreLog([bLogged = logsToStandardError()] { setLogToStandardError(bLogged); });
    setLogToStandardError(true);
    {
        std::ostringstream TerminalOut, TerminalErr;
        FScriptRunner OnTerminal(TerminalOut, TerminalErr, true);
        // A runner on a terminal takes the log over while it lives. Log lines then reach its own
        // error stream, and the check after this block shows the setting restored once the runner
        // is destroyed.
        EXPECT_FALSE(logsToStandardError());
        // With its end flag false this is progress, so its line stays open on the terminal when
        // the log line arrives.
        UTarnwickBPLibrary::clientTarget->ftpThread->fireDownloadProgress(false, 1.0f, 2.0f, 66, 8.0f);
        ASSERT_TRUE(OnTerminal.runStatement("wait 5 client.onCorvane_DownloadDelegate", "t:1"));
        UE_LOG(LogTemp, Warning, TEXT("a line of the log"));
        const std::string Progress =
            "client.onCorvane_DownloadDelegate end=false megabyteLeft=1 megabyteSent=2 percent=66 speedInMegabit=8";
        // The sequence is: draw the progress, go back and erase it, then draw the same text again.
        // The log line is written to the error stream, so it does not appear between the two.
        EXPECT_NE(TerminalOut.str().find("\r" + Progress + "\x1b[K\r\x1b[K" + Progress + "\x1b[K"), std::string::npos)
            << TerminalOut.str();
        EXPECT_EQ(TerminalErr.str(), "LogTemp: Warning: a line of the log\n");
    }
    EXPECT_TRUE(logsToStandardError());
}
