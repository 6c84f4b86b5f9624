#include "TarnwickThread.h"

#include "Misc/Guid.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"

#include "Async/TaskGraph.h"

namespace
{
// The node that made a job, if any; at most one back-pointer is set.
UObject* nodeOf(const FFTPJobDataStruct& Job)
{
    UObject* const Nodes[] = {Job.connectNode,      Job.disconnectNode,   Job.listDirNode,    Job.changeDirNode,
                              Job.downloadFileNode, Job.downloadDirNode,  Job.uploadFileNode, Job.renameNode,
                              Job.deleteNode,       Job.commandNode};
    for (UObject* Node : Nodes)
    {
        if (Node)
            return Node;
    }
    return nullptr;
}

bool needsConnection(EFTP_CommandType Type)
{
    return Type != EFTP_CommandType::E_CONNECT && Type != EFTP_CommandType::E_DISCONNECT;
}
} // namespace

FTarnwickThread::FTarnwickThread(UTarnwickBPLibrary* InOwner) : owner(InOwner)
{
    const FString Name = FString(TEXT("FTarnwickThread")) + FGuid::NewGuid().ToString();
    thread = createRunnableThread(this, *Name, 0, TPri_BelowNormal, ~0ull, EThreadCreateFlags::None);
    // Ends the start wait, if the thread is in it already.
    wakeSignal.trigger();
}

FTarnwickThread::~FTarnwickThread()
{
    running = false;
    wakeSignal.trigger();
    if (FRunnableThread* Thread = thread.exchange(nullptr))
    {
        delete Thread;
    }
}

uint32 FTarnwickThread::Run()
{
    // The engine starts Run before it hands the constructor the thread object. No job is taken before the worker
    // holds its thread, so that whoever destroys a worker with work under way can always wait for it to end. The
    // constructor gives the wake signal once it holds the thread, and the destructor gives it too, so the wait
    // ends at once either way; a signal that comes first is remembered, and the first wait for jobs then just
    // returns early.
    while (!thread && running)
    {
        wakeSignal.wait(1000);
    }
    while (running)
    {
        FFTPJobDataStruct Job;
        while (running && jobQueue.dequeue(Job))
        {
            if (needsConnection(Job.commandType) && !controlSocket)
            {
                UE_LOG(LogTemp, Error, TEXT("FTP Client: Not connected."));
            }
            else
            {
                transferPermitted = true;
                closedConnectionText.Empty();
                dispatch(Job);
            }
            // Posted after every delivery of the job, so it runs on the game thread once they all have.
            if (UObject* Node = nodeOf(Job))
            {
                runOnGameThread(ENamedThreads::GameThread, [Node] { FTarnwickNodeJobs::releaseAfterJob(Node); });
            }
            Job = FFTPJobDataStruct();
        }
        if (!running)
            break;
        suspended = true;
        while (running && jobQueue.isEmpty())
        {
            wakeSignal.wait(100);
        }
        suspended = false;
    }
    return 0;
}

void FTarnwickThread::dispatch(FFTPJobDataStruct& Job)
{
    switch (Job.commandType)
    {
    case EFTP_CommandType::E_CONNECT:
        ftpConnect(Job);
        break;
    case EFTP_CommandType::E_DISCONNECT:
        ftpDisconnect(Job);
        break;
    case EFTP_CommandType::E_LIST:
        ftpList(Job);
        break;
    case EFTP_CommandType::E_CHANGE_WORKING_DIR:
        ftpChangeDirectory(Job);
        break;
    case EFTP_CommandType::E_DOWNLOAD:
        ftpDownloadFile(Job);
        break;
    case EFTP_CommandType::E_DOWNLOAD_DIR:
        ftpDownloadDirectory(Job);
        break;
    case EFTP_CommandType::E_UPLOAD:
        ftpUpload(Job);
        break;
    case EFTP_CommandType::E_RENAME:
        ftpRename(Job);
        break;
    case EFTP_CommandType::E_DELETE:
        ftpDelete(Job);
        break;
    case EFTP_CommandType::E_COMMAND:
        ftpCommand(Job);
        break;
    default:
        break;
    }
}

void FTarnwickThread::addJob(const FFTPJobDataStruct& Job)
{
    if (jobInterceptorForTests)
    {
        jobInterceptorForTests(Job);
        return;
    }
    jobQueue.enqueue(Job);
    suspended = false;
    wakeSignal.trigger();
}

void FTarnwickThread::setSuspended(bool Suspended)
{
    suspended = Suspended;
    if (!Suspended)
        wakeSignal.trigger();
}

FString unexpectedReplyText(const FString& Reply)
{
    return FString::Printf(TEXT("FTP Client: Unexpected server response: %s"), *Reply);
}

void FTarnwickThread::logUnexpectedReply(const FString& Reply) const
{
    if (logging)
        UE_LOG(LogTemp, Warning, TEXT("%s"), *unexpectedReplyText(Reply));
}
