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
std::string fileLine(const std::string& Name, long Size)
{
    char Line[512];
    std::snprintf(Line, sizeof(Line), "-rw-r--r--   1 ftp      ftp      %ld Jan 01 00:00 %s\r\n", Size, Name.c_str());
    return Line;
}

std::string directoryLine(const std::string& Name)
{
    return "drwxr-xr-x   2 ftp      ftp          4096 Jan 01 00:00 " + Name + "\r\n";
}

// The passive exchange, answered in the form of the request so that the worker keeps to its family.
void servePassive(FScriptedFtpServer& S, int DataPort)
{
    const std::string Request = passiveRequest(ETestAddressFamily::IPv4);
    S.expectLine(Request);
    S.send(Request == "EPSV" ? reply229("229 Entering Extended Passive Mode (|||%d|)\r\n")(DataPort)
                             : reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
}

void serveListing(FScriptedFtpServer& S, int DataPort, const std::string& Directory, const std::string& Listing)
{
    S.expectLine("TYPE A").send("200 Type set.\r\n");
    servePassive(S, DataPort);
    S.expectLine("LIST " + Directory);
    listingData(S, "150 Here it comes.\r\n", Listing);
}

// A download's commands up to the server's announcement of the data.
void serveFileStart(FScriptedFtpServer& S, int DataPort, const std::string& ServerPath, size_t Size)
{
    S.expectLine("TYPE I").send("200 Type set.\r\n");
    S.expectLine("SIZE " + ServerPath).send("213 " + std::to_string(Size) + "\r\n");
    servePassive(S, DataPort);
    S.expectLine("RETR " + ServerPath);
    S.acceptData().send("150 Opening data connection.\r\n");
}

void serveFile(FScriptedFtpServer& S, int DataPort, const std::string& ServerPath, const std::string& Bytes)
{
    serveFileStart(S, DataPort, ServerPath, Bytes.size());
    S.sendData(Bytes).closeData().send("226 Transfer complete.\r\n");
}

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

    FTemporaryDirectory Local;
    FScriptedSession Session{ETestAddressFamily::IPv4};
    const int DataPort = Session.Server.openPassiveListener();
};
} // namespace

// The files come in the order of the listings, a subdirectory's where its line stood; the header line makes
// nothing, an empty file is made without a job, an empty listing adds nothing but its report, and the local
// directory is taken under the project directory.
TEST_F(ScriptedDirectoryDownload, FollowsTheServersOrder)
{
    FPaths::setProjectDir(Local.text());
    fs::create_directories(Local.path("dl"));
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
    FPaths::setProjectDir(FString());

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
}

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

// A cancel stops the walk before its next line and the file loop before its next file; the end reports
// follow with the counts reached. The server holds its side until the cancel has been given.
TEST_F(ScriptedDirectoryDownload, CancelDuringTheListingStopsTheWalk)
{
    std::atomic<bool> Cancelled{false};
    const std::vector<std::string> Seen = download(
        [&](FScriptedFtpServer& S) {
            S.expectLine("TYPE A").send("200 Type set.\r\n");
            servePassive(S, DataPort);
            S.expectLine("LIST c").acceptData().send("150 Here it comes.\r\n");
            S.waitUntil([&] { return Cancelled.load(); });
            S.sendData(fileLine("c1.bin", 5) + directoryLine("sub")).closeData().send("226 Transfer complete.\r\n");
        },
        "c", Local.path(), EFTP_ClientDirectoryType::E_ad,
        [&] {
            const auto Listing = [&] {
                const std::vector<std::string> Lines = Session.Server.receivedLines();
                return std::find(Lines.begin(), Lines.end(), "LIST c") != Lines.end();
            };
            ASSERT_TRUE(pumpUntil(Listing, 10));
            UTarnwickBPLibrary::cancelFileTransfer();
            Cancelled = true;
        });
    EXPECT_EQ(Seen, std::vector<std::string>({FRecorder::directoryPin("OnDetermineData", "", 0, 0, 0, 0, "c", 0),
                                              FRecorder::directoryPin("OnFileProgress", "", 0, 0, 0, 0, "", 0),
                                              FRecorder::directoryPin("OnFinish", "", 0, 0, 0, 0, "", 0)}));
    EXPECT_FALSE(Local.exists("sub"));
}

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
