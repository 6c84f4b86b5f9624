/*
 * Drives an FTP client against the server under test and compares three things with what is
 * expected: the recorded events, the files left on both sides and, in two of the checks, the
 * logged commands. Each check puts files straight into the server's directory, connects a
 * recorder, starts nodes or static library calls, and disconnects at the end. The steps of a check
 * share one recorder, so the helpers note its length before starting a node and look only at later
 * entries. Steps depend on their order, since later ones use the files and the working directory
 * that earlier ones leave.
 */
#include "TransferChecks.h"

#include "LogRecorder.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"

#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>

using testing::AllOf;
using testing::Contains;
using testing::EndsWith;
using testing::ElementsAre;
using testing::StartsWith;
using FRecorder = FClientEventRecorder;

namespace
{
// Runs Node and waits until Count more entries have been recorded.
template <typename TNode>
std::vector<std::string> runNode(FRecorder& Events, TNode* Node, size_t Count)
{
    // Taken before Activate, so that an entry recorded during that call still counts as new.
    const size_t Start = Events.entries().size();
    Node->Activate();
    // A timeout is reported but does not stop the run, so the result can be short. Callers check
    // its size before they index into it.
    EXPECT_TRUE(Events.waitForEntries(Start + Count, 60)) << "only " << Events.entries().size() - Start;
    // Copies everything present at this moment, not just Count entries, so a surplus report that
    // has already arrived makes the caller's size check fail.
    return std::vector<std::string>(Events.entries().begin() + static_cast<std::ptrdiff_t>(Start),
                                    Events.entries().end());
}

// Hooks both outcome pins and hands the same node back, so the call can be nested in runNode's
// arguments. Those are evaluated before runNode's body, which puts the watching in place before
// Activate.
template <typename TNode>
TNode* watchedOutcome(FRecorder& Events, TNode* Node)
{
    Events.watch(Node->OnSuccess, Node, "OnSuccess");
    Events.watch(Node->OnFail, Node, "OnFail");
    return Node;
}

// A transfer through a node, waiting for Count reports besides the loop's once-a-second ones.
template <typename TNode>
std::vector<std::string> runTransfer(FRecorder& Events, TNode* Node, size_t Count)
{
    const size_t Start = Events.entries().size();
    watchedTransfer(Events, Node)->Activate();
    // The plain number of entries would not do: a slow transfer collects more of the loop's
    // reports and would end the wait too early. The filter therefore runs again from Start on
    // every pass.
    EXPECT_TRUE(pumpUntil([&] { return entriesWithoutLoopReports(Events, Start).size() >= Count; }, 60));
    return entriesWithoutLoopReports(Events, Start);
}

// A report without its last figure, the speed, which depends on how the loop's reports fell.
std::string withoutSpeed(const std::string& Entry) { return Entry.substr(0, Entry.rfind(' ')); }

// Returns the text between the first two quotes, or an empty string when there are fewer than two.
// For a reply starting with "/sub" in quotes, the quotes are at 0 and 5, so four characters from
// position 1 are taken.
std::string quotedDirectory(const std::string& Reply)
{
    const size_t First = Reply.find('"');
    // A missing first quote is passed on as npos, so the one test below covers both missing
    // quotes.
    const size_t Second = First == std::string::npos ? First : Reply.find('"', First + 1);
    return Second == std::string::npos ? std::string() : Reply.substr(First + 1, Second - First - 1);
}
} // namespace

// Lists the start directory, an empty directory and a missing path. Each listing through a node
// must give two entries: the node's pin first, then the client's own list event.
void checkListings(const FServerUnderTest& Server)
{
    writeFile(Server.Directory + "/one.bin", "abc");
    std::filesystem::create_directory(Server.Directory + "/empty");
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    // Makes a fresh node for each listing. Its pins carry the listed rows besides the message, so
    // they go through watchList and not watchedOutcome.
    auto ListNode = [&](const char* Path) {
        UFTP_ListDirAsyncNode* Node = UFTP_ListDirAsyncNode::listAsyncNode(FString(Path));
        Events.watchList(Node->OnSuccess, Node, "OnSuccess");
        Events.watchList(Node->OnFail, Node, "OnFail");
        return Node;
    };

    const std::vector<std::string> Root = runNode(Events, ListNode(""), 2);
    ASSERT_EQ(Root.size(), 2u);
    // The two spaces after OnSuccess enclose an empty message. The order of the rows is left open;
    // the space before and the carriage return after each name keep a longer name from matching.
    EXPECT_THAT(Root[0], AllOf(StartsWith("OnSuccess  ["), testing::HasSubstr(" one.bin\r"),
                               testing::HasSubstr(" empty\r")));
    // The client's event must hold the very same rows as the pin, so the pin's 11 leading
    // characters are swapped for the event's prefix.
    EXPECT_EQ(Root[1], "list " + Root[0].substr(std::string("OnSuccess  ").size()));

    EXPECT_THAT(runNode(Events, ListNode("empty"), 2),
                ElementsAre(FRecorder::listPin("OnSuccess", "", {}), FRecorder::list({})));

    const std::vector<std::string> Missing = runNode(Events, ListNode("missing"), 2);
    // Servers differ here: one answers 550, another sends an empty listing that counts as success.
    // The flag picks which of the two must be seen.
    if (Server.RefusesListingOfMissingPath)
    {
        ASSERT_EQ(Missing.size(), 2u);
        EXPECT_THAT(Missing[0], AllOf(StartsWith("OnFail 550 "), EndsWith("\r\n []")));
        EXPECT_EQ(Missing[1], FRecorder::list({}));
    }
    else
    {
        EXPECT_THAT(Missing, ElementsAre(FRecorder::listPin("OnSuccess", "", {}), FRecorder::list({})));
    }

    // The static function reaches only the client's event.
    UTarnwickBPLibrary::list(TEXT("empty"));
    ASSERT_TRUE(Events.waitForEntries(Events.entries().size() + 1));
    EXPECT_EQ(Events.entries().back(), FRecorder::list({}));
    disconnectClient(Events);
}

// Takes each file through a download, an upload and a second upload that must be refused, then
// downloads once without a node. Contents are compared on disk after every transfer, as reports
// alone would not show damaged bytes.
void checkRoundTrips(const FServerUnderTest& Server)
{
    FTemporaryDirectory Local;
    // Makes the E_gd download below, given only the relative folder dl, land in Local, where it is
    // read back. Declared after Local, so it ends before Local does.
    const FProjectDirectoryScope ProjectDirectory(Local.text());
    // The sizes cover no bytes, a single byte, and 3145745 bytes, which is 17 past a whole number
    // of mebibytes.
    const struct
    {
        const char* Name;
        std::string Bytes;
    } Files[] = {{"zero.bin", ""}, {"one.bin", "x"}, {"big.bin", patternBytes(3 * 1048576 + 17)}};
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    for (const auto& File : Files)
    {
        SCOPED_TRACE(File.Name);
        writeFile(Server.Directory + "/" + File.Name, File.Bytes);
        EXPECT_EQ(runTransfer(Events,
                              UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(false, FString(File.Name), TEXT("dl"),
                                                                                EFTP_ClientDirectoryType::E_gd),
                              3),
                  successReports("download", File.Bytes.size()));
        EXPECT_EQ(Local.read(std::string("dl/") + File.Name), File.Bytes);

        // Uploaded under a name of its own, from an absolute path, into the start directory; an empty file too,
        // where the server holds none.
        const std::string UpName = std::string("up-") + File.Name;
        Local.write(UpName, File.Bytes);
        // Each call builds a new node. Count differs because an upload that really sends gives
        // five reports, while a refused one gives three.
        const auto upload = [&](int Count) {
            return runTransfer(Events,
                               UFTP_UploadFileAsyncNode::uploadFileAsyncNode(false, Local.text(UpName),
                                                                             EFTP_ClientDirectoryType::E_ad, FString()),
                               Count);
        };
        const std::vector<std::string> Up = upload(5);
        const float Sent = megabytes(File.Bytes.size());
        // The first two reports must show 100 percent even for a single byte, but 0 for the empty
        // file.
        const int LoopPercent = File.Bytes.empty() ? 0 : 100;
        ASSERT_EQ(Up.size(), 5u);
        // The expected entry is built with speed 0, and the last figure is then cut from both
        // sides, so the measured speed plays no part.
        EXPECT_EQ(withoutSpeed(Up[0]),
                  withoutSpeed(FRecorder::transferPin("OnProgress", "", 0, Sent, LoopPercent, 0)));
        EXPECT_EQ(withoutSpeed(Up[1]), withoutSpeed(FRecorder::upload(true, 0, Sent, LoopPercent, 0)));
        // The closing three reports are compared whole, speed included.
        EXPECT_EQ(std::vector<std::string>(Up.begin() + 2, Up.end()), successReports("upload", File.Bytes.size()));
        // A file that is not there reads as empty too.
        EXPECT_TRUE(std::filesystem::is_regular_file(Server.Directory + "/" + UpName));
        EXPECT_EQ(readFile(Server.Directory + "/" + UpName), File.Bytes);

        // Sent again, it finds the server's copy as big, also an empty one, and leaves it alone.
        const char* Abort = "Abort, file on the server has the same size or is bigger.";
        EXPECT_THAT(upload(3), ElementsAre(FRecorder::transferPin("OnFail", Abort, 0, 0, 0, 0),
                                           FRecorder::upload(true, 0, 0, 0, 0),
                                           FRecorder::status(false, 0, std::string("FTP Client Upload: ") + Abort)));
        EXPECT_EQ(readFile(Server.Directory + "/" + UpName), File.Bytes);
    }

    // The static function reaches only the client's events.
    const size_t Start = Events.entries().size();
    UTarnwickBPLibrary::downloadFile(false, TEXT("one.bin"), Local.text("static"), EFTP_ClientDirectoryType::E_ad);
    ASSERT_TRUE(Events.waitForEntries(Start + 1));
    // With no node listening, just the last of a successful download's three reports is left.
    EXPECT_THAT(entriesWithoutLoopReports(Events, Start), ElementsAre(successReports("download", 1)[2]));
    EXPECT_EQ(Local.read("static/one.bin"), "x");
    disconnectClient(Events);
}

// Sets up pairs of local and server files whose lengths decide what the client does: a shorter
// copy is continued, a complete one is not fetched again, and a longer local one is an error. The
// log shows which command was really sent.
void checkResumeAndAppend(const FServerUnderTest& Server)
{
    FTemporaryDirectory Local;
    FLogRecorder Log;
    const std::string Whole = patternBytes(200 * 1024, 7);
    writeFile(Server.Directory + "/resume.bin", Whole);
    // The first 71680 of 204800 bytes, which is the offset the REST command must name further
    // down.
    Local.write("resume.bin", Whole.substr(0, 70 * 1024));
    writeFile(Server.Directory + "/done.bin", "0123456789");
    Local.write("done.bin", "0123456789");
    // The two sides are filled with different letters, so the contents show afterwards whether a
    // copy was overwritten.
    writeFile(Server.Directory + "/longer.bin", std::string(100, 's'));
    Local.write("longer.bin", std::string(150, 'l'));
    writeFile(Server.Directory + "/append.bin", Whole.substr(0, 70 * 1024));
    // The test writes as itself; a server running as its own user must be able to append.
    std::filesystem::permissions(Server.Directory + "/append.bin", std::filesystem::perms::all);
    Local.write("up/append.bin", Whole);
    writeFile(Server.Directory + "/same.bin", std::string(10, 's'));
    Local.write("up/same.bin", std::string(10, 'l'));
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    // The success reports must give the full 204800 bytes, not the 133120 that were still missing.
    EXPECT_EQ(runTransfer(Events,
                          UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(true, TEXT("resume.bin"), Local.text(),
                                                                            EFTP_ClientDirectoryType::E_ad),
                          3),
              successReports("download", Whole.size()));
    // A full download would leave the same bytes on disk, so only this command proves that the
    // transfer was resumed.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> REST 71680\r\n")), 1);
    // Compared inside EXPECT_TRUE so that a failure does not print 200 KiB of data.
    EXPECT_TRUE(Local.read("resume.bin") == Whole);

    // A local copy longer than the server's file is no copy of it: the download fails once and leaves it alone.
    // The next download's reports, which are checked whole, would hold anything more reported for this job.
    const std::string Longer = "Local file is longer than the file on the server: " + Local.path("longer.bin");
    EXPECT_THAT(runTransfer(Events,
                            UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(true, TEXT("longer.bin"), Local.text(),
                                                                              EFTP_ClientDirectoryType::E_ad),
                            3),
                ElementsAre(FRecorder::transferPin("OnFail", Longer, 0, 0, 0, 0), FRecorder::download(true, 0, 0, 0, 0),
                            FRecorder::status(false, 0, "FTP Client Download: " + Longer)));
    EXPECT_EQ(Local.read("longer.bin"), std::string(150, 'l'));

    // A complete copy is not fetched again, and the server's empty transfer then counts as success.
    const std::string Complete = "Download aborted. Looks like the file already exists completely";
    // Six reports in all: three saying that the copy is complete, then the usual three of a
    // successful download. The status line adds the local path, which the pin's message lacks.
    std::vector<std::string> Expected = {
        FRecorder::transferPin("OnSuccess", Complete, 0, 0, 100, 0), FRecorder::download(true, 0, 0, 0, 0),
        FRecorder::status(false, 0, "FTP Client Download: " + Complete + ": " + Local.path("done.bin"))};
    for (const std::string& Entry : successReports("download", 10))
        Expected.push_back(Entry);
    // The slash before the remote name and the one after the local folder must make no difference:
    // the file is still found and the same local path reported.
    EXPECT_EQ(runTransfer(Events,
                          UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(true, TEXT("/done.bin"),
                                                                            Local.text() + TEXT("/"),
                                                                            EFTP_ClientDirectoryType::E_ad),
                          6),
              Expected);
    EXPECT_EQ(Local.read("done.bin"), "0123456789");

    const std::vector<std::string> Appended =
        runTransfer(Events,
                    UFTP_UploadFileAsyncNode::uploadFileAsyncNode(true, Local.text("up/append.bin"),
                                                                  EFTP_ClientDirectoryType::E_ad, TEXT("/")),
                    5);
    // As with the resumed download, the reports count the whole file and not just the appended
    // part.
    EXPECT_EQ(std::vector<std::string>(Appended.end() - 3, Appended.end()), successReports("upload", Whole.size()));
    // APPE shows that the upload continued the server's file instead of replacing it. The folder
    // "/" does not appear in the command.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> APPE append.bin\r\n")), 1);
    EXPECT_TRUE(readFile(Server.Directory + "/append.bin") == Whole);

    // Without resume a server file as long as the local one is left alone.
    EXPECT_THAT(runTransfer(Events,
                            UFTP_UploadFileAsyncNode::uploadFileAsyncNode(false, Local.text("up/same.bin"),
                                                                          EFTP_ClientDirectoryType::E_ad, FString()),
                            3),
                Contains(StartsWith("OnFail Abort, file on the server has the same size or is bigger.")));
    // Equal length is enough for the refusal, although the two files hold different letters.
    EXPECT_EQ(Log.count(ELogVerbosity::Warning,
                        TEXT("FTP Client Upload: Abort, file on the server has the same size or is bigger. 10 -> 10")),
              1);
    EXPECT_EQ(readFile(Server.Directory + "/same.bin"), std::string(10, 's'));
    disconnectClient(Events);
}

// Changes directory, deletes and renames, each once with success and at least once refused. On
// success the client's event is recorded before the node's pin; on refusal the pin comes first,
// which is why the indexes swap below.
void checkDirectoryCommands(const FServerUnderTest& Server)
{
    FLogRecorder Log;
    std::filesystem::create_directory(Server.Directory + "/sub");
    writeFile(Server.Directory + "/gone.bin", "g");
    writeFile(Server.Directory + "/old.bin", "o");
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    // A reply that quotes the directory gives it as both the message and the directory (pyftpdlib); one that
    // does not keeps the reply as the message (vsftpd).
    const std::vector<std::string> Changed =
        runNode(Events, watchedOutcome(Events, UFTP_ChangeDirAsyncNode::changeWorkingDirectoryAsyncNode(TEXT("sub"))), 2);
    ASSERT_EQ(Changed.size(), 2u);
    ASSERT_THAT(Changed[1], StartsWith("OnSuccess 250 "));
    const std::string Reply = Changed[1].substr(std::string("OnSuccess ").size());
    const std::string Directory = quotedDirectory(Reply);
    // If the reply is 250 "/sub" is the current directory, both fields must be /sub. Without
    // quotes the message is the whole reply, code included, and the directory is empty.
    EXPECT_EQ(Changed[0], FRecorder::directory(true, 250, Directory.empty() ? Reply : Directory, Directory));

    const size_t Start = Events.entries().size();
    // Goes back to the start directory, which the relative names in the deletes and renames below
    // rely on.
    UTarnwickBPLibrary::goToParentWorkingDirectory();
    ASSERT_TRUE(Events.waitForEntries(Start + 1));
    EXPECT_THAT(Events.entries().back(), StartsWith("directory true 250 "));
    // Moving up is sent as a CWD to the parent path, not as CDUP.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> CWD ../\r\n")), 1);

    const std::vector<std::string> Refused =
        runNode(Events, watchedOutcome(Events, UFTP_ChangeDirAsyncNode::changeWorkingDirectoryAsyncNode(TEXT("missing"))), 2);
    ASSERT_EQ(Refused.size(), 2u);
    EXPECT_THAT(Refused[0], StartsWith("OnFail 550"));
    EXPECT_THAT(Refused[1], StartsWith("directory false 550 "));

    const std::vector<std::string> Deleted =
        runNode(Events, watchedOutcome(Events, UFTP_DeleteAsyncNode::deleteFileAsyncNode(TEXT("gone.bin"))), 2);
    ASSERT_EQ(Deleted.size(), 2u);
    EXPECT_THAT(Deleted[0], StartsWith("delete true 250 "));
    // A successful delete gives its pin the reply text without the code, so the code is cut off
    // together with the event's prefix.
    EXPECT_EQ(Deleted[1], "OnSuccess " + Deleted[0].substr(std::string("delete true 250 ").size()));
    EXPECT_FALSE(std::filesystem::exists(Server.Directory + "/gone.bin"));

    // The same delete again, refused now because the file is already gone.
    const std::vector<std::string> NotDeleted =
        runNode(Events, watchedOutcome(Events, UFTP_DeleteAsyncNode::deleteFileAsyncNode(TEXT("gone.bin"))), 2);
    ASSERT_EQ(NotDeleted.size(), 2u);
    EXPECT_THAT(NotDeleted[0], StartsWith("OnFail 550 "));
    // On failure the pin's message keeps the code, so the event's entry holds it twice: "delete
    // false 550 550 " and then the text.
    EXPECT_EQ(NotDeleted[1], "delete false 550 " + NotDeleted[0].substr(std::string("OnFail ").size()));

    const std::vector<std::string> Renamed = runNode(
        Events, watchedOutcome(Events, UFTP_RenameAsyncNode::renameFileAsyncNode(TEXT("old.bin"), TEXT("new.bin"))), 2);
    ASSERT_EQ(Renamed.size(), 2u);
    EXPECT_THAT(Renamed[0], StartsWith("rename true 250 "));
    // Unlike a successful delete, a successful rename keeps the code in the pin's message.
    EXPECT_THAT(Renamed[1], StartsWith("OnSuccess 250 "));
    EXPECT_EQ(readFile(Server.Directory + "/new.bin"), "o");
    EXPECT_FALSE(std::filesystem::exists(Server.Directory + "/old.bin"));

    // A refused RNFR ends the rename: one report, and no RNTO on the wire.
    const std::vector<std::string> NoSource = runNode(
        Events, watchedOutcome(Events, UFTP_RenameAsyncNode::renameFileAsyncNode(TEXT("old.bin"), TEXT("x.bin"))), 2);
    // The rename above has already moved old.bin away, so the server refuses the source name
    // itself.
    ASSERT_EQ(NoSource.size(), 2u);
    EXPECT_THAT(NoSource[0], StartsWith("OnFail 550 "));
    EXPECT_THAT(NoSource[1], StartsWith("rename false 550 "));
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> RNTO x.bin\r\n")), 0);

    // A refused RNTO is reported with its own reply and code.
    const std::vector<std::string> NoTarget = runNode(
        Events,
        watchedOutcome(Events, UFTP_RenameAsyncNode::renameFileAsyncNode(TEXT("new.bin"), TEXT("nodir/x.bin"))), 2);
    ASSERT_EQ(NoTarget.size(), 2u);
    // The last digit is left open, so 550 and 553 both pass.
    EXPECT_THAT(NoTarget[0], StartsWith("OnFail 55"));
    EXPECT_THAT(NoTarget[1], StartsWith("rename false 55"));
    // RNTO on the wire means that the source was accepted and the target, in a directory that does
    // not exist, was refused.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> RNTO nodir/x.bin\r\n")), 1);
    // The failed rename must leave the source under its old name.
    EXPECT_TRUE(std::filesystem::exists(Server.Directory + "/new.bin"));
    disconnectClient(Events);
}
