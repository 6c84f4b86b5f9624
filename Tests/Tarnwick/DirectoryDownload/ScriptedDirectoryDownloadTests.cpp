#include "DirectoryDownloadChecks.h"

#include "Misc/Paths.h"
#include "TarnwickBPLibrary.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <unistd.h>

using FRecorder = FClientEventRecorder;
namespace fs = std::filesystem;

namespace
{
class ScriptedDirectoryDownload : public testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }

    // Plays Script (after the login), starts the download and waits for its OnFinish; answers the node's reports.
    std::vector<std::string> download(const FScript& Script, const std::string& ServerDirectory,
                                      const std::string& LocalDirectory, EFTP_ClientDirectoryType Type,
                                      const std::function<void()>& WhileRunning = {})
    {
        Session.run(
            Script,
            [&](FRecorder& Events) {
                startDirectoryDownload(Events, ServerDirectory, LocalDirectory, Type, true);
                if (WhileRunning)
                    WhileRunning();
            },
            [&] { return !directoryReports(Session.Events, Session.CaseStart).empty() &&
                         directoryReports(Session.Events, Session.CaseStart).back().rfind("OnFinish ", 0) == 0; });
        EXPECT_THAT(Session.Server.failures(), testing::IsEmpty());
        return directoryReports(Session.Events, Session.CaseStart);
    }

    size_t countOf(const std::string& Prefix) const
    {
        const auto& All = Session.Events.entries();
        return static_cast<size_t>(std::count_if(All.begin() + static_cast<std::ptrdiff_t>(Session.CaseStart), All.end(),
                                                 [&](const std::string& Entry) { return Entry.rfind(Prefix, 0) == 0; }));
    }

    // The listed names that the walk said it skipped, in the order of its Warning lines.
    std::vector<std::string> skippedNames() const
    {
        const std::string Head = "FTP Client: Skipped \"";
        std::vector<std::string> Names;
        for (const FLogLine& Line : Session.Log.lines())
        {
            const std::string Text = Line.Text.ToUtf8();
            const size_t End = Text.find("\" in the listing of ");
            if (Line.Verbosity == ELogVerbosity::Warning && Text.rfind(Head, 0) == 0 && End != std::string::npos)
                Names.push_back(Text.substr(Head.size(), End - Head.size()));
        }
        return Names;
    }

    FTemporaryDirectory Local;
    FScriptedSession Session{ETestAddressFamily::IPv4};
    const int DataPort = Session.Server.openPassiveListener();
};
} // namespace

// The files come in the order of the listings, a subdirectory's where its line stood; the header line makes
// nothing, an empty file is made without a job (an existing local file of its name is emptied), an empty
// listing adds nothing but its report, a local subdirectory that exists already is used, and the local
// directory is taken under the project directory.
TEST_F(ScriptedDirectoryDownload, FollowsTheServersOrder)
{
    std::optional<FProjectDirectoryScope> ProjectDirectory(std::in_place, Local.text());
    fs::create_directories(Local.path("dl/sub"));
    Local.write("dl/empty.bin", "an older copy");
    const std::string Top = "total 4\r\n" + fileLine("z.bin", 5) + directoryLine("sub") + fileLine("empty.bin", 0) +
                            fileLine("a.bin", 4) + directoryLine("void");
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "top", Top);
            serveListing(S, DataPort, "top/sub", fileLine("inner.bin", 3));
            serveListing(S, DataPort, "top/void", "");
            serveFile(S, DataPort, "top/z.bin", "zzzzz");
            serveFile(S, DataPort, "top/sub/inner.bin", "iii");
            serveFile(S, DataPort, "top/a.bin", "aaaa");
        },
        "top", "dl", EFTP_ClientDirectoryType::E_gd);
    ProjectDirectory.reset();

    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "top/sub", 0),
                                         FRecorder::directoryPin("OnDetermineData", "", 3, 0, 0, 0, "top/void", 0),
                                         FRecorder::directoryPin("OnDetermineData", "", 3, 0, 0, 0, "top", 0)};
    for (const std::string& Report : fileLoopReports({"top/z.bin", "top/sub/inner.bin", "top/a.bin"}, 3))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    const std::map<std::string, std::string> Tree = {
        {"z.bin", "zzzzz"}, {"sub", "<dir>"}, {"sub/inner.bin", "iii"}, {"empty.bin", ""}, {"a.bin", "aaaa"},
        {"void", "<dir>"}};
    EXPECT_EQ(treeOf(Local.path("dl")), Tree);
    // Each listing also reaches the client's listing event, the empty one with no lines.
    EXPECT_EQ(countOf("list "), 3u);
    EXPECT_EQ(countOf(FRecorder::list({})), 1u);
}

// A listing that fails inside the walk ends the job as a failed file does: no further listing and no file is
// fetched, each level walked so far still reports, and the end reports carry the listing's failure.
TEST_F(ScriptedDirectoryDownload, FailedListingEndsTheJob)
{
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "top", fileLine("a.bin", 4) + directoryLine("sub") + directoryLine("later"));
            S.expectLine("TYPE A").send("200 Type set.\r\n");
            servePassive(S, DataPort);
            S.expectLine("LIST top/sub").acceptData().send("550 No such directory.\r\n").closeData();
        },
        "top", Local.path(), EFTP_ClientDirectoryType::E_ad);

    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 1, 0, 0, 0, "top/sub", 0),
                                         FRecorder::directoryPin("OnDetermineData", "", 1, 0, 0, 0, "top", 0)};
    for (const std::string& Report : fileLoopReports({}, 1, "550 No such directory.\r\n", ""))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_FALSE(Local.exists("a.bin"));
    EXPECT_FALSE(Local.exists("later"));
    EXPECT_EQ(countOf(FRecorder::list({})), 1u);
}

// Names that lead out of the listed directory make nothing, locally or on the server: no file, no
// directory, no job and no walk (a walk of "./." would never end).
TEST_F(ScriptedDirectoryDownload, ListedNamesStayInsideTheLocalDirectory)
{
    fs::create_directories(Local.path("target"));
    const std::string Listing =
        directoryLine(".") + directoryLine("..") + directoryLine("../escape-dir") + directoryLine("./.") +
        directoryLine(Local.path("outside-dir")) + fileLine("../escape-empty", 0) + fileLine("../escape.bin", 5) +
        fileLine("sub\\..\\..\\escape-back", 0) + fileLine("inner/../../escape-deep.bin", 4) +
        fileLine(Local.path("outside-empty"), 0) + fileLine("kept-empty", 0) + fileLine("kept.bin", 3);
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "h", Listing);
            serveFile(S, DataPort, "h/kept.bin", "kpt");
        },
        "h", Local.path("target"), EFTP_ClientDirectoryType::E_ad);

    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 1, 0, 0, 0, "h", 0)};
    for (const std::string& Report : fileLoopReports({"h/kept.bin"}, 1))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    const std::map<std::string, std::string> Tree = {
        {"target", "<dir>"}, {"target/kept-empty", ""}, {"target/kept.bin", "kpt"}};
    EXPECT_EQ(treeOf(Local.path()), Tree);
    // Each name left out is named in a Warning; the directory's own "." and ".." are no loss.
    EXPECT_EQ(skippedNames(), std::vector<std::string>({"../escape-dir", "./.", Local.path("outside-dir"),
                                                        "../escape-empty", "../escape.bin", "sub\\..\\..\\escape-back",
                                                        "inner/../../escape-deep.bin", Local.path("outside-empty")}));
}

// A listed name that holds a separator is a path, not an entry of the listed directory: fetched by its last
// part it would land in another entry's local file.
TEST_F(ScriptedDirectoryDownload, NamesWithSeparatorsAreSkippedWithAWarning)
{
    const std::string Listing = "total 3\r\n" + fileLine("x.bin", 5) + fileLine("sub/x.bin", 10) +
                                fileLine("sub\\x.bin", 10) + directoryLine("d/e") + fileLine(" x.bin ", 2);
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "w", Listing);
            serveFile(S, DataPort, "w/x.bin", "AAAAA");
            serveFile(S, DataPort, "w/ x.bin ", "BB");
        },
        "w", Local.path(), EFTP_ClientDirectoryType::E_ad);

    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "w", 0)};
    for (const std::string& Report : fileLoopReports({"w/x.bin", "w/ x.bin "}, 2))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(treeOf(Local.path()), (std::map<std::string, std::string>{{"x.bin", "AAAAA"}, {" x.bin ", "BB"}}));
    EXPECT_EQ(skippedNames(), std::vector<std::string>({"sub/x.bin", "sub\\x.bin", "d/e"}));
}

// The local top directory is made with its missing parents before the listing, so that the subdirectories
// and empty files below it can be made too.
TEST_F(ScriptedDirectoryDownload, MakesAMissingLocalTopDirectory)
{
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "n", directoryLine("sub") + fileLine("empty.bin", 0) + fileLine("t.bin", 2));
            serveListing(S, DataPort, "n/sub", fileLine("s.bin", 1));
            serveFile(S, DataPort, "n/sub/s.bin", "s");
            serveFile(S, DataPort, "n/t.bin", "tt");
        },
        "n", Local.path("new/deeper/dl"), EFTP_ClientDirectoryType::E_ad);

    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 1, 0, 0, 0, "n/sub", 0),
                                         FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "n", 0)};
    for (const std::string& Report : fileLoopReports({"n/sub/s.bin", "n/t.bin"}, 2))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(treeOf(Local.path("new/deeper/dl")),
              (std::map<std::string, std::string>{{"sub", "<dir>"}, {"sub/s.bin", "s"}, {"empty.bin", ""}, {"t.bin", "tt"}}));
}

// A local top directory that cannot be made ends the job before anything is asked of the server.
TEST_F(ScriptedDirectoryDownload, LocalTopDirectoryThatCannotBeMadeEndsTheJob)
{
    Local.write("file", "not a directory");
    const std::vector<std::string> Seen = download([](FScriptedFtpServer&) {}, "n", Local.path("file/dl"),
                                                   EFTP_ClientDirectoryType::E_ad);
    const std::string Text = "Can't create directory: " + Local.path("file/dl");
    EXPECT_EQ(Seen, std::vector<std::string>({FRecorder::directoryPin("OnFileProgress", Text, 0, 0, 0, 0, "", 0),
                                              FRecorder::directoryPin("OnFinish", Text, 0, 0, 0, 0, "", 0)}));
    EXPECT_EQ(Session.Log.count(ELogVerbosity::Error,
                                FString("FTP Client Download: Can't create directory " + Local.path("file/dl") + " ")),
              1);
    EXPECT_EQ(Local.read("file"), "not a directory");
}

namespace
{
// A local entry below the top directory that the walk cannot make, because something of its name is there.
struct FLocalEntryInTheWay
{
    const char* Name;
    // What stands as "dl/sub/in-the-way" before the download, made in the local root given.
    std::function<void(const FTemporaryDirectory&)> Prepare;
    // The line that names "in-the-way" in the listing of the server's "top/sub".
    std::string Line;
    // The end reports' text and the Error line, each before the local path.
    std::string Text;
    std::string LogLine;
    // The local "dl" afterwards: what stood in the way, unchanged, and nothing else made or fetched.
    std::map<std::string, std::string> Tree;
};

void PrintTo(const FLocalEntryInTheWay& Case, std::ostream* Out) { *Out << Case.Name; }

class LocalEntryInTheWay : public ScriptedDirectoryDownload, public testing::WithParamInterface<FLocalEntryInTheWay>
{
};
} // namespace

// The walk stops where a local subdirectory or empty file cannot be made, as at a failed listing: no further
// listing and no file is fetched, each level walked so far still reports, and the end reports carry the local
// failure. The existing local "sub" is used as it is.
TEST_P(LocalEntryInTheWay, EndsTheJobAndLeavesTheEntryAlone)
{
    const FLocalEntryInTheWay& Case = GetParam();
    Case.Prepare(Local);
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "top",
                         fileLine("before.bin", 4) + directoryLine("sub") + fileLine("after.bin", 3) +
                             fileLine("after-empty", 0) + directoryLine("after-dir"));
            serveListing(S, DataPort, "top/sub",
                         fileLine("inner.bin", 2) + Case.Line + fileLine("inner-empty", 0) + directoryLine("deeper"));
        },
        "top", Local.path("dl"), EFTP_ClientDirectoryType::E_ad);

    const std::string Blocked = Local.path("dl/sub/in-the-way");
    // The files listed before the failure were collected, and are counted, but not fetched.
    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "top/sub", 0),
                                         FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "top", 0)};
    for (const std::string& Report : fileLoopReports({}, 2, Case.Text + Blocked, ""))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(treeOf(Local.path("dl")), Case.Tree);
    EXPECT_EQ(countOf("list "), 2u);
    EXPECT_EQ(Session.Log.count(ELogVerbosity::Error, FString(Case.LogLine + Blocked + " ")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalEntryInTheWay,
    testing::Values(
        FLocalEntryInTheWay{"FileWhereASubdirectoryGoes",
                            [](const FTemporaryDirectory& Root) { Root.write("dl/sub/in-the-way", "a file"); },
                            directoryLine("in-the-way"), "Can't create directory: ",
                            "FTP Client Download: Can't create directory ",
                            {{"sub", "<dir>"}, {"sub/in-the-way", "a file"}}},
        FLocalEntryInTheWay{"DirectoryWhereAnEmptyFileGoes",
                            [](const FTemporaryDirectory& Root) { Root.write("dl/sub/in-the-way/inside", "kept"); },
                            fileLine("in-the-way", 0), "Can't write into: ", "FTP Client Download: Can't write into ",
                            {{"sub", "<dir>"}, {"sub/in-the-way", "<dir>"}, {"sub/in-the-way/inside", "kept"}}},
        // A file without its owner's write permission is read-only for every user, so this holds for root too.
        FLocalEntryInTheWay{"ReadOnlyFileWhereAnEmptyFileGoes",
                            [](const FTemporaryDirectory& Root) {
                                Root.write("dl/sub/in-the-way", "kept");
                                fs::permissions(Root.path("dl/sub/in-the-way"), fs::perms::owner_write,
                                                fs::perm_options::remove);
                            },
                            fileLine("in-the-way", 0), "Can't write into: ", "FTP Client Download: Can't write into ",
                            {{"sub", "<dir>"}, {"sub/in-the-way", "kept"}}}),
    [](const testing::TestParamInfo<FLocalEntryInTheWay>& Info) { return std::string(Info.param.Name); });

// An empty local directory is the base directory: a subdirectory goes below it, not below the file system's
// root, and an absolute name is not taken as a path of its own.
TEST_F(ScriptedDirectoryDownload, EmptyLocalDirectoryKeepsEverythingInTheBaseDirectory)
{
    const std::string Marker = "corvane-dirdl-" + std::to_string(::getpid());
    const std::string BaseTmp = FPaths::baseDir().ToUtf8() + "/tmp";
    const bool BaseTmpExisted = fs::exists(BaseTmp);
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "e", directoryLine("tmp") + fileLine(Local.path("absolute"), 0));
            serveListing(S, DataPort, "e/tmp", fileLine(Marker, 0));
        },
        "e", "", EFTP_ClientDirectoryType::E_ad);

    const bool InRoot = fs::exists("/tmp/" + Marker);
    const bool InBase = fs::exists(BaseTmp + "/" + Marker);
    std::error_code Ignored;
    fs::remove("/tmp/" + Marker, Ignored);
    fs::remove(BaseTmp + "/" + Marker, Ignored);
    if (!BaseTmpExisted)
        fs::remove(BaseTmp, Ignored);
    EXPECT_FALSE(InRoot);
    EXPECT_TRUE(InBase);
    EXPECT_FALSE(Local.exists("absolute"));
    EXPECT_EQ(Seen, std::vector<std::string>(
                        {FRecorder::directoryPin("OnDetermineData", "", 0, 0, 0, 0, "e/tmp", 0),
                         FRecorder::directoryPin("OnDetermineData", "", 0, 0, 0, 0, "e", 0),
                         FRecorder::directoryPin("OnFileProgress", "", 0, 0, 0, 0, "", 0),
                         FRecorder::directoryPin("OnFinish", "", 0, 0, 0, 0, "", 0)}));
}

// A server that stays silent gives an empty reply; the file has failed all the same, so the job ends there
// with a text of the client's own, while the events report the empty reply as they always do.
TEST_F(ScriptedDirectoryDownload, EmptyReplyEndsTheJob)
{
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "s", fileLine("a.bin", 3) + fileLine("b.bin", 3));
            S.expectLine("TYPE I");
        },
        "s", Local.path(), EFTP_ClientDirectoryType::E_ad);

    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "s", 0)};
    for (const std::string& Report : fileLoopReports({}, 2, "FTP Client: Empty server reply.", "s/a.bin"))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_EQ(countOf(FRecorder::status(false, 0, "Server Error : ")), 1u);
    EXPECT_EQ(countOf(FRecorder::download(true, 0, 0, 0, 0)), 1u);
    EXPECT_FALSE(Local.exists("a.bin"));
}

// A cancel ends a listing that the server drips without end, and the job with it: nothing of that listing is
// walked, and the end reports carry the listing's failure.
TEST_F(ScriptedDirectoryDownload, CancelDuringTheListingEndsTheJob)
{
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            S.expectLine("TYPE A").send("200 Type set.\r\n");
            servePassive(S, DataPort);
            S.expectLine("LIST c").acceptData().send("150 Here it comes.\r\n");
            S.sendDataWithoutEnd(directoryLine("sub"), 5000).send("426 Connection closed; transfer aborted.\r\n");
        },
        "c", Local.path(), EFTP_ClientDirectoryType::E_ad,
        [&] {
            ASSERT_TRUE(pumpUntil([&] { return Session.Server.bytesSentWithoutEnd() > 0; }, 10));
            UTarnwickBPLibrary::cancelFileTransfer();
        });
    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 0, 0, 0, 0, "c", 0)};
    for (const std::string& Report : fileLoopReports({}, 0, "FTP Client: Listing cancelled.", ""))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_FALSE(Local.exists("sub"));
}

// A cancel stops the file loop before its next file; the end reports follow with the counts reached. The
// server holds its side until the cancel has been given.
TEST_F(ScriptedDirectoryDownload, CancelBetweenFilesStopsTheFileLoop)
{
    std::atomic<bool> Cancelled{false};
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            serveListing(S, DataPort, "c", fileLine("c1.bin", 5) + fileLine("c2.bin", 5));
            serveFileStart(S, DataPort, "c/c1.bin", 5);
            S.sendData("11111").closeData().waitUntil([&] { return Cancelled.load(); });
            S.send("226 Transfer complete.\r\n");
        },
        "c", Local.path(), EFTP_ClientDirectoryType::E_ad,
        [&] {
            ASSERT_TRUE(pumpUntil([&] { return Local.read("c1.bin") == "11111"; }, 10));
            UTarnwickBPLibrary::cancelFileTransfer();
            Cancelled = true;
        });
    std::vector<std::string> Expected = {FRecorder::directoryPin("OnDetermineData", "", 2, 0, 0, 0, "c", 0)};
    for (const std::string& Report : fileLoopReports({"c/c1.bin"}, 2))
        Expected.push_back(Report);
    EXPECT_EQ(Seen, Expected);
    EXPECT_FALSE(Local.exists("c2.bin"));
}
