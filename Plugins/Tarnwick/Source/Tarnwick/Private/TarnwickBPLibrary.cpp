/*
 * Turns FTP calls from scripts into jobs for a single worker thread. The functions that ask the
 * server for something build their job with TarnwickJobs and pass it through enqueueOnTarget to
 * the worker of clientTarget, then return without waiting for the outcome. Results come back later
 * through the events of that same object. Cancelling a transfer and choosing the socket platform
 * skip the queue and act on the target directly.
 */
#include "TarnwickBPLibrary.h"

#include "DNSClientFTP.h"
#include "TarnwickJobs.h"
#include "TarnwickThread.h"

// Null until the first object is constructed, hence the checks before it is dereferenced.
UTarnwickBPLibrary* UTarnwickBPLibrary::clientTarget = nullptr;

UTarnwickBPLibrary::UTarnwickBPLibrary(const FObjectInitializer& Initializer) : UBlueprintFunctionLibrary(Initializer)
{
    // Only the first object of the class, its default object, serves the process.
    if (!clientTarget)
    {
        // Set before the worker is created, so whatever the worker's constructor starts already
        // finds the target.
        clientTarget = this;
        ftpThread = new FTarnwickThread(this);
    }
}

// The engine uses this constructor only to obtain the class's vtable, so it must neither claim
// clientTarget nor start a worker.
UTarnwickBPLibrary::UTarnwickBPLibrary(FVTableHelper& Helper) : UBlueprintFunctionLibrary(Helper) {}

// The worker lives until the process ends; the client never stops it.
UTarnwickBPLibrary::~UTarnwickBPLibrary() = default;

void UTarnwickBPLibrary::AddReferencedObjects(UObject* This, FReferenceCollector& Collector)
{
    // Reported to the garbage collector so that the DNS client is not collected while this object
    // still uses it.
    Collector.AddReferencedObject(static_cast<UTarnwickBPLibrary*>(This)->dnsClient);
}

void UTarnwickBPLibrary::enqueueJob(const FFTPJobDataStruct& Job)
{
    // Without a worker the job is dropped, and no event tells the caller.
    if (ftpThread)
        ftpThread->addJob(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::enqueueOnTarget(const FFTPJobDataStruct& Job)
{
    if (clientTarget)
        clientTarget->enqueueJob(Job);
    // The pointer says nothing about whether the job was taken or will succeed. It is null if no
    // object exists yet, and the job is then discarded.
    return clientTarget;
}

UTarnwickBPLibrary* UTarnwickBPLibrary::connectToFTP_Server(FString domainOrIP, int32 port, FString user,
                                                            FString password, bool writeLogs, bool tellServerToUseUTF8)
{
    return enqueueOnTarget(TarnwickJobs::connect(std::move(domainOrIP), port, std::move(user), std::move(password),
                                                 writeLogs, tellServerToUseUTF8));
}

UTarnwickBPLibrary* UTarnwickBPLibrary::disconnectFTP_Server()
{
    // A running transfer stops at its next block, so the disconnect follows it at once.
    if (clientTarget && clientTarget->ftpThread)
        clientTarget->ftpThread->cancelTransfer();
    // Unlike the cancel above, the disconnect is a job and goes through addJob.
    return enqueueOnTarget(TarnwickJobs::disconnect());
}

UTarnwickBPLibrary* UTarnwickBPLibrary::list(FString optionalDirectoryOrFile)
{
    return enqueueOnTarget(TarnwickJobs::list(std::move(optionalDirectoryOrFile)));
}

UTarnwickBPLibrary* UTarnwickBPLibrary::changeWorkingDirectory(FString directory)
{
    return enqueueOnTarget(TarnwickJobs::changeDirectory(std::move(directory)));
}

// The parent is asked for as a relative path, so it takes the same job as any other directory
// change.
UTarnwickBPLibrary* UTarnwickBPLibrary::goToParentWorkingDirectory() { return changeWorkingDirectory(TEXT("../")); }

UTarnwickBPLibrary* UTarnwickBPLibrary::downloadFile(bool resume, FString filePathWithFileOnServer, FString downloadDir,
                                                     EFTP_ClientDirectoryType directoryType)
{
    return enqueueOnTarget(
        TarnwickJobs::downloadFile(resume, std::move(filePathWithFileOnServer), std::move(downloadDir), directoryType));
}

UTarnwickBPLibrary* UTarnwickBPLibrary::uploadFile(bool resume, FString localFilePathWithFile,
                                                   EFTP_ClientDirectoryType directoryType, FString filePathOnServer)
{
    return enqueueOnTarget(
        TarnwickJobs::uploadFile(resume, std::move(localFilePathWithFile), directoryType, std::move(filePathOnServer)));
}

UTarnwickBPLibrary* UTarnwickBPLibrary::renameFile(FString oldFileName, FString newFileName)
{
    return enqueueOnTarget(TarnwickJobs::rename(std::move(oldFileName), std::move(newFileName)));
}

UTarnwickBPLibrary* UTarnwickBPLibrary::deleteFile(FString fileName)
{
    return enqueueOnTarget(TarnwickJobs::deleteFile(std::move(fileName)));
}

UTarnwickBPLibrary* UTarnwickBPLibrary::sendFTP_Command(FString command, FString optionalParamter)
{
    return enqueueOnTarget(TarnwickJobs::command(std::move(command), std::move(optionalParamter)));
}

void UTarnwickBPLibrary::cancelFileTransfer()
{
    // Called on the worker directly: as a queued job, the cancel would get its turn only after the
    // transfer it is meant to stop.
    if (clientTarget && clientTarget->ftpThread)
        clientTarget->ftpThread->cancelTransfer();
}

// Other values leave the choice as it is. A call made before the target exists is lost, not
// remembered for later.
void UTarnwickBPLibrary::changeSocketPlatform(ESocketPlatformFTP platform)
{
    // There is no way back to the default subsystem once the system one is chosen.
    if (platform == ESocketPlatformFTP::SYSTEM && clientTarget)
        clientTarget->socketPlatform = static_cast<uint8>(ESocketPlatformFTP::SYSTEM);
}

// Callers must check for null, which they get until the first object has been constructed.
UTarnwickBPLibrary* UTarnwickBPLibrary::getFTP_ClientTarget() { return clientTarget; }

// These bodies do nothing. The worker's results go out through event members such as
// onCorvaneConnectionEventDelegate.
void UTarnwickBPLibrary::CorvaneConnectionEventDelegate(const bool, const int32, const FString) {}
void UTarnwickBPLibrary::CorvaneStatusEventDelegate(const bool, const int32, const FString) {}
void UTarnwickBPLibrary::CorvaneGoToDirectoryEventDelegate(const bool, const int32, const FString, const FString) {}
void UTarnwickBPLibrary::Corvane_ListCurrentDirectoryDelegate(const TArray<FString>&) {}
void UTarnwickBPLibrary::Corvane_DownloadDelegate(const bool, const float, const float, const int32, const float) {}
void UTarnwickBPLibrary::Corvane_UploadDelegate(const bool, const float, const float, const int32, const float) {}
void UTarnwickBPLibrary::CorvaneDeleteEventDelegate(const bool, const int32, const FString) {}
void UTarnwickBPLibrary::CorvaneRenameEventDelegate(const bool, const int32, const FString) {}
