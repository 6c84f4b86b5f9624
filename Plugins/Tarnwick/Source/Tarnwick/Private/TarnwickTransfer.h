#pragma once

// What the data commands share besides the data phase itself: how they report, the figures of a file
// transfer, waiting on a data connection, and where a local path of a job points.

#include "CoreMinimal.h"
#include "Sockets.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickTypes.h"

class FTarnwickThread;

// How a data command reports the failures of the steps that every data command has.
class FDataCommandReports
{
public:
    virtual ~FDataCommandReports() = default;
    // A reply without the expected code (also an empty one, or the text of a broken control connection).
    virtual void replyFailure(const FString& Reply) = 0;
    // The data connection did not open; Text is its own reason.
    virtual void connectionFailure(const FString& Text) = 0;
};

// The figures of a transfer report, as the client's download and upload events and the nodes carry them.
struct FTransferFigures
{
    float megabyteLeft = 0;
    float megabyteSent = 0;
    int32 percent = 0;
    float speedInMegabit = 0;
};

// Count of Size bytes moved, CountSinceReport of them since the previous report. Megabytes are binary (2^20
// bytes), the speed is in decimal megabits (10^6 bits): the megabits since that report, not divided by the time
// that passed (reports are at least a second apart).
FTransferFigures transferFigures(int64 Count, int64 Size, int64 CountSinceReport);

// The reports of one file download or upload: the client's download or upload event, the status event, and the
// job's download or upload node when it has one.
class FTransferReports : public FDataCommandReports
{
public:
    // A download reports its progress to the node of a directory download too.
    FTransferReports(FTarnwickThread& InWorker, UFTP_DownloadFileAsyncNode* Node, UFTP_DownloadDirAsyncNode* InDirNode);
    FTransferReports(FTarnwickThread& InWorker, UFTP_UploadFileAsyncNode* Node);

    // A progress report: the node's OnProgress, the directory download's OnFileProgress, the client's event.
    void progress(bool End, const FTransferFigures& Figures) const;
    // A transfer that ends without its data: the node gets Status with its own text and figures, the client's
    // transfer event ends with zeros, and the status event carries StatusText.
    void endWithoutData(EFileTransferStatus::Type Status, const FString& NodeText,
                        const FTransferFigures& NodeFigures, const FString& StatusText) const;
    // A download's local file could not be opened for writing.
    void cantWriteInto(const FString& LocalFile) const;
    // A resumed download whose local copy is as long as the server's file: nothing is left to fetch.
    void copyAlreadyComplete(const FString& LocalFile) const;
    // A resumed download whose local copy is longer than the server's file, so that it is no copy of it.
    FString localCopyLonger(const FString& LocalFile);
    // A failure of the client's own, with one text for the node and the status event. Each failure answers
    // failure().
    FString localFailure(const FString& Text);
    // A step that got the wrong answer: LogLine as a Warning, then the text behind "Server Error : ".
    FString stepFailure(const FString& Text, const FString& LogLine);
    // A reply without the expected code: the step failure with the "Unexpected server response" line.
    FString unexpectedReply(const FString& Reply);
    void replyFailure(const FString& Reply) override;
    void connectionFailure(const FString& Text) override;
    // After the server confirmed the transfer: success when the local side had no fault (every block written,
    // or read and handed to the data connection) and Moved is Size, else "Download fail" or "Upload fail".
    // Answers the job's result text (empty on success).
    FString finalCheck(int64 Moved, int64 Size, bool LocalSideSound) const;

    // The job's result after the failure reported last: its text, or a text of the client's own when that is
    // empty (a silent server's empty reply), so that no caller takes the failure for success.
    FString failure() const;

private:
    void node(EFileTransferStatus::Type Status, const FString& Text, const FTransferFigures& Figures) const;
    void clientEvent(bool End, const FTransferFigures& Figures) const;

    FTarnwickThread& Worker;
    UFTP_DownloadFileAsyncNode* DownloadNode = nullptr;
    UFTP_UploadFileAsyncNode* UploadNode = nullptr;
    UFTP_DownloadDirAsyncNode* DirNode = nullptr;
    bool Upload;
    FString Failure;
};

enum class EDataWait : uint8
{
    // Bytes are waiting to be read.
    Data,
    // The wait ran its course on an open connection.
    Idle,
    // The server has closed the connection (or it failed) and nothing is left to read.
    Closed,
};
// Waits up to WaitTicks for data on a data connection; Pending is the number of bytes waiting. The socket's
// state, not the clock, tells an idle connection from a closed one.
EDataWait waitForData(FSocket& Data, int64 WaitTicks, uint32& Pending);

// A failure's text for the caller: Text, or a text of the client's own when it is empty (a silent server's
// empty reply), so that no caller takes the failure for success.
FString failureText(const FString& Text);

// A local file that a download cannot write: the Error line (while logging) and the text that the job ends with.
FString cantWriteIntoText(const FString& LocalFile, bool Logging);

// A local path of a job: under the project directory (E_gd) or as given (E_ad), made full.
FString resolveLocalPath(const FString& Path, EFTP_ClientDirectoryType Type);
