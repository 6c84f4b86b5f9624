// The worker's queue against a scripted server: jobs run in the order they were added, and a job that needs a
// connection is dropped while there is none without holding up the jobs after it.
#include "ClientEventRecorder.h"
#include "LogRecorder.h"
#include "ScriptedFtpSession.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TemporaryDirectory.h"
#include "TestScopes.h"

#include <atomic>

#include <gmock/gmock.h>

using FEvents = FClientEventRecorder;

TEST(WorkerQueueTests, JobsRunInTheOrderTheyWereAdded)
{
    startEngineForTests();
    FIdleClientOnExit LeaveIdle;
    FLogRecorder Log;
    FEvents Events;
    constexpr int32 Commands = 20;

    FScriptedFtpServer Server;
    scriptLogin(Server);
    for (int32 I = 0; I < Commands; ++I)
        Server.expectLine("NOOP " + std::to_string(I)).send("200 " + std::to_string(I) + "\r\n");
    scriptQuit(Server);
    Server.start();

    // A listing before any connection is dropped; the connect behind it runs as usual.
    UTarnwickBPLibrary::list(TEXT("/"));
    UFTP_ConnectAsyncNode* Connect = UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(
        FString(Server.host()), Server.port(), TEXT("bob"), TEXT("pw"), true, false);
    Events.watch(Connect->OnSuccess, Connect, "connected");
    Connect->Activate();
    // Every job is queued before the worker can have finished the connect.
    std::vector<std::string> Expected{FEvents::connection(true, 230, LoggedInReply), FEvents::pin("connected", LoggedInReply)};
    for (int32 I = 0; I < Commands; ++I)
    {
        UFTP_CommandAsyncNode* Command =
            UFTP_CommandAsyncNode::sendFTP_CommandAsyncNode(TEXT("NOOP"), FString::FromInt(I));
        Events.watch(Command->OnFinish, Command, "finished");
        Command->Activate();
        Expected.push_back(FEvents::pin("finished", "200 " + std::to_string(I) + "\r\n"));
    }
    UFTP_DisconnectAsyncNode* Disconnect = UFTP_DisconnectAsyncNode::disconnectFTP_ServerAsncNode();
    Events.watch(Disconnect->OnFinish, Disconnect, "disconnected");
    Disconnect->Activate();
    Expected.push_back(FEvents::status(false, 0, "FTP connection closed."));
    Expected.push_back(FEvents::pin("disconnected", "221 bye\r\n"));

    ASSERT_TRUE(Events.waitForEntries(Expected.size(), 30));
    EXPECT_THAT(Events.entries(), testing::ElementsAreArray(Expected));
    EXPECT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), testing::IsEmpty());
    EXPECT_EQ(Log.count(ELogVerbosity::Error, TEXT("FTP Client: Not connected.")), 1);
}

TEST(WorkerQueueTests, CancelWhileADownloadIsStillQueuedLeavesItAlone)
{
    startEngineForTests();
    FIdleClientOnExit LeaveIdle;
    FTemporaryDirectory Local;
    std::atomic<bool> Cancelled{false};

    FScriptedFtpServer Server;
    const int DataPort = Server.openPassiveListener();
    scriptLogin(Server);
    // The worker is held in this command until the test has cancelled, so the download is still queued then.
    Server.expectLine("NOOP ").waitUntil([&] { return Cancelled.load(); }).send("200 ok\r\n");
    serveFile(Server, DataPort, "f.bin", "hello");
    scriptQuit(Server);
    Server.start();

    FEvents Events;
    UTarnwickBPLibrary::connectToFTP_Server(FString(Server.host()), Server.port(), TEXT("bob"), TEXT("pw"), true, false);
    UTarnwickBPLibrary::sendFTP_Command(TEXT("NOOP"), TEXT(""));
    UFTP_DownloadFileAsyncNode* Download = UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
        false, TEXT("f.bin"), Local.text(), EFTP_ClientDirectoryType::E_ad);
    Events.watchTransfer(Download->OnSuccess, Download, "succeeded");
    Events.watchTransfer(Download->OnFail, Download, "failed");
    Download->Activate();
    UTarnwickBPLibrary::cancelFileTransfer();
    Cancelled = true;

    ASSERT_TRUE(pumpUntil([&] { return Events.anyStartsWith("succeeded ") || Events.anyStartsWith("failed "); }, 20));
    EXPECT_TRUE(Events.anyStartsWith("succeeded ")) << testing::PrintToString(Events.entries());
    EXPECT_EQ(Local.read("f.bin"), "hello");
    UTarnwickBPLibrary::disconnectFTP_Server();
    EXPECT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), testing::IsEmpty());
}
