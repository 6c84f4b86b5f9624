/*
 * Gives scripts static functions that hand FTP operations as jobs to one background worker, and
 * the events through which the results come back. A call such as uploadFile goes to the client
 * target; the worker talks to the server and reports through the target's delegates. The returned
 * object is therefore something to bind events on, not the outcome of the operation. The async
 * nodes queue on the same target, so their jobs share this worker.
 */
#pragma once

#include "Kismet/BlueprintFunctionLibrary.h"
#include "TarnwickTypes.h"
#include "UObject/ScriptDelegates.h"

#include <atomic>

class FTarnwickThread;
class UDNSClientFTP;

// The semicolon lists declare the fields of an event; the handler signatures in the class repeat
// them in the same order, names and types.
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvaneConnectionEventDelegate, bool success; int32 code; FString serverMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvaneStatusEventDelegate, bool success; int32 code; FString serverMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvaneGoToDirectoryEventDelegate, bool success; int32 code; FString serverMessage;
                                FString currentDir;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvane_ListCurrentDirectoryDelegate, TArray<FString> fileList;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvane_DownloadDelegate, bool end; float megabyteLeft; float megabyteSent;
                                int32 percent; float speedInMegabit;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvane_UploadDelegate, bool end; float megabyteLeft; float megabyteSent;
                                int32 percent; float speedInMegabit;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvaneDeleteEventDelegate, bool success; int32 code; FString serverMessage;)
DECLARE_DYNAMIC_MULTICAST_EVENT(FCorvaneRenameEventDelegate, bool success; int32 code; FString serverMessage;)

// The FTP client that scripts talk to. The first object of the class (its class default object, built while
// the engine starts) is the process-wide client target and owns the one worker.
class UTarnwickBPLibrary : public UBlueprintFunctionLibrary
{
    DECLARE_ENGINE_CLASS(UTarnwickBPLibrary, UBlueprintFunctionLibrary)
public:
    explicit UTarnwickBPLibrary(const FObjectInitializer& Initializer);
    explicit UTarnwickBPLibrary(FVTableHelper& Helper);
    ~UTarnwickBPLibrary() override;
    // Static, so the object arrives as This; the garbage collector learns here of object pointers
    // that reflection data does not show it.
    static void AddReferencedObjects(UObject* This, FReferenceCollector& Collector);

    FCorvaneConnectionEventDelegate onCorvaneConnectionEventDelegate;
    // A transfer that ends without its data gives its reason here, because the transfer events
    // have no text field.
    FCorvaneStatusEventDelegate onCorvaneStatusEventDelegate;
    FCorvaneGoToDirectoryEventDelegate onCorvaneGoToDirectoryEventDelegate;
    FCorvane_ListCurrentDirectoryDelegate onCorvane_ListCurrentDirectoryDelegate;
    FCorvane_DownloadDelegate onCorvane_DownloadDelegate;
    // end says that sending has stopped, not that it worked: a cancelled or broken upload also
    // sends a last report with end set. 1048576 bytes since the previous report give a
    // speedInMegabit of about 8.39.
    FCorvane_UploadDelegate onCorvane_UploadDelegate;
    FCorvaneDeleteEventDelegate onCorvaneDeleteEventDelegate;
    FCorvaneRenameEventDelegate onCorvaneRenameEventDelegate;

    UDNSClientFTP* dnsClient = nullptr;
    FTarnwickThread* ftpThread = nullptr;
    // An ESocketPlatformFTP value; written by the game thread, read by the worker.
    std::atomic<uint8> socketPlatform{static_cast<uint8>(ESocketPlatformFTP::DEFAULT)};

    static UTarnwickBPLibrary* clientTarget;

    void enqueueJob(const FFTPJobDataStruct& Job);

    // Host text to address text: literals as they are, names through the platform and then the UDP resolver.
    FString resolveHost(FString Host);

    static UTarnwickBPLibrary* connectToFTP_Server(FString domainOrIP, int32 port, FString user, FString password,
                                                   bool writeLogs, bool tellServerToUseUTF8);
    static UTarnwickBPLibrary* disconnectFTP_Server();
    static UTarnwickBPLibrary* list(FString optionalDirectoryOrFile);
    static UTarnwickBPLibrary* changeWorkingDirectory(FString directory);
    static UTarnwickBPLibrary* goToParentWorkingDirectory();
    // With resume, a local copy as long as the server's file leaves nothing to fetch, and a longer
    // one fails as no copy of it.
    static UTarnwickBPLibrary* downloadFile(bool resume, FString filePathWithFileOnServer, FString downloadDir,
                                            EFTP_ClientDirectoryType directoryType);
    // filePathOnServer must end without a file name; fewer than two characters mean the server's
    // current directory. A server copy at least as large as the local file stops the upload, even
    // without resume. With 400 of 1000 bytes on the server, resume appends from byte 400, while a
    // plain upload stores all 1000 again.
    static UTarnwickBPLibrary* uploadFile(bool resume, FString localFilePathWithFile,
                                          EFTP_ClientDirectoryType directoryType, FString filePathOnServer);
    static UTarnwickBPLibrary* renameFile(FString oldFileName, FString newFileName);
    static UTarnwickBPLibrary* deleteFile(FString fileName);
    static UTarnwickBPLibrary* sendFTP_Command(FString command, FString optionalParamter);
    // An upload notices a cancel between blocks of at most 65536 bytes, or when a send's
    // one-second wait for room runs out.
    static void cancelFileTransfer();
    static void changeSocketPlatform(ESocketPlatformFTP platform);
    static UTarnwickBPLibrary* getFTP_ClientTarget();
    // size has 64 bits, so a file beyond 2147483647 bytes still fits.
    static void breakDirectoryList(const EFTP_ClientParseDirectoryType type, const FString directoryLine,
                                   bool& isDirectory, FString& permissions, FString& hardlinks, FString& owner,
                                   FString& group, int64& size, FString& date1, FString& date2, FString& date3,
                                   FString& name);

    // Named like the event types; reflected, never called.
    void CorvaneConnectionEventDelegate(const bool success, const int32 code, const FString serverMessage);
    void CorvaneStatusEventDelegate(const bool success, const int32 code, const FString serverMessage);
    void CorvaneGoToDirectoryEventDelegate(const bool success, const int32 code, const FString serverMessage,
                                           const FString currentDir);
    void Corvane_ListCurrentDirectoryDelegate(const TArray<FString>& fileList);
    void Corvane_DownloadDelegate(const bool end, const float megabyteLeft, const float megabyteSent,
                                  const int32 percent, const float speedInMegabit);
    void Corvane_UploadDelegate(const bool end, const float megabyteLeft, const float megabyteSent,
                                const int32 percent, const float speedInMegabit);
    void CorvaneDeleteEventDelegate(const bool success, const int32 code, const FString serverMessage);
    void CorvaneRenameEventDelegate(const bool success, const int32 code, const FString serverMessage);

private:
    static UTarnwickBPLibrary* enqueueOnTarget(const FFTPJobDataStruct& Job);
};
