/*
 * Holds the checks of directory downloads that can run against any server described by a
 * FServerUnderTest. Each check writes files straight into the server's directory, connects a
 * client, starts a download node and waits for its OnFinish entry. All events land in one
 * recorder, so a check remembers the entry count before a download and reads only what follows.
 * The directory reports are then filtered out and compared with a sequence that fileLoopReports
 * builds, and treeOf compares the files on both sides.
 */
#include "DirectoryDownloadChecks.h"

#include "LogRecorder.h"
#include "TarnwickAsyncNodes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>

using testing::UnorderedElementsAreArray;
using FRecorder = FClientEventRecorder;
namespace fs = std::filesystem;

namespace
{
bool startsWith(const std::string& Text, const char* Prefix) { return Text.rfind(Prefix, 0) == 0; }

bool isDirectoryPin(const std::string& Entry)
{
    return startsWith(Entry, "OnDetermineData ") || startsWith(Entry, "OnFileProgress ") ||
           startsWith(Entry, "OnFinish ");
}

// The file that a directory report names.
std::string fileOf(const std::string& Entry)
{
    // Searching from the end picks the last bracketed part, so brackets earlier in the entry do no
    // harm: "x [tree/one.bin] 0" gives "tree/one.bin". An entry without " [" gives an empty
    // string.
    const size_t Open = Entry.rfind(" [");
    const size_t Close = Entry.rfind("] ");
    return Open == std::string::npos || Close < Open ? std::string() : Entry.substr(Open + 2, Close - Open - 2);
}

std::vector<std::string> filesOf(const std::vector<std::string>& Entries)
{
    std::vector<std::string> Files;
    for (const std::string& Entry : Entries)
        Files.push_back(fileOf(Entry));
    return Files;
}

// Nested subdirectories (one of them empty), empty files and files of several sizes, one name with a blank.
// Six files are not empty.
void writeServerTree(const std::string& Directory)
{
    writeFile(Directory + "/one.bin", "1");
    writeFile(Directory + "/empty.bin", "");
    writeFile(Directory + "/mid size.bin", patternBytes(4099, 2));
    // 1572875 bytes. The check of the second run cuts its copy to 700000 bytes and needs this file
    // to be larger than that.
    writeFile(Directory + "/big.bin", patternBytes(1536 * 1024 + 11, 3));
    writeFile(Directory + "/sub/a.bin", patternBytes(70000, 4));
    writeFile(Directory + "/sub/empty-in-sub.bin", "");
    writeFile(Directory + "/sub/deeper/b.bin", patternBytes(12345, 5));
    writeFile(Directory + "/sub/deeper/c.bin", "cc");
    // No file is written here, so the directory has to be made by itself.
    fs::create_directories(Directory + "/sub/hollow");
}

// Must match the non-empty files of writeServerTree, with the server directory in front as the
// reports show it. The two empty files get no file report and are left out, yet the comparison of
// the trees still wants them in the copy.
const std::vector<std::string> TreeFiles = {"tree/one.bin",   "tree/mid size.bin",   "tree/big.bin",
                                            "tree/sub/a.bin", "tree/sub/deeper/b.bin", "tree/sub/deeper/c.bin"};

// Downloads ServerDirectory into LocalDirectory and answers the node's reports.
std::vector<std::string> downloadDirectory(FRecorder& Events, const std::string& ServerDirectory,
                                           const std::string& LocalDirectory, bool Subdirectories = true)
{
    // The recorder may hold an earlier download's OnFinish; counting from here keeps it from
    // ending the wait at once.
    const size_t Start = Events.entries().size();
    startDirectoryDownload(Events, ServerDirectory, LocalDirectory, EFTP_ClientDirectoryType::E_ad, Subdirectories);
    EXPECT_TRUE(waitForDirectoryFinish(Events, Start));
    return directoryReports(Events, Start);
}

// The server's "tree" with its subdirectories.
std::vector<std::string> downloadTree(FRecorder& Events, const std::string& LocalDirectory)
{
    return downloadDirectory(Events, "tree", LocalDirectory);
}

// The reports of a whole download of the tree: the walk reports each directory after its subdirectories and
// the top one last with the total; the files follow the listings, a subdirectory's where its line stood.
void expectTreeReports(const std::vector<std::string>& Seen)
{
    // Four directories (deeper, hollow, sub and the top), one report for each file, then the
    // closing progress report and OnFinish. The iterator arithmetic below relies on this size.
    ASSERT_EQ(Seen.size(), 4u + TreeFiles.size() + 2u) << testing::PrintToString(Seen);
    const std::vector<std::string> Walked = filesOf({Seen.begin(), Seen.begin() + 4});
    const auto At = [&](const char* Directory) { return std::find(Walked.begin(), Walked.end(), Directory) - Walked.begin(); };
    EXPECT_LT(At("tree/sub/deeper"), At("tree/sub"));
    EXPECT_LT(At("tree/sub/hollow"), At("tree/sub"));
    EXPECT_EQ(Seen[3], FRecorder::directoryPin("OnDetermineData", "", 6, 0, 0, 0, "tree", 0));

    const std::vector<std::string> Order = filesOf({Seen.begin() + 4, Seen.begin() + 4 + 6});
    EXPECT_THAT(Order, UnorderedElementsAreArray(TreeFiles));
    const auto InSub = [](const std::string& File) { return startsWith(File, "tree/sub/"); };
    // The three files below "tree/sub" must stand in one unbroken block, wherever it falls among
    // the top level's files. The distance from its first file to the next file outside it is
    // therefore 3.
    const auto FirstInSub = std::find_if(Order.begin(), Order.end(), InSub);
    EXPECT_EQ(std::find_if(FirstInSub, Order.end(), std::not_fn(InSub)) - FirstInSub, 3);
    // The server decides the order of its listing, so the expected reports are built from the
    // order seen. What this compares is the counts, the percentages and the closing reports.
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 4, Seen.end()), fileLoopReports(Order, 6));
}
} // namespace

UFTP_DownloadDirAsyncNode* startDirectoryDownload(FRecorder& Events, const std::string& ServerDirectory,
                                                  const std::string& LocalDirectory,
                                                  EFTP_ClientDirectoryType DirectoryType, bool Subdirectories)
{
    UFTP_DownloadDirAsyncNode* Node = UFTP_DownloadDirAsyncNode::downloadDirectoryAsyncNode(
        FString(ServerDirectory), FString(LocalDirectory), DirectoryType, Subdirectories);
    // All three pins are watched before Activate, so that a report made while the node starts is
    // recorded too.
    Events.watchDirectory(Node->OnDetermineData, Node, "OnDetermineData");
    Events.watchDirectory(Node->OnFileProgress, Node, "OnFileProgress");
    Events.watchDirectory(Node->OnFinish, Node, "OnFinish");
    Node->Activate();
    return Node;
}

// Works by looking one entry ahead, so call it after OnFinish has arrived: the last entry has no
// successor and is kept even if it is a loop report.
std::vector<std::string> directoryReports(const FRecorder& Events, size_t Start)
{
    const auto& All = Events.entries();
    std::vector<std::string> Kept;
    for (size_t Index = Start; Index < All.size(); ++Index)
    {
        // A loop report reaches the directory node just before the client's download event with end false.
        const bool LoopReport = Index + 1 < All.size() && startsWith(All[Index + 1], "download more ");
        if (isDirectoryPin(All[Index]) && !LoopReport)
            Kept.push_back(All[Index]);
    }
    return Kept;
}

bool waitForDirectoryFinish(const FRecorder& Events, size_t Start, double TimeoutSeconds)
{
    return pumpUntil(
        [&] {
            // Fetched anew on each poll, since entries are added while the wait runs. Start must
            // not exceed the number of entries.
            const auto& All = Events.entries();
            return std::any_of(All.begin() + static_cast<std::ptrdiff_t>(Start), All.end(),
                               [](const std::string& Entry) { return startsWith(Entry, "OnFinish "); });
        },
        TimeoutSeconds);
}

// Builds the reports expected once the listings are done: one for each file in Order, then the
// closing progress report and OnFinish. Total may be larger than Order when the job ends early.
// Result is the error text, empty on success, and Current names the file that failed.
std::vector<std::string> fileLoopReports(const std::vector<std::string>& Order, int Total, const std::string& Result,
                                         const std::string& Current)
{
    std::vector<std::string> Reports;
    int Percent = 0;
    for (size_t Index = 0; Index < Order.size(); ++Index)
    {
        const int Done = static_cast<int>(Index + 1);
        // The share of finished files, cut to a whole number: with a Total of 6 the steps are 16,
        // 33, 50, 66, 83 and 100.
        Percent = static_cast<int>(static_cast<float>(Done) / static_cast<float>(Total) * 100.0f);
        Reports.push_back(FRecorder::directoryPin("OnFileProgress", "", Total, Done, Percent, 100, Order[Index], 0));
    }
    const int Done = static_cast<int>(Order.size());
    // Without a failing file the closing report names the last finished one, or nothing if there
    // was none.
    const std::string Last = Current.empty() && !Order.empty() ? Order.back() : Current;
    // Done and Percent stay as the last finished file left them, while the file's own percentage
    // falls back to 0. With one of two files done before a failure, this reports 1 and 50.
    Reports.push_back(FRecorder::directoryPin("OnFileProgress", Result, Total, Done, Percent, 0, Last, 0));
    Reports.push_back(FRecorder::directoryPin("OnFinish", Result, Total, Done, Percent, 0, "", 0));
    return Reports;
}

// Maps each path below Directory to the file's bytes, or to "<dir>" for a directory, so that empty
// directories count in a comparison too. A test file must not have "<dir>" as its content, or it
// would pass for a directory.
std::map<std::string, std::string> treeOf(const std::string& Directory)
{
    std::map<std::string, std::string> Tree;
    for (const fs::directory_entry& Entry : fs::recursive_directory_iterator(Directory))
    {
        const std::string Relative = fs::relative(Entry.path(), Directory).string();
        if (Entry.is_directory())
        {
            Tree[Relative] = "<dir>";
            continue;
        }
        std::ifstream In(Entry.path(), std::ios::binary);
        Tree[Relative] = std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    return Tree;
}

void checkTreeWithAndWithoutSubdirectories(const FServerUnderTest& Server)
{
    writeServerTree(Server.Directory + "/tree");
    FTemporaryDirectory Local;
    fs::create_directories(Local.path("with"));
    fs::create_directories(Local.path("without"));
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    expectTreeReports(downloadTree(Events, Local.path("with")));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the content of every file on a
    // mismatch, more than a megabyte of it.
    EXPECT_TRUE(treeOf(Local.path("with")) == treeOf(Server.Directory + "/tree"));

    // Without subdirectories only the top level's files come, and no subdirectory is made.
    const std::vector<std::string> Seen = downloadDirectory(Events, "tree", Local.path("without"), false);
    // One listing, three non-empty files, then the closing progress report and OnFinish.
    ASSERT_EQ(Seen.size(), 1u + 3u + 2u) << testing::PrintToString(Seen);
    EXPECT_EQ(Seen[0], FRecorder::directoryPin("OnDetermineData", "", 3, 0, 0, 0, "tree", 0));
    const std::vector<std::string> Order = filesOf({Seen.begin() + 1, Seen.begin() + 4});
    EXPECT_THAT(Order, UnorderedElementsAreArray({"tree/one.bin", "tree/mid size.bin", "tree/big.bin"}));
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 1, Seen.end()), fileLoopReports(Order, 3));
    std::map<std::string, std::string> TopLevel = treeOf(Server.Directory + "/tree");
    // Drops the directories and everything below them. The empty file of the top level stays, so
    // it must be in the copy although no report names it.
    std::erase_if(TopLevel, [](const auto& Entry) { return Entry.second == "<dir>" || Entry.first.find('/') != std::string::npos; });
    EXPECT_TRUE(treeOf(Local.path("without")) == TopLevel);
    disconnectClient(Events);
}

void checkSecondRunContinuesPartialAndKeepsComplete(const FServerUnderTest& Server)
{
    writeServerTree(Server.Directory + "/tree");
    FTemporaryDirectory Local;
    fs::create_directories(Local.path("dl"));
    FLogRecorder Log;
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);
    downloadTree(Events, Local.path("dl"));

    // A copy cut short, and every other file marked with an old time that a write would replace.
    fs::resize_file(Local.path("dl/big.bin"), 700000);
    // A day back is far enough that a file written again during the second run cannot end up with
    // the same time.
    const fs::file_time_type Old = fs::last_write_time(Local.path("dl/one.bin")) - std::chrono::hours(24);
    for (const char* File : {"one.bin", "mid size.bin", "sub/a.bin", "sub/deeper/b.bin", "sub/deeper/c.bin"})
        fs::last_write_time(Local.path(std::string("dl/") + File), Old);

    // The first run's entries lie before this point, so the count of aborted downloads below
    // covers the second run alone.
    const size_t Start = Events.entries().size();
    expectTreeReports(downloadTree(Events, Local.path("dl")));
    EXPECT_TRUE(treeOf(Local.path("dl")) == treeOf(Server.Directory + "/tree"));
    // The log spans both runs. The first one started with an empty directory, so the only restart
    // offset is the size of the shortened copy.
    EXPECT_EQ(Log.count(ELogVerbosity::Display, TEXT("FTP Client:> REST 700000\r\n")), 1);
    for (const char* File : {"one.bin", "mid size.bin", "sub/a.bin", "sub/deeper/b.bin", "sub/deeper/c.bin"})
        EXPECT_TRUE(fs::last_write_time(Local.path(std::string("dl/") + File)) == Old) << File << " was written";
    const auto& All = Events.entries();
    // The five complete files each end with this status, and big.bin, which is continued, does
    // not. These are client events and not directory pins, so expectTreeReports does not see them.
    EXPECT_EQ(std::count_if(All.begin() + static_cast<std::ptrdiff_t>(Start), All.end(),
                            [](const std::string& Entry) {
                                return startsWith(Entry, "status false 0 FTP Client Download: Download aborted. ");
                            }),
              5);
    disconnectClient(Events);
}

void checkFailingFileEndsTheJob(const FServerUnderTest& Server)
{
    writeFile(Server.Directory + "/broken/fine.bin", "fine!");
    // The link's target does not exist, so the listing shows an entry that the server then refuses
    // to send.
    fs::create_symlink("nowhere", Server.Directory + "/broken/dangling");
    FTemporaryDirectory Local;
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    const size_t Start = Events.entries().size();
    startDirectoryDownload(Events, "broken", Local.path(), EFTP_ClientDirectoryType::E_ad, true);
    ASSERT_TRUE(waitForDirectoryFinish(Events, Start));
    const std::vector<std::string> Seen = directoryReports(Events, Start);
    // The least possible is the listing, the closing progress report and OnFinish, when the link
    // comes first. Reading Seen[1] below depends on it.
    ASSERT_GE(Seen.size(), 3u);
    EXPECT_EQ(Seen[0], FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "broken", 0));

    // The link's line names the link with its arrow and target, a file that the server does not know.
    const auto& All = Events.entries();
    const auto Refusal = std::find_if(All.begin() + static_cast<std::ptrdiff_t>(Start), All.end(),
                                      [](const std::string& Entry) { return startsWith(Entry, "status false 0 Server Error : 550"); });
    ASSERT_NE(Refusal, All.end());
    // The wording of the refusal is the server's own, so it is taken from the status event and
    // expected again as the result in both closing reports.
    const std::string Text = Refusal->substr(std::string("status false 0 Server Error : ").size());
    // The listing may put either entry first. With fine.bin first, one of two files is done and
    // the job stands at 50 percent; otherwise it ends with nothing done.
    const bool FineFirst = Seen[1] == FRecorder::directoryPin("OnFileProgress", "", 2, 1, 50, 100, "broken/fine.bin", 0);
    const std::vector<std::string> Before = FineFirst ? std::vector<std::string>{"broken/fine.bin"} : std::vector<std::string>{};
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 1, Seen.end()),
              fileLoopReports(Before, 2, Text, "broken/dangling -> nowhere"));
    // The files after the failing one are not fetched.
    EXPECT_EQ(Local.exists("fine.bin"), FineFirst);
    disconnectClient(Events);
}

// Checks that blanks at the start, at the end and doubled inside a name, as well as a leading
// dash, survive both the listing and the local copy. The download starts at the server's top
// directory, given as an empty path.
void checkExactNamesIntoANewDirectory(const FServerUnderTest& Server)
{
    writeFile(Server.Directory + "/a.txt", "a");
    writeFile(Server.Directory + "/ lead.txt", "lead");
    writeFile(Server.Directory + "/tail.txt ", "tail");
    writeFile(Server.Directory + "/My  Photos/in  side.jpg", "photo");
    writeFile(Server.Directory + "/-x/f.txt", "f");
    writeFile(Server.Directory + "/-x/ empty", "");
    FTemporaryDirectory Local;
    FRecorder Events;
    connectClient(Events, Server.Host, Server.Port, Server.User, Server.Password);

    // Neither "new" nor "mirror" exists yet, so the download has to make both levels.
    const std::vector<std::string> Seen = downloadDirectory(Events, "", Local.path("new/mirror"));
    ASSERT_EQ(Seen.size(), 3u + 5u + 2u) << testing::PrintToString(Seen);
    // The two subdirectories are reported first and the top directory last, under an empty name.
    // The total is 5 because the sixth file is empty.
    EXPECT_EQ(Seen[2], FRecorder::directoryPin("OnDetermineData", "", 5, 0, 0, 0, "", 0));
    const std::vector<std::string> Order = filesOf({Seen.begin() + 3, Seen.begin() + 8});
    // With an empty server path the top level's files are reported with a leading slash, but those
    // in subdirectories without one.
    EXPECT_THAT(Order, UnorderedElementsAreArray({"/a.txt", "/ lead.txt", "/tail.txt ", "My  Photos/in  side.jpg",
                                                  "-x/f.txt"}));
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 3, Seen.end()), fileLoopReports(Order, 5));
    EXPECT_EQ(treeOf(Local.path("new/mirror")), treeOf(Server.Directory));
    disconnectClient(Events);
}
