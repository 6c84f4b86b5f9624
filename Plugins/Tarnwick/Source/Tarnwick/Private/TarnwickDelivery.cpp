/*
 * Carries results from the worker thread to script events on the game thread. Most of the fire
 * methods only choose an event and pass their values to postClientEvent. The directory event first
 * has its text split into message and path, and a successful listing goes to its waiting node as
 * well as to the client target.
 */
#include "Async/TaskGraph.h"
#include "FTPReplyParsing.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

// Every result leaves the worker as a game-thread task that owns copies of its values and raises one event of
// the client target there. The worker never waits for it.
namespace
{
// Field selects the event as a member pointer, so the object itself is needed only when the task
// runs.
template <typename Event, typename... Values>
void postClientEvent(Event UTarnwickBPLibrary::*Field, Values... Copies)
{
    runOnGameThread(ENamedThreads::GameThread, [Field, Copies...] {
        // Looked up in the task, not when it is posted. If there is no target, the event is
        // dropped.
        if (UTarnwickBPLibrary* Target = UTarnwickBPLibrary::clientTarget)
            (Target->*Field).Broadcast(Copies...);
    });
}

// Broadcasts Event with the array Field of its parameter block lent the lines for the broadcast: a listing's
// lines may be tens of megabytes, and the handlers only read them.
template <typename Event>
void broadcastLendingLines(const Event& Target, TArray<FString> Event::FParams::*Field, TArray<FString>& Lines)
{
    typename Event::FParams Block{};
    (Block.*Field).swap(Lines);
    Target.BroadcastBlock(Block);
    // Hands the lines back for the next broadcast. With three lines, the first swap leaves Lines
    // empty and the block holding three; this one restores them. Without it, the second receiver
    // of a listing would get nothing.
    Lines.swap(Block.*Field);
}
} // namespace

// Not only the answer to a connect job: the reply reader also raises it, with success false, when
// it loses or closes the connection.
void FTarnwickThread::fireConnectionEvent(bool success, int32 code, FString text)
{
    postClientEvent(&UTarnwickBPLibrary::onCorvaneConnectionEventDelegate, success, code, std::move(text));
}

void FTarnwickThread::fireStatusEvent(bool success, int32 code, FString text)
{
    postClientEvent(&UTarnwickBPLibrary::onCorvaneStatusEventDelegate, success, code, std::move(text));
}

void FTarnwickThread::fireGoToDirectoryEvent(bool success, int32 code, FString text)
{
    FString CurrentDir;
    FString Message;
    applyGoToDirectoryRule(text, CurrentDir, Message);
    // Message goes before directory. Both are strings, so the compiler would not notice a swap.
    postClientEvent(&UTarnwickBPLibrary::onCorvaneGoToDirectoryEventDelegate, success, code, std::move(Message),
                    std::move(CurrentDir));
}

void FTarnwickThread::fireListEvent(TArray<FString> lines)
{
    // The task captures its own copy of the array here, while fireListSuccess moves it.
    postClientEvent(&UTarnwickBPLibrary::onCorvane_ListCurrentDirectoryDelegate, std::move(lines));
}

void FTarnwickThread::fireListSuccess(UFTP_ListDirAsyncNode* node, TArray<FString> lines)
{
    // The receiver is the node named in the job data, read before the task is posted. If either
    // pointer is null, only the client event is raised.
    UFTP_ListDirAsyncNode* const Node = node ? node->jobData.listDirNode : nullptr;
    // The lambda is mutable because lending swaps its captured lines out and back.
    runOnGameThread(ENamedThreads::GameThread, [Node, Lines = std::move(lines)]() mutable {
        if (Node)
            broadcastLendingLines(Node->OnSuccess, &FFTPListDirDelegate::FParams::result, Lines);
        if (UTarnwickBPLibrary* Target = UTarnwickBPLibrary::clientTarget)
            broadcastLendingLines(Target->onCorvane_ListCurrentDirectoryDelegate,
                                  &FCorvane_ListCurrentDirectoryDelegate::FParams::fileList, Lines);
    });
}

void FTarnwickThread::fireDownloadProgress(bool end, float megabyteLeft, float megabyteSent, int32 percent,
                                           float speedInMegabit)
{
    // Megabytes left come before megabytes sent. Both are floats, so a mix-up would compile
    // unnoticed.
    postClientEvent(&UTarnwickBPLibrary::onCorvane_DownloadDelegate, end, megabyteLeft, megabyteSent, percent,
                    speedInMegabit);
}

void FTarnwickThread::fireUploadProgress(bool end, float megabyteLeft, float megabyteSent, int32 percent,
                                         float speedInMegabit)
{
    postClientEvent(&UTarnwickBPLibrary::onCorvane_UploadDelegate, end, megabyteLeft, megabyteSent, percent,
                    speedInMegabit);
}

void FTarnwickThread::fireDeleteEvent(bool success, int32 code, FString text)
{
    postClientEvent(&UTarnwickBPLibrary::onCorvaneDeleteEventDelegate, success, code, std::move(text));
}

void FTarnwickThread::fireRenameEvent(bool success, int32 code, FString text)
{
    postClientEvent(&UTarnwickBPLibrary::onCorvaneRenameEventDelegate, success, code, std::move(text));
}
