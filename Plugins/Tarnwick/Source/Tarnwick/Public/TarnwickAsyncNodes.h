#pragma once

#include "Kismet/BlueprintAsyncActionBase.h"
#include "TarnwickTypes.h"
#include "UObject/ScriptDelegates.h"

DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPConnectDelegate, FString errorMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPDisconnectDelegate, FString serverMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPListDirDelegate, TArray<FString> result; FString errorMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPChangeDirDelegate, FString errorMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPRenameDelegate, FString errorMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPDeleteDelegate, FString errorMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPCommandDelegate, FString serverMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPDownloadFileDelegate, FString errorMessage; float megabyteLeft;
                                float megabyteSent; int32 percent; float speedInMegabit;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPDownloadDirDelegate, FString errorMessage; int32 filesToDownload;
                                int32 filesDownloaded; int32 percent; int32 filePercent; FString file;
                                float speedInMegabit;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FFTPUploadFileDelegate, FString errorMessage; float megabyteLeft;
                                float megabyteSent; int32 percent; float speedInMegabit;)

// Common to the nodes: activation hands a copy of the job to the client target's worker, and the node stays
// alive from then on until the worker is through with every job it queued and their deliveries have run.
struct FTarnwickNodeJobs
{
    // Game thread: queues Job on the client target's worker and keeps Node referenced for it.
    static void activateJob(UObject* Node, const FFTPJobDataStruct& Job);
    // Game thread: the worker has finished one job of Node and every delivery posted for it has run.
    static void releaseAfterJob(UObject* Node);
};

#define TARNWICK_NODE_BODY(TClass)                                                                                 \
    DECLARE_ENGINE_CLASS(TClass, UBlueprintAsyncActionBase)                                                        \
public:                                                                                                            \
    explicit TClass(const FObjectInitializer& Initializer) : UBlueprintAsyncActionBase(Initializer) {}             \
    explicit TClass(FVTableHelper& Helper) : UBlueprintAsyncActionBase(Helper) {}                                  \
    void Activate() override { FTarnwickNodeJobs::activateJob(this, jobData); }

class UFTP_ConnectAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_ConnectAsyncNode)

    FFTPConnectDelegate OnSuccess;
    FFTPConnectDelegate OnFail;
    FFTPJobDataStruct jobData;

    static UFTP_ConnectAsyncNode* connectToFTP_ServerAsyncNode(FString domainOrIP, int32 port, FString user,
                                                               FString password, bool writeLogs,
                                                               bool tellServerToUseUTF8);
    void deliverResult(FString text, bool success);
};

class UFTP_DisconnectAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_DisconnectAsyncNode)

    FFTPDisconnectDelegate OnFinish;
    FFTPJobDataStruct jobData;

    static UFTP_DisconnectAsyncNode* disconnectFTP_ServerAsncNode();
    void deliverResult(FString text);
};

class UFTP_ListDirAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_ListDirAsyncNode)

    FFTPListDirDelegate OnSuccess;
    FFTPListDirDelegate OnFail;
    FFTPJobDataStruct jobData;

    static UFTP_ListDirAsyncNode* listAsyncNode(FString optionalDirectoryOrFile);
    void deliverResult(FString text, bool success, const TArray<FString>& lines);
};

class UFTP_ChangeDirAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_ChangeDirAsyncNode)

    FFTPChangeDirDelegate OnSuccess;
    FFTPChangeDirDelegate OnFail;
    FFTPJobDataStruct jobData;

    static UFTP_ChangeDirAsyncNode* changeWorkingDirectoryAsyncNode(FString directory);
    void deliverResult(FString text, bool success);
};

class UFTP_RenameAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_RenameAsyncNode)

    FFTPRenameDelegate OnSuccess;
    FFTPRenameDelegate OnFail;
    FFTPJobDataStruct jobData;

    static UFTP_RenameAsyncNode* renameFileAsyncNode(FString oldFileName, FString newFileName);
    void deliverResult(FString text, bool success);
};

class UFTP_DeleteAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_DeleteAsyncNode)

    FFTPDeleteDelegate OnSuccess;
    FFTPDeleteDelegate OnFail;
    FFTPJobDataStruct jobData;

    static UFTP_DeleteAsyncNode* deleteFileAsyncNode(FString fileName);
    void deliverResult(FString text, bool success);
};

class UFTP_CommandAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_CommandAsyncNode)

    FFTPCommandDelegate OnFinish;
    FFTPJobDataStruct jobData;

    static UFTP_CommandAsyncNode* sendFTP_CommandAsyncNode(FString command, FString optionalParamter);
    void deliverResult(FString text);
};

// The status that picks the pin of a file download or upload node (the int32 of its deliverResult).
namespace EFileTransferStatus
{
enum Type : int32
{
    // OnFail
    Failed = 0,
    // OnProgress
    Progress = 1,
    // OnSuccess
    Succeeded = 2,
};
}

// The status that picks the pin of a directory download node (the int32 of its deliverResult); 0 picks none.
namespace EDirectoryDownloadStatus
{
enum Type : int32
{
    // OnDetermineData: one directory level has been collected.
    DataDetermined = 1,
    // OnFinish
    Finished = 2,
    // OnFileProgress
    FileProgress = 3,
};
}

class UFTP_DownloadFileAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_DownloadFileAsyncNode)

    FFTPDownloadFileDelegate OnSuccess;
    FFTPDownloadFileDelegate OnFail;
    FFTPDownloadFileDelegate OnProgress;
    FFTPJobDataStruct jobData;

    static UFTP_DownloadFileAsyncNode* downloadFileAsyncNode(bool resume, FString filePathWithFileOnServer,
                                                             FString downloadDir,
                                                             EFTP_ClientDirectoryType directoryType);
    // status: an EFileTransferStatus; any other value fires nothing.
    void deliverResult(FString text, int32 status, float megabyteLeft, float megabyteSent, int32 percent,
                       float speedInMegabit);
};

class UFTP_DownloadDirAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_DownloadDirAsyncNode)

    FFTPDownloadDirDelegate OnFinish;
    FFTPDownloadDirDelegate OnDetermineData;
    FFTPDownloadDirDelegate OnFileProgress;
    // The latest report delivered to this node; worker thread only.
    int32 lastFilesToDownload = 0;
    int32 lastFilesDownloaded = 0;
    int32 lastPercent = 0;
    FString lastFile;
    FFTPJobDataStruct jobData;

    static UFTP_DownloadDirAsyncNode* downloadDirectoryAsyncNode(FString optionalFilePathOnServer,
                                                                 FString localDownloadDir,
                                                                 EFTP_ClientDirectoryType directoryType,
                                                                 bool includingSubdirectories);
    // status: an EDirectoryDownloadStatus; any other value fires nothing.
    void deliverResult(FString text, int32 status, int32 filesToDownload, int32 filesDownloaded, int32 percent,
                       int32 filePercent, FString file, float speedInMegabit);
    // Repeats the latest report with a new file percent and speed, as FileProgress.
    void deliverDirectoryProgress(int32 filePercent, float speedInMegabit);
};

class UFTP_UploadFileAsyncNode : public UBlueprintAsyncActionBase
{
    TARNWICK_NODE_BODY(UFTP_UploadFileAsyncNode)

    FFTPUploadFileDelegate OnSuccess;
    FFTPUploadFileDelegate OnFail;
    FFTPUploadFileDelegate OnProgress;
    FFTPJobDataStruct jobData;

    static UFTP_UploadFileAsyncNode* uploadFileAsyncNode(bool resume, FString filePathWithFile,
                                                         EFTP_ClientDirectoryType directoryType,
                                                         FString filePathOnServer);
    // status: an EFileTransferStatus; any other value fires nothing.
    void deliverResult(FString text, int32 status, float megabyteLeft, float megabyteSent, int32 percent,
                       float speedInMegabit);
};
