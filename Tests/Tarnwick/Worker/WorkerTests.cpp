/*
 * Exercises the FTP client object, its worker thread and the async nodes that feed it, inside an
 * engine the fixture starts once before the first case. A request becomes a job record on the
 * worker's queue, the worker handles it on its own thread, and the cases observe the outcome
 * through queue, log and event recorders. No case opens a connection, so a job that does reach the
 * worker ends in the "Not connected" error, which also serves as the signal that the worker has
 * run. Several cases share one client object and its worker, while the shutdown case builds its
 * own.
 */
#include "ClientEventRecorder.h"
#include "EngineTestSupport.h"
#include "LogRecorder.h"
#include "Modules/ModuleManager.h"
#include "QueuedJobs.h"
#include "Sockets.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"
#include "TestScopes.h"

#include <chrono>

#include <gmock/gmock.h>

class WorkerTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
};

TEST_F(WorkerTests, JobRecordDefaultsAndIndependentCopies)
{
    FFTPJobDataStruct Job;
    EXPECT_EQ(Job.port, 21);
    EXPECT_TRUE(Job.tellServerToUseUTF8);
    EXPECT_FALSE(Job.resume || Job.writeLogs || Job.includingSubdirectories);
    EXPECT_EQ(Job.commandType, EFTP_CommandType::E_NONE);
    EXPECT_EQ(Job.directoryType, EFTP_ClientDirectoryType::E_gd);
    EXPECT_EQ(Job.remoteFileSize, 0);
    EXPECT_EQ(Job.connectNode, nullptr);
    EXPECT_EQ(sizeof(EFTP_CommandType), 1u);

    Job.user = TEXT("alice");
    // FString copies own their characters, so setting the copy to "bob" must leave "alice" in the
    // original.
    FFTPJobDataStruct Copy = Job;
    Copy.user = TEXT("bob");
    EXPECT_EQ(Job.user, FString(TEXT("alice")));
}

TEST_F(WorkerTests, OnlyTheFirstClientObjectHasAWorker)
{
    UTarnwickBPLibrary* Target = UTarnwickBPLibrary::getFTP_ClientTarget();
    ASSERT_NE(Target, nullptr);
    EXPECT_TRUE(Target->HasAnyFlags(RF_ClassDefaultObject));
    EXPECT_NE(Target->ftpThread, nullptr);
    // Has to exist before the list call, whose single job is then expected in Jobs.
    FQueuedJobs Queued;
    EXPECT_EQ(UTarnwickBPLibrary::list(FString()), Target);
    ASSERT_EQ(Queued.Jobs.size(), 1u);
    EXPECT_EQ(Queued.Jobs[0].commandType, EFTP_CommandType::E_LIST);

    UTarnwickBPLibrary* Second = NewObject<UTarnwickBPLibrary>(GetTransientPackage());
    EXPECT_EQ(Second->ftpThread, nullptr);
    EXPECT_EQ(UTarnwickBPLibrary::clientTarget, Target);
}

TEST_F(WorkerTests, SystemSocketPlatformStaysOnceChosenAndSelectsTheSubsystemNamedWindows)
{
    FSocketPlatformScope KeepPlatform;
    UTarnwickBPLibrary* Target = UTarnwickBPLibrary::clientTarget;
    FTarnwickThread* Worker = Target->ftpThread;
    // If both names gave the same subsystem, the checks below could not tell a switch from no
    // change.
    ASSERT_NE(socketSubsystemByName(), socketSubsystemByName(TEXT("WINDOWS")));
    EXPECT_EQ(Target->socketPlatform, static_cast<uint8>(ESocketPlatformFTP::DEFAULT));
    EXPECT_EQ(Worker->getSocketSubsystem(), socketSubsystemByName());
    UTarnwickBPLibrary::changeSocketPlatform(ESocketPlatformFTP::SYSTEM);
    // The order matters: the platform starts at DEFAULT, so only a request for DEFAULT after
    // SYSTEM shows that the choice sticks.
    UTarnwickBPLibrary::changeSocketPlatform(ESocketPlatformFTP::DEFAULT);
    EXPECT_EQ(Target->socketPlatform, static_cast<uint8>(ESocketPlatformFTP::SYSTEM));
    EXPECT_EQ(Worker->getSocketSubsystem(), socketSubsystemByName(TEXT("WINDOWS")));
}

TEST_F(WorkerTests, JobWithoutConnectionIsDroppedSilentlyAndItsNodeReleased)
{
    FLogRecorder Log;
    // Every client event and both pins of the node.
    FClientEventRecorder Events;
    UFTP_ListDirAsyncNode* Node = UFTP_ListDirAsyncNode::listAsyncNode(TEXT("/"));
    Events.watchList(Node->OnSuccess, Node, "OnSuccess");
    Events.watchList(Node->OnFail, Node, "OnFail");
    // A weak pointer does not keep the node alive, so it reveals when the collector has taken it.
    const FWeakObjectPtr Weak(Node);
    Node->Activate();

    // The node is held while its job is queued or running and until the deliveries posted for it have run.
    ASSERT_TRUE(Log.waitFor(ELogVerbosity::Error, TEXT("FTP Client: Not connected.")));
    collectGarbage();
    EXPECT_TRUE(Weak.IsValid());
    // Once unrooted, the node lasts only until the next collection, so the reads through the raw
    // pointer must stay ahead of the final collectGarbage.
    ASSERT_TRUE(pumpUntil([&] { return !Node->IsRooted(); }, 10));
    EXPECT_THAT(Events.entries(), testing::IsEmpty());
    EXPECT_EQ(Log.count(ELogVerbosity::Error, TEXT("FTP Client: Not connected.")), 1);
    EXPECT_EQ(Node->jobData.listDirNode, Node);
    EXPECT_EQ(Node->jobData.sourcePath, FString(TEXT("/")));

    collectGarbage();
    EXPECT_FALSE(Weak.IsValid());
}

TEST_F(WorkerTests, NodeNeverActivatedQueuesNothingAndIsCollected)
{
    FQueuedJobs Queued;
    // Only the weak pointer keeps the result, so nothing but a root set by the factory itself
    // could save the node from collection.
    const FWeakObjectPtr Weak(UFTP_DeleteAsyncNode::deleteFileAsyncNode(TEXT("x")));
    EXPECT_TRUE(Weak.IsValid());
    collectGarbage();
    EXPECT_FALSE(Weak.IsValid());
    EXPECT_TRUE(Queued.Jobs.empty());
}

TEST_F(WorkerTests, DestroyingAnIdleWorkerReturnsPromptly)
{
    FLogRecorder Log;
    // A separate worker, so deleting it leaves the shared client's thread running.
    auto* Worker = new FTarnwickThread(nullptr);
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_LIST;
    Worker->addJob(Job);
    // The dropped job shows that the worker got past its start and is idle again.
    ASSERT_TRUE(Log.waitFor(ELogVerbosity::Error, TEXT("FTP Client: Not connected.")));
    const auto Start = std::chrono::steady_clock::now();
    delete Worker;
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
}

TEST_F(WorkerTests, ModulesAndNamesAreRegistered)
{
    FModuleManager& Modules = FModuleManager::Get();
    // These are assertions because GetModule returns null for a module that is not loaded, and its
    // result is dereferenced below.
    ASSERT_TRUE(Modules.IsModuleLoaded(FName(TEXT("Tarnwick"))));
    ASSERT_TRUE(Modules.IsModuleLoaded(FName(TEXT("Corvane"))));
    EXPECT_FALSE(Modules.GetModule(FName(TEXT("Corvane")))->IsGameModule());
    EXPECT_TRUE(Modules.GetModule(FName(TEXT("Tarnwick")))->SupportsDynamicReloading());
    // Loading again makes no second module.
    EXPECT_EQ(Modules.LoadModule(FName(TEXT("Tarnwick"))), Modules.GetModule(FName(TEXT("Tarnwick"))));
    // Wrapping both sides in FString compares text instead of addresses, and that comparison
    // ignores case.
    EXPECT_EQ(FString(GInternalProjectName), FString(TEXT("Corvane")));
    EXPECT_EQ(FString(GUBTTargetName), FString(TEXT("Corvane")));
}
