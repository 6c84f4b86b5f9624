#pragma once

#include "FTPReplyParsing.h"
#include "HAL/Runnable.h"
#include "TarnwickJobQueue.h"
#include "TarnwickTypes.h"

#include <atomic>
#include <functional>

#include "Sockets.h"

class FArchive;
class FDataCommandReports;
class FSocket;
class FTransferReports;
class ISocketSubsystem;
class UTarnwickBPLibrary;

// The text of the Warning line for a reply without the expected code.
FString unexpectedReplyText(const FString& Reply);

// The FTP worker: one thread that owns the control connection and carries out the queued jobs one at a time.
class FTarnwickThread : public FRunnable
{
public:
    explicit FTarnwickThread(UTarnwickBPLibrary* InOwner);
    ~FTarnwickThread() override;

    uint32 Run() override;

    // Game thread: queues a copy of Job and wakes the worker.
    void addJob(const FFTPJobDataStruct& Job);
    // Tests: takes each job on the game thread in place of the queue, so that the job is seen and never run.
    static inline std::function<void(const FFTPJobDataStruct&)> jobInterceptorForTests;
    // How long a reply may take from the moment the worker starts reading it; tests lower it.
    static inline std::atomic<int32> replyTimeLimitSeconds{60};
    bool isConnected() const { return controlSocket != nullptr; }
    EFTP_IPType getIPType();
    void cancelTransfer() { transferPermitted = false; }
    void setSuspended(bool Suspended);
    bool isSuspended() const { return suspended; }
    bool isTransferPermitted() const { return transferPermitted; }
    bool isLogging() const { return logging; }
    // The Warning line for a reply without the expected code, while logging is on.
    void logUnexpectedReply(const FString& Reply) const;
    // Socket subsystem for the FTP sockets, by the client's socket-platform choice.
    ISocketSubsystem* getSocketSubsystem();

    // Deliveries to the client's events on the game thread; each copies its arguments and returns at once.
    void fireConnectionEvent(bool success, int32 code, FString text);
    void fireStatusEvent(bool success, int32 code, FString text);
    void fireGoToDirectoryEvent(bool success, int32 code, FString text);
    void fireListEvent(TArray<FString> lines);
    // A listing's lines, handed over once: to the node's OnSuccess when there is a node, then to the client's
    // listing event.
    void fireListSuccess(UFTP_ListDirAsyncNode* node, TArray<FString> lines);
    void fireDownloadProgress(bool end, float megabyteLeft, float megabyteSent, int32 percent, float speedInMegabit);
    void fireUploadProgress(bool end, float megabyteLeft, float megabyteSent, int32 percent, float speedInMegabit);
    void fireDeleteEvent(bool success, int32 code, FString text);
    void fireRenameEvent(bool success, int32 code, FString text);

private:
    void dispatch(FFTPJobDataStruct& Job);

    // Control connection: the only writer and the only reader of the control socket.
    void sendCommand(FString line);
    FString readResponse();
    bool receiveReplyBytes(uint32 Count);
    FString takeReply(int32 Length);
    FString takeUnfinishedReply();
    void echoReply();
    void dropLateReplyEnd();
    void dropUnaskedReplies();
    void logDroppedReply(const FString& Reply) const;
    FString closeAtReplyBound(const FString& Text);
    void reportLostConnection(const FString& Text);
    // Destroys the closed control socket and forgets what the connection had sent.
    void destroyControlSocket();
    void clearReplyBytes();
    // The complete reply that has already come and waits for readResponse, which still gets it; empty when
    // none has come whole.
    FString completeReplyWaiting();

    // Connect, login, disconnect and raw command.
    void ftpConnect(FFTPJobDataStruct& job);
    bool openControlConnection(FFTPJobDataStruct& job, ISocketSubsystem* Subsystem);
    void logIn(FFTPJobDataStruct& job);
    void failLogIn(FFTPJobDataStruct& job, FString reply);
    void reportConnect(FFTPJobDataStruct& job, bool success, int32 code, FString text);
    void ftpDisconnect(FFTPJobDataStruct& job);
    void ftpCommand(FFTPJobDataStruct& job);

    // A new address of that subsystem from an address text and a port; IsValid says whether the text was one.
    FInternetAddrRef createInternetAddress(FString Address, int32 Port, bool& IsValid);
    static FInternetAddrRef createInternetAddress(ISocketSubsystem* Subsystem, FString Address, int32 Port,
                                                  bool& IsValid);

    // Passive data connection and transfer type.
    void setTransferType(EFTP_DataMode mode, FString& reply);
    bool enterPassiveMode(FString& reply);
    void parsePassiveReply(FString reply, FString& address, int32& port);
    FSocket* openDataConnection(FString address, int32 port, FString& errorText);
    // The passive request and the endpoint of its reply; false, with the refusal in reply, when there was none.
    bool requestPassiveEndpoint(FString& address, int32& port, FString& reply);
    // The data phase of every data command: transferCommand goes out, the data connection opens, the server
    // announces the transfer, body moves the data, the data socket is closed and the server confirms. False when
    // a step failed; reports has then been told.
    bool runDataPhase(const FString& transferCommand, const FString& address, int32 port,
                      FDataCommandReports& reports, const std::function<void(FSocket&)>& body);
    void closeDataConnection(FSocket* data);

    // Data commands.
    // Lists job.sourcePath and reports the outcome; false when the listing failed, with its text in failure.
    // A caller that walks the listing gets the lines in keptLines as well.
    bool ftpList(FFTPJobDataStruct& job, TArray<FString>* keptLines = nullptr, FString* failure = nullptr);
    // Reads the listing into lines until its end; answers why it did not come whole, empty when it did.
    FString readDataConnection(FSocket& data, TArray<FString>& lines);
    FString ftpDownloadFile(FFTPJobDataStruct& job);
    // False when the local file could not be written; bytesWritten counts what the file holds for this job.
    bool receiveFile(const FString& localFile, bool resume, int64 expectedSize, FSocket& data,
                     const FTransferReports& reports, int64& bytesWritten);
    void ftpDownloadDirectory(FFTPJobDataStruct& job);
    // Answers the failure that ended the walk (a listing, or a local entry that could not be made), empty when
    // there was none.
    FString collectDirectoryFiles(TArray<FFTPJobDataStruct>& files, FString localDirectory, FString serverDirectory,
                               EFTP_ClientDirectoryType directoryType, UFTP_DownloadDirAsyncNode* node,
                               bool includingSubdirectories);
    void ftpUpload(FFTPJobDataStruct& job);
    // False when the local file could not be read, the data connection refused a block, or a cancel or a stop
    // ended a block half-way; bytesSent counts what the data connection accepted.
    bool sendFile(const FTransferReports& reports, FArchive& reader, int64 localSize, FSocket& data,
                  int64& bytesSent);
    // Hands every byte to the data connection, or stops at the first send that fails or when the transfer may
    // no longer go on. accepted counts what the connection took.
    bool sendToDataConnection(FSocket& data, const uint8* bytes, int32 count, int32& accepted);

    // Change directory, delete and rename.
    void ftpChangeDirectory(FFTPJobDataStruct& job);
    void ftpDelete(FFTPJobDataStruct& job);
    void ftpRename(FFTPJobDataStruct& job);

    UTarnwickBPLibrary* owner;
    std::atomic<FRunnableThread*> thread{nullptr};
    FJobQueue jobQueue;
    FSocket* controlSocket = nullptr;
    EFTP_IPType ipType = EFTP_IPType::E_NONE;
    std::atomic<bool> running{true};
    std::atomic<bool> suspended{true};
    std::atomic<bool> transferPermitted{true};
    std::atomic<bool> logging{true};
    FWakeSignal wakeSignal;
    // Control-connection bytes not yet answered: the start of the next reply, or replies that came after the
    // one answered last.
    TArray<uint8> replyBytes;
    FReplyFramer replyFramer;
    // The start of replyBytes that was answered already as an unfinished multi-line reply; the rest of that
    // reply, when it comes, answers no command.
    int32 answeredReplyBytes = 0;
    // While that rest is awaited: the start of replyBytes that came before the last command went out.
    int32 restBeforeCommandBytes = 0;
    // How much of replyBytes the log has shown.
    int32 echoedReplyBytes = 0;
    // Set when the reader closed the connection because a reply passed its bound: every later read of the same
    // job answers this reason, so that the job fails with it.
    FString closedConnectionText;
    // sendCommand refused the last line it was given, so the next readResponse answers the refusal.
    bool commandRefused = false;
};
