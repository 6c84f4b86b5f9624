/*
 * Implements the asynchronous FTP nodes. A static factory builds a job, and makeNode stores it in
 * a new node together with a pointer back to that node. activateJob queues the job on the client
 * and keeps the node in the root set until releaseAfterJob has counted its last job down. Results
 * come in through deliverResult, which picks a pin and posts its broadcast to the game thread.
 */
#include "TarnwickAsyncNodes.h"

#include "Async/TaskGraph.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickJobs.h"

namespace
{
// Jobs queued by each node that the worker has not finished with yet. Game thread only.
TMap<UObject*, int32>& pendingJobsByNode()
{
    // Holds bare pointers that do not keep a node from garbage collection; the root set does that.
    // An entry exists only while its node has jobs outstanding.
    static TMap<UObject*, int32> Pending;
    return Pending;
}

// A new node of NodeClass in the transient package holding Job, which points back at it through BackPointer.
template <typename NodeClass>
NodeClass* makeNode(FFTPJobDataStruct Job, NodeClass* FFTPJobDataStruct::*BackPointer)
{
    // The transient package is never saved, so a node leaves nothing in an asset. The node is not
    // rooted yet; that waits for activateJob.
    NodeClass* Node = NewObject<NodeClass>(GetTransientPackage());
    Node->jobData = std::move(Job);
    // Must follow the move above, which would otherwise overwrite the pointer. BackPointer selects
    // the field of the job record that belongs to this node class.
    Node->jobData.*BackPointer = Node;
    return Node;
}

// Posts the broadcast of one pin. The node pointer is read from the node's own job record.
template <typename NodeClass, typename Pin, typename... Values>
void postPin(NodeClass* Node, Pin NodeClass::*PinField, Values... Copies)
{
    // The values are captured by copy because the lambda can run after the caller has returned.
    // Node is captured as a bare pointer, so the node has to stay rooted until its posted
    // broadcasts have run. A null Node broadcasts nothing.
    runOnGameThread(ENamedThreads::GameThread, [Node, PinField, Copies...] {
        if (Node)
            (Node->*PinField).Broadcast(Copies...);
    });
}

// The pin of a node whose pins are a success and a failure.
template <typename NodeClass, typename... Values>
void postSuccessOrFail(NodeClass* Node, bool success, Values... Copies)
{
    // Both pins must have the same delegate type, or the conditional would not compile.
    postPin(Node, success ? &NodeClass::OnSuccess : &NodeClass::OnFail, std::move(Copies)...);
}

// The pin of a file transfer node by its EFileTransferStatus.
template <typename NodeClass>
void postTransferStatus(NodeClass* Node, FString text, int32 status, float megabyteLeft, float megabyteSent,
                        int32 percent, float speedInMegabit)
{
    // Indexed by status: 0 is OnFail, 1 is OnProgress and 2 is OnSuccess. The assertion below
    // stops the build if the constants are renumbered without this array.
    decltype(&NodeClass::OnFail) Pins[] = {&NodeClass::OnFail, &NodeClass::OnProgress, &NodeClass::OnSuccess};
    static_assert(EFileTransferStatus::Failed == 0 && EFileTransferStatus::Progress == 1 &&
                  EFileTransferStatus::Succeeded == 2);
    // A status outside 0 to 2 is dropped without a broadcast, which also keeps the index inside
    // Pins.
    if (status >= EFileTransferStatus::Failed && status <= EFileTransferStatus::Succeeded)
        postPin(Node, Pins[status], std::move(text), megabyteLeft, megabyteSent, percent, speedInMegabit);
}
} // namespace

void FTarnwickNodeJobs::activateJob(UObject* Node, const FFTPJobDataStruct& Job)
{
    // Without a client or its worker the job is not queued and no pin fires. Returning before the
    // count matters: no job would ever finish to release the node from the root set.
    UTarnwickBPLibrary* Target = UTarnwickBPLibrary::clientTarget;
    if (!Target || !Target->ftpThread)
        return;
    int32& Pending = pendingJobsByNode()[Node];
    // Only the first outstanding job roots the node. Two activations count 0, 1, 2 and root it
    // once; two releases count 2, 1, 0 and unroot it at the last.
    if (Pending++ == 0)
        Node->AddToRoot();
    // Comes last, so the node is already counted and rooted when the worker can first see the job.
    Target->enqueueJob(Job);
}

void FTarnwickNodeJobs::releaseAfterJob(UObject* Node)
{
    // A node without an entry was never counted, or has been released in full, and is left alone.
    int32* Pending = pendingJobsByNode().Find(Node);
    if (!Pending)
        return;
    if (--*Pending == 0)
    {
        // Removing the entry makes Pending dangle, so it must not be read after this line.
        pendingJobsByNode().Remove(Node);
        Node->RemoveFromRoot();
    }
}

UFTP_ConnectAsyncNode* UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(FString domainOrIP, int32 port,
                                                                           FString user, FString password,
                                                                           bool writeLogs, bool tellServerToUseUTF8)
{
    return makeNode(TarnwickJobs::connect(std::move(domainOrIP), port, std::move(user), std::move(password), writeLogs,
                                          tellServerToUseUTF8),
                    &FFTPJobDataStruct::connectNode);
}

void UFTP_ConnectAsyncNode::deliverResult(FString text, bool success)
{
    // The pointer read here is the one makeNode stored, so the broadcast goes to the node that
    // made the job.
    postSuccessOrFail(jobData.connectNode, success, std::move(text));
}

UFTP_DisconnectAsyncNode* UFTP_DisconnectAsyncNode::disconnectFTP_ServerAsncNode()
{
    return makeNode(TarnwickJobs::disconnect(), &FFTPJobDataStruct::disconnectNode);
}

void UFTP_DisconnectAsyncNode::deliverResult(FString text)
{
    postPin(jobData.disconnectNode, &UFTP_DisconnectAsyncNode::OnFinish, std::move(text));
}

UFTP_ListDirAsyncNode* UFTP_ListDirAsyncNode::listAsyncNode(FString optionalDirectoryOrFile)
{
    return makeNode(TarnwickJobs::list(std::move(optionalDirectoryOrFile)), &FFTPJobDataStruct::listDirNode);
}

void UFTP_ListDirAsyncNode::deliverResult(FString text, bool success, const TArray<FString>& lines)
{
    // The pins take the lines before the text, the reverse of this method's parameters. lines is
    // copied on the way, so the caller's array need not outlive the call.
    postSuccessOrFail(jobData.listDirNode, success, lines, std::move(text));
}

UFTP_ChangeDirAsyncNode* UFTP_ChangeDirAsyncNode::changeWorkingDirectoryAsyncNode(FString directory)
{
    return makeNode(TarnwickJobs::changeDirectory(std::move(directory)), &FFTPJobDataStruct::changeDirNode);
}

void UFTP_ChangeDirAsyncNode::deliverResult(FString text, bool success)
{
    postSuccessOrFail(jobData.changeDirNode, success, std::move(text));
}

UFTP_RenameAsyncNode* UFTP_RenameAsyncNode::renameFileAsyncNode(FString oldFileName, FString newFileName)
{
    return makeNode(TarnwickJobs::rename(std::move(oldFileName), std::move(newFileName)),
                    &FFTPJobDataStruct::renameNode);
}

void UFTP_RenameAsyncNode::deliverResult(FString text, bool success)
{
    postSuccessOrFail(jobData.renameNode, success, std::move(text));
}

UFTP_DeleteAsyncNode* UFTP_DeleteAsyncNode::deleteFileAsyncNode(FString fileName)
{
    return makeNode(TarnwickJobs::deleteFile(std::move(fileName)), &FFTPJobDataStruct::deleteNode);
}

void UFTP_DeleteAsyncNode::deliverResult(FString text, bool success)
{
    postSuccessOrFail(jobData.deleteNode, success, std::move(text));
}

UFTP_CommandAsyncNode* UFTP_CommandAsyncNode::sendFTP_CommandAsyncNode(FString command, FString optionalParamter)
{
    return makeNode(TarnwickJobs::command(std::move(command), std::move(optionalParamter)),
                    &FFTPJobDataStruct::commandNode);
}

void UFTP_CommandAsyncNode::deliverResult(FString text)
{
    // One pin serves all outcomes; a listener has to read success or failure out of the text.
    postPin(jobData.commandNode, &UFTP_CommandAsyncNode::OnFinish, std::move(text));
}

UFTP_DownloadFileAsyncNode* UFTP_DownloadFileAsyncNode::downloadFileAsyncNode(bool resume,
                                                                              FString filePathWithFileOnServer,
                                                                              FString downloadDir,
                                                                              EFTP_ClientDirectoryType directoryType)
{
    return makeNode(
        TarnwickJobs::downloadFile(resume, std::move(filePathWithFileOnServer), std::move(downloadDir), directoryType),
        &FFTPJobDataStruct::downloadFileNode);
}

void UFTP_DownloadFileAsyncNode::deliverResult(FString text, int32 status, float megabyteLeft, float megabyteSent,
                                               int32 percent, float speedInMegabit)
{
    postTransferStatus(jobData.downloadFileNode, std::move(text), status, megabyteLeft, megabyteSent, percent,
                       speedInMegabit);
}

UFTP_DownloadDirAsyncNode* UFTP_DownloadDirAsyncNode::downloadDirectoryAsyncNode(
    FString optionalFilePathOnServer, FString localDownloadDir, EFTP_ClientDirectoryType directoryType,
    bool includingSubdirectories)
{
    return makeNode(TarnwickJobs::downloadDirectory(std::move(optionalFilePathOnServer), std::move(localDownloadDir),
                                                    directoryType, includingSubdirectories),
                    &FFTPJobDataStruct::downloadDirNode);
}

void UFTP_DownloadDirAsyncNode::deliverResult(FString text, int32 status, int32 filesToDownload,
                                              int32 filesDownloaded, int32 percent, int32 filePercent, FString file,
                                              float speedInMegabit)
{
    // Remembered for deliverDirectoryProgress, which receives only a percentage and a speed.
    // lastFile is copied here because file is moved away further down.
    lastFilesToDownload = filesToDownload;
    lastFilesDownloaded = filesDownloaded;
    lastPercent = percent;
    lastFile = file;
    using Pin = FFTPDownloadDirDelegate UFTP_DownloadDirAsyncNode::*;
    // Slot 0 is a filler, since these statuses start at 1; the range test below keeps it from
    // being posted. Status 2 picks OnFinish and 3 picks OnFileProgress.
    const Pin Pins[] = {nullptr, &UFTP_DownloadDirAsyncNode::OnDetermineData, &UFTP_DownloadDirAsyncNode::OnFinish,
                        &UFTP_DownloadDirAsyncNode::OnFileProgress};
    static_assert(EDirectoryDownloadStatus::DataDetermined == 1 && EDirectoryDownloadStatus::Finished == 2 &&
                  EDirectoryDownloadStatus::FileProgress == 3);
    if (status >= EDirectoryDownloadStatus::DataDetermined && status <= EDirectoryDownloadStatus::FileProgress)
        postPin(jobData.downloadDirNode, Pins[status], std::move(text), filesToDownload, filesDownloaded, percent,
                filePercent, std::move(file), speedInMegabit);
}

// Repeats the last totals with a new file percentage and speed. After a result with 10 files, 4
// done and 40 percent, a call with 75 and 8.0 broadcasts 10, 4, 40, 75 and 8.0 on OnFileProgress
// with an empty text. deliverResult stores the same totals again, so they stay as they were.
void UFTP_DownloadDirAsyncNode::deliverDirectoryProgress(int32 filePercent, float speedInMegabit)
{
    deliverResult(FString(), EDirectoryDownloadStatus::FileProgress, lastFilesToDownload, lastFilesDownloaded,
                  lastPercent, filePercent, lastFile, speedInMegabit);
}

// The local path and its directory type come before the server path, the reverse of
// downloadFileAsyncNode.
UFTP_UploadFileAsyncNode* UFTP_UploadFileAsyncNode::uploadFileAsyncNode(bool resume, FString filePathWithFile,
                                                                        EFTP_ClientDirectoryType directoryType,
                                                                        FString filePathOnServer)
{
    return makeNode(
        TarnwickJobs::uploadFile(resume, std::move(filePathWithFile), directoryType, std::move(filePathOnServer)),
        &FFTPJobDataStruct::uploadFileNode);
}

void UFTP_UploadFileAsyncNode::deliverResult(FString text, int32 status, float megabyteLeft, float megabyteSent,
                                             int32 percent, float speedInMegabit)
{
    // Uses the same status mapping as a download, so both kinds of transfer report failure,
    // progress and success alike.
    postTransferStatus(jobData.uploadFileNode, std::move(text), status, megabyteLeft, megabyteSent, percent,
                       speedInMegabit);
}
