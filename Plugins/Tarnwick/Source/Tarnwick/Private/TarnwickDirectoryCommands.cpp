/*
 * Carries out the change-directory, delete and rename jobs, which are settled on the control
 * connection without a data connection. A command is sent, its reply read, and the reply's leading
 * code compared with the one that means success. The outcome then goes through one shared helper
 * to the client's event and, when the job came from one, its async node. A reply must be read
 * before the next command is sent, or later replies would be matched to the wrong commands.
 */
#include "FTPReplyParsing.h"
#include "Logging/LogMacros.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickThread.h"

namespace
{
using FReplyEvent = void (FTarnwickThread::*)(bool, int32, FString);

// The outcome of a command answered on the control connection alone. On success the client's event comes
// before the node's pin, on failure after it.
template <typename TNode>
void reportCommandOutcome(FTarnwickThread& Worker, FReplyEvent Event, TNode* Node, bool Success, const FString& Reply)
{
    const int32 Code = replyCode(Reply);
    if (Success)
    {
        (Worker.*Event)(true, Code, Reply);
        if (Node)
            Node->deliverResult(Reply, true);
        return;
    }
    if (Node)
        Node->deliverResult(Reply, false);
    Worker.logUnexpectedReply(Reply);
    (Worker.*Event)(false, Code, Reply);
}
} // namespace

void FTarnwickThread::ftpChangeDirectory(FFTPJobDataStruct& job)
{
    sendCommand(TEXT("CWD ") + job.targetPath);
    const FString Reply = readResponse();
    reportCommandOutcome(*this, &FTarnwickThread::fireGoToDirectoryEvent, job.changeDirNode,
                         stringStartsWith(Reply, TEXT("250")), Reply);
}

void FTarnwickThread::ftpDelete(FFTPJobDataStruct& job)
{
    sendCommand(TEXT("DELE ") + job.sourcePath);
    const FString Reply = readResponse();
    reportCommandOutcome(*this, &FTarnwickThread::fireDeleteEvent, job.deleteNode,
                         stringStartsWith(Reply, TEXT("250")), Reply);
}

void FTarnwickThread::ftpRename(FFTPJobDataStruct& job)
{
    // RNFR only names the file; 350 means the server now waits for RNTO. On another reply the job
    // ends here, so the rename is reported once, with the reply that decided it.
    sendCommand(TEXT("RNFR ") + job.user);
    const FString FromReply = readResponse();
    if (!stringStartsWith(FromReply, TEXT("350")))
    {
        reportCommandOutcome(*this, &FTarnwickThread::fireRenameEvent, job.renameNode, false, FromReply);
        return;
    }
    sendCommand(TEXT("RNTO ") + job.newFileName);
    const FString ToReply = readResponse();
    reportCommandOutcome(*this, &FTarnwickThread::fireRenameEvent, job.renameNode,
                         stringStartsWith(ToReply, TEXT("250")), ToReply);
}
