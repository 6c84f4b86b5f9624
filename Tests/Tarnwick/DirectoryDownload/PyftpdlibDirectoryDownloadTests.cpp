#include "DirectoryDownloadChecks.h"

#include "TarnwickBPLibrary.h"

#include <filesystem>
#include <gmock/gmock.h>

using FRecorder = FClientEventRecorder;

using PyftpdlibDirectoryDownload = PyftpdlibServerTest;

TEST_P(PyftpdlibDirectoryDownload, TreeWithAndWithoutSubdirectories) { checkTreeWithAndWithoutSubdirectories(server()); }
TEST_P(PyftpdlibDirectoryDownload, SecondRunContinuesPartialAndKeepsComplete)
{
    checkSecondRunContinuesPartialAndKeepsComplete(server());
}
TEST_P(PyftpdlibDirectoryDownload, FailingFileEndsTheJob) { checkFailingFileEndsTheJob(server()); }
TEST_P(PyftpdlibDirectoryDownload, ExactNamesIntoANewDirectory) { checkExactNamesIntoANewDirectory(server()); }

INSTANTIATE_TEST_SUITE_P(Cases, PyftpdlibDirectoryDownload, TRANSFER_CASES);

// A slow server lets a cancel land while the second of three files is fetched: the job ends there, with
// OnFinish and the counts reached.
TEST(PyftpdlibThrottledDirectoryDownload, CancelEndsTheJobWithTheCountsReached)
{
    startEngineForTests();
    FTemporaryDirectory Root;
    FTemporaryDirectory Local;
    FPyftpdlibServer Server({.Root = Root.path(), .DataBytesPerSecond = 256 * 1024});
    ASSERT_TRUE(Server.isRunning()) << Server.error();
    const size_t FileBytes = 1024 * 1024;
    for (const char* Name : {"1.bin", "2.bin", "3.bin"})
        Root.write(std::string("slow/") + Name, patternBytes(FileBytes, Name[0]));
    FRecorder Events;
    connectClient(Events, Server.host(), Server.port(), Server.user(), Server.password());

    const size_t Start = Events.entries().size();
    startDirectoryDownload(Events, "slow", Local.path(), EFTP_ClientDirectoryType::E_ad, false);
    // The reports of the receive loops: each reaches the node just before the client's event with end false.
    const auto LoopReports = [&] {
        const auto& All = Events.entries();
        std::vector<std::string> Reports;
        for (size_t Index = Start; Index + 1 < All.size(); ++Index)
        {
            if (All[Index].rfind("OnFileProgress ", 0) == 0 && All[Index + 1].rfind("download more ", 0) == 0)
                Reports.push_back(All[Index]);
        }
        return Reports;
    };
    // The second file is under way: part of it has come, and the server holds back the rest.
    ASSERT_TRUE(pumpUntil(
        [&] {
            std::error_code Missing;
            const uintmax_t Size = std::filesystem::file_size(Local.path("2.bin"), Missing);
            return !Missing && Size > 0 && Size < FileBytes;
        },
        30));
    UTarnwickBPLibrary::cancelFileTransfer();
    ASSERT_TRUE(waitForDirectoryFinish(Events, Start, 30));

    const std::vector<std::string> Seen = directoryReports(Events, Start);
    ASSERT_EQ(Seen.size(), 4u) << testing::PrintToString(Seen);
    EXPECT_EQ(Seen[0], FRecorder::directoryPin("OnDetermineData", "", 3, 0, 0, 0, "slow", 0));
    const auto FileOf = [](const std::string& Entry) {
        return Entry.substr(Entry.rfind(" [") + 2, Entry.rfind("] ") - Entry.rfind(" [") - 2);
    };
    const std::string Finished = FileOf(Seen[1]);
    const std::string Current = FileOf(Seen[2]);
    EXPECT_NE(Current, Finished);
    // The file under way ends as a cancelled download does (here with the server's 426); its text ends the job.
    const std::string Head = "OnFileProgress ";
    const std::string Tail = " 3 1 33 0 [" + Current + "] 0";
    ASSERT_THAT(Seen[2], testing::EndsWith(Tail));
    const std::string Text = Seen[2].substr(Head.size(), Seen[2].size() - Head.size() - Tail.size());
    EXPECT_THAT(Text, testing::StartsWith("426 "));
    EXPECT_EQ(std::vector<std::string>(Seen.begin() + 1, Seen.end()), fileLoopReports({Finished}, 3, Text, Current));

    // During the first file the loop reports (one at least, as it takes seconds) repeat the walk's figures,
    // during the second the first file's.
    const std::vector<std::string> Reports = LoopReports();
    for (const std::string& Report : Reports)
    {
        EXPECT_THAT(Report, testing::AnyOf(testing::StartsWith("OnFileProgress  3 0 0 "),
                                           testing::StartsWith("OnFileProgress  3 1 33 ")));
        EXPECT_EQ(FileOf(Report), Report.rfind("OnFileProgress  3 0 0 ", 0) == 0 ? "slow" : Finished);
    }
    EXPECT_THAT(Reports.front(), testing::StartsWith("OnFileProgress  3 0 0 "));
    // The third file was never begun; the first is whole.
    int Present = 0;
    for (const char* Name : {"1.bin", "2.bin", "3.bin"})
        Present += Local.exists(Name) ? 1 : 0;
    EXPECT_EQ(Present, 2);
    EXPECT_EQ(Local.read(Finished.substr(5)), Root.read(Finished));
    disconnectClient(Events);
}
