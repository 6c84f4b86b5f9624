// Garbage collections while a node's job is under way: the node is held from its Activate until its job has
// ended and every delivery posted for it has run, with nothing else holding it, and goes at the next collection
// after that.
#include "ClientEventRecorder.h"
#include "ClientSession.h"
#include "ScriptedFtpSession.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TemporaryDirectory.h"
#include "TestScopes.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gmock/gmock.h>

namespace
{
// A point where the server's script stops until the test lets it go on. The test can wait, without running
// game frames (so that nothing the worker posts runs meanwhile), until the script has got there.
class FScriptHold
{
public:
    // The server's waitUntil condition.
    std::function<bool()> condition()
    {
        return [this] {
            std::lock_guard<std::mutex> Guard(Lock);
            Reached = true;
            Changed.notify_all();
            return Released;
        };
    }
    bool waitReached(double TimeoutSeconds = 20)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        return Changed.wait_for(Guard, std::chrono::duration<double>(TimeoutSeconds), [this] { return Reached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Released = true;
    }

private:
    std::mutex Lock;
    std::condition_variable Changed;
    bool Reached = false;
    bool Released = false;
};
} // namespace

TEST(WorkerCollectionTests, NodeOutlivesCollectionsUntilItsDeliveriesHaveRun)
{
    startEngineForTests();
    FIdleClientOnExit LeaveIdle;
    FTemporaryDirectory Local;
    FScriptHold MidTransfer, NextJob;

    FScriptedFtpServer Server;
    const int DataPort = Server.openPassiveListener();
    scriptLogin(Server);
    serveFileStart(Server, DataPort, "f.bin", 10);
    Server.sendData("hello").waitUntil(MidTransfer.condition()).sendData("world").closeData();
    Server.send("226 Transfer complete.\r\n");
    // The worker sends the next job's command only once it has posted every delivery of the download.
    Server.expectLine("NOOP ").waitUntil(NextJob.condition()).send("200 ok\r\n");
    scriptQuit(Server);
    Server.start();

    FClientEventRecorder Events;
    connectClient(Events, Server.host(), Server.port(), "bob", "pw");
    const size_t Start = Events.entries().size();
    FWeakObjectPtr Weak;
    {
        UFTP_DownloadFileAsyncNode* Node = watchedTransfer(
            Events, UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(false, TEXT("f.bin"), Local.text(),
                                                                      EFTP_ClientDirectoryType::E_ad));
        Weak = Node;
        Node->Activate();
    }
    UTarnwickBPLibrary::sendFTP_Command(TEXT("NOOP"), FString());

    // The download is halfway through its data.
    ASSERT_TRUE(MidTransfer.waitReached());
    collectGarbage();
    EXPECT_TRUE(Weak.IsValid());
    MidTransfer.release();

    // The download has ended and its deliveries wait for the game thread.
    ASSERT_TRUE(NextJob.waitReached());
    collectGarbage();
    EXPECT_TRUE(Weak.IsValid());
    NextJob.release();

    ASSERT_TRUE(pumpUntil([&] { return entriesWithoutLoopReports(Events, Start).size() >= 3; }, 20));
    EXPECT_EQ(entriesWithoutLoopReports(Events, Start), successReports("download", 10));
    EXPECT_EQ(Local.read("f.bin"), "helloworld");
    // Once every delivery has run, nothing holds the node any more.
    ASSERT_TRUE(pumpUntil([&] {
        const UObject* Node = Weak.Get();
        return !Node || !Node->IsRooted();
    }));
    collectGarbage();
    EXPECT_FALSE(Weak.IsValid());

    disconnectClient(Events);
    EXPECT_TRUE(Server.waitUntilDone());
    EXPECT_THAT(Server.failures(), testing::IsEmpty());
}
