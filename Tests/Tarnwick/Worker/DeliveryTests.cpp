/*
 * Checks the last stretch of a job: results handed over on a worker thread must reach the client's
 * events and the nodes' pins on the game thread, with the right values and in the right order. No
 * server takes part; the tests call the fire and deliver methods themselves, from a short-lived
 * thread, then run the game thread and compare what the bound handlers recorded. The nodes are
 * never activated, so no job is queued for them and each test has to keep its own nodes alive. The
 * client target is shared by the tests, so handlers bound to it are held in an FClientHandlers
 * local to the test.
 */
#include "ClientEventRecorder.h"
#include "EngineTestSupport.h"
#include "FTPReplyParsing.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"
#include "TestScopes.h"

#include <thread>

class DeliveryTests : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { startEngineForTests(); }
    // Runs Deliveries on a thread of its own, as the worker would, and then lets the game thread run the tasks.
    static void deliverFromWorker(const std::function<void()>& Deliveries)
    {
        std::thread Worker(Deliveries);
        // Joining before the frame means that everything is already posted when the single tick
        // runs, so a delivery that needed a second frame would show up as missing. It also lets
        // Deliveries capture the caller's locals by reference.
        Worker.join();
        FEngineLoop::tick();
    }
};

TEST_F(DeliveryTests, GoToDirectoryRule)
{
    // The text between the first two double quotes becomes both the directory and the message, so
    // the reply naming "/a" and "/b" gives /a twice. With no quotes, an empty pair or only one
    // quote, the directory is empty and the message is the whole reply. The reply code plays no
    // part.
    struct
    {
        const TCHAR* Reply;
        const TCHAR* CurrentDir;
        const TCHAR* Message;
    } Cases[] = {
        {TEXT("250 \"/pub\" is current directory.\r\n"), TEXT("/pub"), TEXT("/pub")},
        {TEXT("250 Okay.\r\n"), TEXT(""), TEXT("250 Okay.\r\n")},
        {TEXT("250 \"\" empty\r\n"), TEXT(""), TEXT("250 \"\" empty\r\n")},
        {TEXT("550 \"only one\r\n"), TEXT(""), TEXT("550 \"only one\r\n")},
        {TEXT("257 \"/a\" and \"/b\"\r\n"), TEXT("/a"), TEXT("/a")},
        {TEXT(""), TEXT(""), TEXT("")},
    };
    for (const auto& Case : Cases)
    {
        // Starting from "stale" shows that the rule clears the directory when the reply names
        // none, rather than leaving the old value.
        FString CurrentDir = TEXT("stale"), Message;
        applyGoToDirectoryRule(Case.Reply, CurrentDir, Message);
        EXPECT_EQ(CurrentDir, FString(Case.CurrentDir)) << FString(Case.Reply).ToUtf8();
        EXPECT_EQ(Message, FString(Case.Message)) << FString(Case.Reply).ToUtf8();
    }
}

TEST_F(DeliveryTests, ClientEventsCarryTheirValuesAndTheDirectoryRule)
{
    UTarnwickBPLibrary* Target = UTarnwickBPLibrary::clientTarget;
    FCorvaneGoToDirectoryEventDelegate::FParams Dir{};
    FCorvane_DownloadDelegate::FParams Download{};
    TArray<FString> Listed;
    // Declared after the records that the handlers write to, so it is destroyed before them.
    FClientHandlers Handlers;
    Target->onCorvaneGoToDirectoryEventDelegate.AddDynamic(Handlers.get(), FName(TEXT("Dir")), [&](const auto& P) { Dir = P; });
    Target->onCorvane_DownloadDelegate.AddDynamic(Handlers.get(), FName(TEXT("Dl")), [&](const auto& P) { Download = P; });
    Target->onCorvane_ListCurrentDirectoryDelegate.AddDynamic(Handlers.get(), FName(TEXT("Ls")),
                                                              [&](const auto& P) { Listed = P.fileList; });
    deliverFromWorker([Target] {
        // A refused change still goes through the directory rule: the quoted /nope replaces the
        // whole reply in serverMessage, and only success and code tell that it failed.
        Target->ftpThread->fireGoToDirectoryEvent(false, 550, TEXT("550 \"/nope\" missing\r\n"));
        Target->ftpThread->fireDownloadProgress(true, 1.5f, 2.5f, 62, 8.0f);
        Target->ftpThread->fireListEvent({TEXT("a"), TEXT("b")});
    });
    EXPECT_FALSE(Dir.success);
    EXPECT_EQ(Dir.code, 550);
    EXPECT_EQ(Dir.currentDir, FString(TEXT("/nope")));
    EXPECT_EQ(Dir.serverMessage, FString(TEXT("/nope")));
    EXPECT_TRUE(Download.end);
    EXPECT_EQ(Download.percent, 62);
    EXPECT_FLOAT_EQ(Download.megabyteSent, 2.5f);
    EXPECT_EQ(Listed, (TArray<FString>{TEXT("a"), TEXT("b")}));
}

namespace
{
// Binds every pin of a node to a recorder of the pin's name and message.
struct FPinLog
{
    TArray<FString> Fired;

    template <typename Node, typename Pin>
    void watch(Node* N, Pin& P, const TCHAR* Name)
    {
        // The parameter structs differ from pin to pin, so the message field is picked at compile
        // time: errorMessage where there is one, else serverMessage. Entries read like "OnFail:0".
        // The handler keeps a pointer to this log, which therefore has to outlive the deliveries.
        P.AddDynamic(N, FName(Name), [this, Name](const auto& Params) {
            if constexpr (requires { Params.errorMessage; })
                Fired.Add(FString(Name) + TEXT(":") + Params.errorMessage);
            else
                Fired.Add(FString(Name) + TEXT(":") + Params.serverMessage);
        });
    }
};
} // namespace

TEST_F(DeliveryTests, TransferNodesChooseThePinByStatus)
{
    UFTP_DownloadFileAsyncNode* Download = UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(
        false, TEXT("f"), TEXT("d"), EFTP_ClientDirectoryType::E_gd);
    UFTP_UploadFileAsyncNode* Upload =
        UFTP_UploadFileAsyncNode::uploadFileAsyncNode(false, TEXT("f"), EFTP_ClientDirectoryType::E_gd, TEXT("d"));
    // Nothing else holds these nodes, as they are not activated; the strong pointers keep them
    // from being collected while deliveries are pending.
    TStrongObjectPtr<UFTP_DownloadFileAsyncNode> KeepDownload(Download);
    TStrongObjectPtr<UFTP_UploadFileAsyncNode> KeepUpload(Upload);
    FPinLog DownloadPins, UploadPins;
    DownloadPins.watch(Download, Download->OnFail, TEXT("OnFail"));
    DownloadPins.watch(Download, Download->OnProgress, TEXT("OnProgress"));
    DownloadPins.watch(Download, Download->OnSuccess, TEXT("OnSuccess"));
    UploadPins.watch(Upload, Upload->OnFail, TEXT("OnFail"));
    UploadPins.watch(Upload, Upload->OnProgress, TEXT("OnProgress"));
    UploadPins.watch(Upload, Upload->OnSuccess, TEXT("OnSuccess"));
    // Status 1 fires OnProgress, 2 OnSuccess and 0 OnFail, while 3 and -1 fire nothing, so five
    // results leave three entries. The status is also sent as the message, which ties each entry
    // to the call that caused it.
    deliverFromWorker([&] {
        for (int32 Status : {1, 2, 0, 3, -1})
        {
            Download->deliverResult(FString::FromInt(Status), Status, 0, 0, 0, 0);
            Upload->deliverResult(FString::FromInt(Status), Status, 0, 0, 0, 0);
        }
    });
    const TArray<FString> Expected{TEXT("OnProgress:1"), TEXT("OnSuccess:2"), TEXT("OnFail:0")};
    EXPECT_EQ(DownloadPins.Fired, Expected);
    EXPECT_EQ(UploadPins.Fired, Expected);
}

TEST_F(DeliveryTests, SuccessFlagNodesAndFinishNodes)
{
    auto* Connect = UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(TEXT("h"), 21, TEXT("u"), TEXT("p"), false, true);
    auto* ChangeDir = UFTP_ChangeDirAsyncNode::changeWorkingDirectoryAsyncNode(TEXT("d"));
    auto* Rename = UFTP_RenameAsyncNode::renameFileAsyncNode(TEXT("a"), TEXT("b"));
    auto* Delete = UFTP_DeleteAsyncNode::deleteFileAsyncNode(TEXT("a"));
    auto* List = UFTP_ListDirAsyncNode::listAsyncNode(TEXT(""));
    auto* Disconnect = UFTP_DisconnectAsyncNode::disconnectFTP_ServerAsncNode();
    auto* Command = UFTP_CommandAsyncNode::sendFTP_CommandAsyncNode(TEXT("NOOP"), TEXT(""));
    // Rooting holds nodes of seven different types through one array. The checks that follow are
    // EXPECTs, which do not leave the test on failure, so the loop that removes the roots is still
    // reached.
    TArray<UObject*> Nodes{Connect, ChangeDir, Rename, Delete, List, Disconnect, Command};
    for (UObject* Node : Nodes)
        Node->AddToRoot();
    FPinLog Pins;
    // Connect is watched on both pins because it gets a result of each kind. The other nodes are
    // watched only on the pin that should fire, so a result sent to the wrong pin shows as a
    // missing entry.
    Pins.watch(Connect, Connect->OnSuccess, TEXT("ConnectOk"));
    Pins.watch(Connect, Connect->OnFail, TEXT("ConnectFail"));
    Pins.watch(ChangeDir, ChangeDir->OnFail, TEXT("CwdFail"));
    Pins.watch(Rename, Rename->OnSuccess, TEXT("RenameOk"));
    Pins.watch(Delete, Delete->OnFail, TEXT("DeleteFail"));
    Pins.watch(Disconnect, Disconnect->OnFinish, TEXT("DisconnectDone"));
    Pins.watch(Command, Command->OnFinish, TEXT("CommandDone"));
    // The stale entry must be gone at the end, which proves that the empty list was really
    // delivered and not just that nothing was written.
    TArray<FString> ListResult{TEXT("stale")};
    List->OnSuccess.AddDynamic(List, FName(TEXT("ListOk")), [&](const auto& P) {
        ListResult = P.result;
        Pins.Fired.Add(FString(TEXT("ListOk:")) + P.errorMessage);
    });
    deliverFromWorker([&] {
        Connect->deliverResult(TEXT("230 in"), true);
        Connect->deliverResult(TEXT("530 no"), false);
        ChangeDir->deliverResult(TEXT("550"), false);
        Rename->deliverResult(TEXT("250"), true);
        Delete->deliverResult(TEXT("550"), false);
        List->deliverResult(FString(), true, {});
        // The disconnect and command nodes take no success flag: they have a single OnFinish pin,
        // which carries the server's message whatever it says.
        Disconnect->deliverResult(FString());
        Command->deliverResult(TEXT("200 NOOP ok"));
    });
    EXPECT_EQ(Pins.Fired, (TArray<FString>{TEXT("ConnectOk:230 in"), TEXT("ConnectFail:530 no"), TEXT("CwdFail:550"),
                                           TEXT("RenameOk:250"), TEXT("DeleteFail:550"), TEXT("ListOk:"),
                                           TEXT("DisconnectDone:"), TEXT("CommandDone:200 NOOP ok")}));
    EXPECT_TRUE(ListResult.IsEmpty());
    for (UObject* Node : Nodes)
        Node->RemoveFromRoot();
}

TEST_F(DeliveryTests, DirectoryNodeRepeatsItsLastReport)
{
    auto* Node = UFTP_DownloadDirAsyncNode::downloadDirectoryAsyncNode(TEXT(""), TEXT("d"), EFTP_ClientDirectoryType::E_gd, true);
    TStrongObjectPtr<UFTP_DownloadDirAsyncNode> Keep(Node);
    TArray<FString> Fired;
    // Pin is captured by value because it is a parameter of the outer lambda and is gone by the
    // time the delegate fires.
    auto Record = [&](const TCHAR* Pin) {
        return [&Fired, Pin](const FFTPDownloadDirDelegate::FParams& P) {
            Fired.Add(FString::Printf(TEXT("%s %d %d %d %d %s"), Pin, P.filesToDownload, P.filesDownloaded, P.percent,
                                      P.filePercent, *P.file));
        };
    };
    Node->OnDetermineData.AddDynamic(Node, FName(TEXT("D")), Record(TEXT("determine")));
    Node->OnFileProgress.AddDynamic(Node, FName(TEXT("P")), Record(TEXT("progress")));
    Node->OnFinish.AddDynamic(Node, FName(TEXT("F")), Record(TEXT("finish")));
    deliverFromWorker([Node] {
        // With no result delivered yet, a progress report carries zeros and an empty file name
        // beside its own file percentage: "0 0 0 10".
        Node->deliverDirectoryProgress(10, 1.0f);
        Node->deliverResult(TEXT(""), 1, 4, 0, 0, 0, TEXT("/srv/dir"), 0);
        Node->deliverDirectoryProgress(50, 1.0f);
        // Though no pin fires, the figures are remembered: the next report shows 4 files, 1 done,
        // 25 percent and /srv/dir/a. Only the file percentage, 100 here, is replaced by the
        // report's own 70.
        Node->deliverResult(TEXT(""), 0, 4, 1, 25, 100, TEXT("/srv/dir/a"), 0); // status 0 fires nothing
        Node->deliverDirectoryProgress(70, 1.0f);
        Node->deliverResult(TEXT(""), 2, 4, 4, 100, 100, TEXT(""), 0);
    });
    EXPECT_EQ(Fired, (TArray<FString>{TEXT("progress 0 0 0 10 "), TEXT("determine 4 0 0 0 /srv/dir"),
                                      TEXT("progress 4 0 0 50 /srv/dir"), TEXT("progress 4 1 25 70 /srv/dir/a"),
                                      TEXT("finish 4 4 100 100 ")}));
}

TEST_F(DeliveryTests, EventsAndPinsKeepTheWorkersOrderWhileTheGameThreadIsBusy)
{
    UTarnwickBPLibrary* Target = UTarnwickBPLibrary::clientTarget;
    auto* Node = UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(false, TEXT("f"), TEXT("d"), EFTP_ClientDirectoryType::E_gd);
    TStrongObjectPtr<UFTP_DownloadFileAsyncNode> Keep(Node);
    TArray<int32> Order;
    // Both handlers are taken off before Order goes: a delivery still queued when an assertion ends the test
    // early runs in a later frame.
    FClientHandlers Handlers;
    // Declared after Keep, so it runs while the node is still held.
    const FOnScopeExit UnbindPin([Node] { Node->OnProgress.RemoveAll(Node); });
    Target->onCorvane_DownloadDelegate.AddDynamic(Handlers.get(), FName(TEXT("Event")),
                                                  [&](const auto& P) { Order.Add(P.percent); });
    Node->OnProgress.AddDynamic(Node, FName(TEXT("Pin")), [&](const auto& P) { Order.Add(P.percent); });
    // The game thread does not pump while the worker posts; everything waits in the queue.
    std::thread Worker([&] {
        // Events take the even numbers and pins the odd ones, so the first round posts 0 and then
        // 1. Any swap between the two kinds of delivery breaks the run from 0 to 199.
        for (int32 I = 0; I < 200; I += 2)
        {
            Target->ftpThread->fireDownloadProgress(false, 0, 0, I, 0);
            Node->deliverResult(FString(), 1, 0, 0, I + 1, 0);
        }
    });
    Worker.join();
    // Nothing may have run on the worker's own thread: all 200 deliveries are still waiting for
    // the game thread.
    EXPECT_TRUE(Order.IsEmpty());
    // An ASSERT, because the loop below indexes 200 entries and must not run on a shorter array.
    ASSERT_TRUE(pumpUntil([&] { return Order.Num() == 200; }));
    for (int32 I = 0; I < 200; ++I)
        EXPECT_EQ(Order[I], I);
}
