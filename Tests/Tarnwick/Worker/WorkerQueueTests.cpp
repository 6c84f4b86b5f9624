// The worker's queue against a scripted server: jobs run in the order they were added, and a job that needs a
// connection is dropped while there is none without holding up the jobs after it.
#include "ClientEventRecorder.h"
#include "LogRecorder.h"
#include "ScriptedFtpServer.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"

#include <gmock/gmock.h>

using FEvents = FClientEventRecorder;

TEST(WorkerQueueTests, JobsRunInTheOrderTheyWereAdded)
{
    startEngineForTests();
    FLogRecorder Log;
    FEvents Events;
    constexpr int32 Commands = 20;

    FScriptedFtpServer Server;
    Server.send("220 ready\r\n").expectLine("USER bob").send("331 password\r\n");
    Server.expectLine("PASS pw").send("230 in\r\n");
    for (int32 I = 0; I < Commands; ++I)
        Server.expectLine("NOOP " + std::to_string(I)).send("200 " + std::to_string(I) + "\r\n");
    Server.expectLine("QUIT").send("221 bye\r\n").expectClientClose();
    Server.start();

    // A listing before any connection is dropped; the connect behind it runs as usual.
    UTarnwickBPLibrary::list(TEXT("/"));
    UFTP_ConnectAsyncNode* Connect = UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(
        FString(Server.host()), Server.port(), TEXT("bob"), TEXT("pw"), true, false);
    Events.watch(Connect->OnSuccess, Connect, "connected");
    Connect->Activate();
    // Every job is queued before the worker can have finished the connect.
    std::vector<std::string> Expected{FEvents::connection(true, 230, "230 in\r\n"), FEvents::pin("connected", "230 in\r\n")};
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
