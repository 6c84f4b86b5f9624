/*
 * Runs the shared transfer checks against a pyftpdlib server for each of the transfer cases, and
 * then one longer test of cancelling. That test slows the server's data down, cancels a download
 * and then an upload over the same client connection, and compares the recorded events with the
 * bytes each side was left with. The upload half moves the start index past the download's events,
 * so the order of the two halves matters.
 */
#include "TransferChecks.h"

#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"

#include <cstdio>
#include <fstream>
#include <gmock/gmock.h>

using PyftpdlibTransfer = PyftpdlibServerTest;

TEST_P(PyftpdlibTransfer, Listings) { checkListings(server()); }
TEST_P(PyftpdlibTransfer, RoundTrips) { checkRoundTrips(server()); }
TEST_P(PyftpdlibTransfer, ResumeAndAppend) { checkResumeAndAppend(server()); }
TEST_P(PyftpdlibTransfer, DirectoryCommands) { checkDirectoryCommands(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, PyftpdlibTransfer, TRANSFER_CASES);

namespace
{
// Binary mode keeps the bytes unchanged for the comparison by size and prefix; a file that cannot
// be opened reads as an empty string.
std::string readAll(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}
} // namespace

// A slow server makes the loops report once a second, and lets a cancel stop them half-way.
TEST(PyftpdlibThrottledTransfer, CancelStopsDownloadAndUploadAndLeavesThePartialFile)
{
    startEngineForTests();
    FTemporaryDirectory Root;
    FTemporaryDirectory Local;
    // At 4 MiB a second the 32 MiB file takes about eight seconds, which leaves room for several
    // reports before the cancel.
    FPyftpdlibServer Server({.Root = Root.path(), .DataBytesPerSecond = 4 * 1024 * 1024});
    ASSERT_TRUE(Server.isRunning()) << Server.error();
    const std::string Whole = patternBytes(32 * 1024 * 1024, 3);
    Local.write("up/slow-up.bin", Whole);
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the download asks for it.
    std::ofstream(Root.path("slow.bin"), std::ios::binary) << Whole;
    FClientEventRecorder Events;
    connectClient(Events, Server.host(), Server.port(), Server.user(), Server.password());

    size_t Start = Events.entries().size();
    UFTP_DownloadFileAsyncNode* Download = UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
        false, TEXT("slow.bin"), Local.text("dl"), EFTP_ClientDirectoryType::E_ad);
    // The delegates are watched before Activate, so that no early event is missed.
    Events.watchTransfer(Download->OnProgress, Download, "OnProgress");
    Events.watchTransfer(Download->OnFail, Download, "OnFail");
    Events.watchTransfer(Download->OnSuccess, Download, "OnSuccess");
    Download->Activate();
    ASSERT_TRUE(pumpUntil([&] { return Events.anyStartsWith("download more "); }, 30));
    UTarnwickBPLibrary::cancelFileTransfer();
    // The server answers the early close of the data connection with 426, a failed step.
    ASSERT_TRUE(pumpUntil([&] { return Events.anyStartsWith("status false 0 Server Error : 426 "); }, 30));
    {
        const std::vector<std::string> Seen = entriesWithoutLoopReports(Events, Start);
        // The cancelled download ends in three entries: the node's failure, the client's end event
        // with zero figures, and the failed status waited for above.
        ASSERT_EQ(Seen.size(), 3u);
        EXPECT_THAT(Seen[0], testing::StartsWith("OnFail 426 "));
        EXPECT_EQ(Seen[1], FClientEventRecorder::download(true, 0, 0, 0, 0));
        // The loop reported once a second before the cancel: the node's progress, then the client's event.
        EXPECT_THAT(Events.entries()[Start], testing::StartsWith("OnProgress  "));
        EXPECT_THAT(Events.entries()[Start + 1], testing::StartsWith("download more "));
    }
    const std::string Partial = Local.read("dl/slow.bin");
    EXPECT_GT(Partial.size(), 0u);
    EXPECT_LT(Partial.size(), Whole.size());
    // What was kept must be an unbroken beginning of the source, not just a shorter file.
    EXPECT_TRUE(Whole.compare(0, Partial.size(), Partial) == 0);

    Start = Events.entries().size();
    UFTP_UploadFileAsyncNode* Upload = UFTP_UploadFileAsyncNode::uploadFileAsyncNode(
        false, Local.text("up/slow-up.bin"), EFTP_ClientDirectoryType::E_ad, TEXT("/"));
    Events.watchTransfer(Upload->OnProgress, Upload, "OnProgress");
    Events.watchTransfer(Upload->OnFail, Upload, "OnFail");
    Events.watchTransfer(Upload->OnSuccess, Upload, "OnSuccess");
    Upload->Activate();
    ASSERT_TRUE(pumpUntil([&] { return Events.anyStartsWith("upload more "); }, 30))
        << testing::PrintToString(entriesWithoutLoopReports(Events, Start));
    UTarnwickBPLibrary::cancelFileTransfer();
    ASSERT_TRUE(pumpUntil([&] { return entriesWithoutLoopReports(Events, Start).size() >= 5; }, 30));
    const std::vector<std::string> Seen = entriesWithoutLoopReports(Events, Start);
    // The loop's last report (end), then, after the server's 226 for the shorter file, the failed final check.
    ASSERT_EQ(Seen.size(), 5u);
    EXPECT_THAT(Seen[0], testing::StartsWith("OnProgress  "));
    EXPECT_THAT(Seen[1], testing::StartsWith("upload end "));
    EXPECT_THAT(Seen[2], testing::StartsWith("OnProgress  0 "));
    EXPECT_THAT(Seen[3], testing::StartsWith("OnFail Upload fail 0 "));
    EXPECT_THAT(Seen[4], testing::StartsWith("upload end 0 "));
    // The server holds exactly what the client counted as sent.
    float Left = 0;
    float Sent = 0;
    int Percent = 0;
    // The failure text carries the figures as printed numbers, so they are read back from it:
    // megabytes left, megabytes sent and percent.
    ASSERT_EQ(std::sscanf(Seen[3].c_str(), "OnFail Upload fail %f %f %d", &Left, &Sent, &Percent), 3);
    const std::string OnServer = readAll(Root.path("slow-up.bin"));
    // Megabytes are binary here: a Sent of 2.5 stands for 2621440 bytes.
    EXPECT_EQ(OnServer.size(), static_cast<size_t>(Sent * 1048576.0f));
    EXPECT_LT(OnServer.size(), Whole.size());
    // The percent is cut, not rounded: 15.6 is reported as 15.
    EXPECT_EQ(Percent, static_cast<int>(static_cast<float>(OnServer.size()) / Whole.size() * 100.0f));
    EXPECT_TRUE(Whole.compare(0, OnServer.size(), OnServer) == 0);
    disconnectClient(Events);
}
