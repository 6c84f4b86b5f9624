#include "DirectoryDownloadChecks.h"

#include "TarnwickBPLibrary.h"

#include <gmock/gmock.h>

using FRecorder = FClientEventRecorder;

using PyftpdlibDirectoryDownload = PyftpdlibServerTest;

TEST_P(PyftpdlibDirectoryDownload, TreeWithAndWithoutSubdirectories) { checkTreeWithAndWithoutSubdirectories(server()); }
TEST_P(PyftpdlibDirectoryDownload, SecondRunContinuesPartialAndKeepsComplete)
{
    checkSecondRunContinuesPartialAndKeepsComplete(server());
}
TEST_P(PyftpdlibDirectoryDownload, FailingFileEndsTheJob) { checkFailingFileEndsTheJob(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, PyftpdlibDirectoryDownload, TRANSFER_CASES);

// A slow server lets a cancel land while the second of three files is fetched: the job ends there, with
// OnFinish and the counts reached.
TEST(PyftpdlibThrottledDirectoryDownload, CancelEndsTheJobWithTheCountsReached)
{
    startEngineForTests();
    FTemporaryDirectory Root;
    FTemporaryDirectory Local;
    FPyftpdlibServer Server({.Root = Root.path(), .DataBytesPerSecond = 1024 * 1024});
    ASSERT_TRUE(Server.isRunning()) << Server.error();
    for (const char* Name : {"1.bin", "2.bin", "3.bin"})
        Root.write(std::string("slow/") + Name, patternBytes(3 * 1024 * 1024, Name[0]));
    FRecorder Events;
    connectClient(Events, Server.host(), Server.port(), Server.user(), Server.password());

    const size_t Start = Events.entries().size();
    startDirectoryDownload(Events, "slow", Local.path(), EFTP_ClientDirectoryType::E_ad, false);
    const auto FirstFileDone = [&] {
        const std::vector<std::string> Seen = directoryReports(Events, Start);
        return std::any_of(Seen.begin(), Seen.end(), [](const std::string& Entry) {
            return Entry.rfind("OnFileProgress  3 1 33 100 [", 0) == 0;
        });
    };
    ASSERT_TRUE(pumpUntil(FirstFileDone, 30));
    UTarnwickBPLibrary::cancelFileTransfer();
    ASSERT_TRUE(waitForDirectoryFinish(Events, Start, 30));

    const std::vector<std::string> Seen = directoryReports(Events, Start);
    ASSERT_EQ(Seen.size(), 4u) << testing::PrintToString(Seen);
    EXPECT_EQ(Seen[0], FRecorder::directoryPin("OnDetermineData", "", 3, 0, 0, 0, "slow", 0));
    // The file under way ends as a cancelled download does; its text ends the job.
    const std::string Cut = "OnFileProgress ";
    ASSERT_GT(Seen[2].size(), Cut.size() + 1);
    const std::string Current = Seen[2].substr(Seen[2].rfind(" [") + 2, Seen[2].rfind("] ") - Seen[2].rfind(" [") - 2);
    const std::string Tail = " 3 1 33 0 [" + Current + "] 0";
    ASSERT_THAT(Seen[2], testing::EndsWith(Tail));
    const std::string Text = Seen[2].substr(Cut.size(), Seen[2].size() - Cut.size() - Tail.size());
    EXPECT_FALSE(Text.empty());
    const std::string Finished = Seen[1].substr(Seen[1].rfind(" [") + 2, Seen[1].rfind("] ") - Seen[1].rfind(" [") - 2);
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 1, Seen.end()), fileLoopReports({Finished}, 3, Text, Current));
    EXPECT_NE(Current, Finished);

    // Loop reports during the first file repeat the walk's last figures; the third file was never begun.
    const auto& All = Events.entries();
    const auto FirstLoopReport = std::find_if(All.begin() + static_cast<std::ptrdiff_t>(Start), All.end() - 1,
                                              [&](const std::string& Entry) {
                                                  return Entry.rfind("OnFileProgress ", 0) == 0 &&
                                                         (&Entry + 1)->rfind("download more ", 0) == 0;
                                              });
    ASSERT_NE(FirstLoopReport, All.end() - 1) << testing::PrintToString(All);
    EXPECT_THAT(*FirstLoopReport, testing::StartsWith("OnFileProgress  3 0 0 "));
    EXPECT_THAT(*FirstLoopReport, testing::HasSubstr(" [slow] "));
    int Present = 0;
    for (const char* Name : {"1.bin", "2.bin", "3.bin"})
        Present += Local.exists(Name) ? 1 : 0;
    EXPECT_EQ(Present, 2);
    EXPECT_EQ(Local.read(Finished.substr(5)), Root.read(Finished));
    disconnectClient(Events);
}
