#include "TarnwickBPLibrary.h"

#include "DNSClientFTP.h"
#include "TarnwickThread.h"

UTarnwickBPLibrary* UTarnwickBPLibrary::clientTarget = nullptr;

UTarnwickBPLibrary::UTarnwickBPLibrary(const FObjectInitializer& Initializer) : UBlueprintFunctionLibrary(Initializer)
{
    // Only the first object of the class, its default object, serves the process.
    if (!clientTarget)
    {
        clientTarget = this;
        ftpThread = new FTarnwickThread(this);
    }
}

UTarnwickBPLibrary::UTarnwickBPLibrary(FVTableHelper& Helper) : UBlueprintFunctionLibrary(Helper) {}

// The worker lives until the process ends; the client never stops it.
UTarnwickBPLibrary::~UTarnwickBPLibrary() = default;

void UTarnwickBPLibrary::AddReferencedObjects(UObject* This, FReferenceCollector& Collector)
{
    Collector.AddReferencedObject(static_cast<UTarnwickBPLibrary*>(This)->dnsClient);
}

void UTarnwickBPLibrary::enqueueJob(const FFTPJobDataStruct& Job)
{
    if (ftpThread)
        ftpThread->addJob(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::enqueueOnTarget(const FFTPJobDataStruct& Job)
{
    if (clientTarget)
        clientTarget->enqueueJob(Job);
    return clientTarget;
}

UTarnwickBPLibrary* UTarnwickBPLibrary::connectToFTP_Server(FString domainOrIP, int32 port, FString user,
                                                            FString password, bool writeLogs, bool tellServerToUseUTF8)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_CONNECT;
    Job.domainOrIP = std::move(domainOrIP);
    Job.port = port;
    Job.user = std::move(user);
    Job.password = std::move(password);
    Job.writeLogs = writeLogs;
    Job.tellServerToUseUTF8 = tellServerToUseUTF8;
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::disconnectFTP_Server()
{
    // A running transfer stops at its next block, so the disconnect follows it at once.
    if (clientTarget && clientTarget->ftpThread)
        clientTarget->ftpThread->cancelTransfer();
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_DISCONNECT;
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::list(FString optionalDirectoryOrFile)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_LIST;
    Job.sourcePath = std::move(optionalDirectoryOrFile);
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::changeWorkingDirectory(FString directory)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_CHANGE_WORKING_DIR;
    Job.targetPath = std::move(directory);
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::goToParentWorkingDirectory() { return changeWorkingDirectory(TEXT("../")); }

UTarnwickBPLibrary* UTarnwickBPLibrary::downloadFile(bool resume, FString filePathWithFileOnServer, FString downloadDir,
                                                     EFTP_ClientDirectoryType directoryType)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_DOWNLOAD;
    Job.resume = resume;
    Job.sourcePath = std::move(filePathWithFileOnServer);
    Job.targetPath = std::move(downloadDir);
    Job.directoryType = directoryType;
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::uploadFile(bool resume, FString localFilePathWithFile,
                                                   EFTP_ClientDirectoryType directoryType, FString filePathOnServer)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_UPLOAD;
    Job.resume = resume;
    Job.sourcePath = std::move(localFilePathWithFile);
    Job.directoryType = directoryType;
    Job.targetPath = std::move(filePathOnServer);
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::renameFile(FString oldFileName, FString newFileName)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_RENAME;
    Job.user = std::move(oldFileName);
    Job.newFileName = std::move(newFileName);
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::deleteFile(FString fileName)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_DELETE;
    Job.sourcePath = std::move(fileName);
    return enqueueOnTarget(Job);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::sendFTP_Command(FString command, FString optionalParamter)
{
    FFTPJobDataStruct Job;
    Job.commandType = EFTP_CommandType::E_COMMAND;
    Job.command = std::move(command);
    Job.commandParameter = std::move(optionalParamter);
    return enqueueOnTarget(Job);
}

void UTarnwickBPLibrary::cancelFileTransfer()
{
    if (clientTarget && clientTarget->ftpThread)
        clientTarget->ftpThread->cancelTransfer();
}

void UTarnwickBPLibrary::changeSocketPlatform(ESocketPlatformFTP platform)
{
    // There is no way back to the default subsystem once the system one is chosen.
    if (platform == ESocketPlatformFTP::SYSTEM && clientTarget)
        clientTarget->socketPlatform = static_cast<uint8>(ESocketPlatformFTP::SYSTEM);
}

UTarnwickBPLibrary* UTarnwickBPLibrary::getFTP_ClientTarget() { return clientTarget; }

void UTarnwickBPLibrary::CorvaneConnectionEventDelegate(const bool, const int32, const FString) {}
void UTarnwickBPLibrary::CorvaneStatusEventDelegate(const bool, const int32, const FString) {}
void UTarnwickBPLibrary::CorvaneGoToDirectoryEventDelegate(const bool, const int32, const FString, const FString) {}
void UTarnwickBPLibrary::Corvane_ListCurrentDirectoryDelegate(const TArray<FString>&) {}
void UTarnwickBPLibrary::Corvane_DownloadDelegate(const bool, const float, const float, const int32, const float) {}
void UTarnwickBPLibrary::Corvane_UploadDelegate(const bool, const float, const float, const int32, const float) {}
void UTarnwickBPLibrary::CorvaneDeleteEventDelegate(const bool, const int32, const FString) {}
void UTarnwickBPLibrary::CorvaneRenameEventDelegate(const bool, const int32, const FString) {}
