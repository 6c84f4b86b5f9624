/*
 * Turns byte counts into progress figures and tells the listeners how a transfer goes: the node
 * that asked for it, if there is one, and then the client's events. Step failures pass through
 * endWithoutData, which closes the progress and fires a status event, while a transfer whose data
 * phase ran is judged by finalCheck from its byte counts. Methods that answer a text use an empty
 * one for success, so a failure must never be empty. The waiting and path helpers at the end keep
 * no state.
 */
#include "TarnwickTransfer.h"

#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickThread.h"

#include <algorithm>

namespace
{
// Sizes go in binary megabytes, speeds in decimal megabits.
constexpr float MegabytesPerByte = 1.0f / 1048576.0f;
// Eight bits to the byte, divided by a million: 1,000,000 bytes are 8 megabits.
constexpr float MegabitsPerByte = 0.000008f;
const TCHAR* const EmptyReplyText = TEXT("FTP Client: Empty server reply.");

int32 percentOf(int64 Count, int64 Size)
{
    // An unknown or empty size gives 0 and keeps the division below from dividing by zero.
    if (Size < 1)
        return 0;
    const float Percent = static_cast<float>(Count) / static_cast<float>(Size) * 100.0f;
    // Converting a float outside the int32 range is undefined, so it is clamped first; 2147483520
    // is the largest float below 2^31. The fraction is dropped: 999 of 1000 bytes give 99.
    return static_cast<int32>(std::clamp(Percent, -2147483648.0f, 2147483520.0f));
}
} // namespace

// With 1,048,576 of 4,194,304 bytes moved, 1,000,000 of them since the last report, this gives 3
// megabytes left, 1 sent, 25 percent and 8 megabits. The last figure is a speed per second only if
// reports come a second apart.
FTransferFigures transferFigures(int64 Count, int64 Size, int64 CountSinceReport)
{
    FTransferFigures Figures;
    Figures.megabyteLeft = Size < 1 ? 0.0f : static_cast<float>(Size - Count) * MegabytesPerByte;
    Figures.megabyteSent = static_cast<float>(Count) * MegabytesPerByte;
    Figures.percent = percentOf(Count, Size);
    Figures.speedInMegabit = static_cast<float>(CountSinceReport) * MegabitsPerByte;
    return Figures;
}

FTransferReports::FTransferReports(FTarnwickThread& InWorker, UFTP_DownloadFileAsyncNode* Node,
                                   UFTP_DownloadDirAsyncNode* InDirNode)
    : Worker(InWorker), DownloadNode(Node), DirNode(InDirNode), Upload(false)
{
}

FTransferReports::FTransferReports(FTarnwickThread& InWorker, UFTP_UploadFileAsyncNode* Node)
    : Worker(InWorker), UploadNode(Node), Upload(true)
{
}

void FTransferReports::node(EFileTransferStatus::Type Status, const FString& Text,
                            const FTransferFigures& Figures) const
{
    // Without a node nothing is delivered here, and only the client's events hear of the transfer.
    if (DownloadNode)
        DownloadNode->deliverResult(Text, Status, Figures.megabyteLeft, Figures.megabyteSent, Figures.percent,
                                    Figures.speedInMegabit);
    if (UploadNode)
        UploadNode->deliverResult(Text, Status, Figures.megabyteLeft, Figures.megabyteSent, Figures.percent,
                                  Figures.speedInMegabit);
}

void FTransferReports::clientEvent(bool End, const FTransferFigures& Figures) const
{
    if (Upload)
        Worker.fireUploadProgress(End, Figures.megabyteLeft, Figures.megabyteSent, Figures.percent,
                                  Figures.speedInMegabit);
    else
        Worker.fireDownloadProgress(End, Figures.megabyteLeft, Figures.megabyteSent, Figures.percent,
                                    Figures.speedInMegabit);
}

void FTransferReports::progress(bool End, const FTransferFigures& Figures) const
{
    node(EFileTransferStatus::Progress, FString(), Figures);
    // The directory node hears of progress only; node() does not pass it results, so a failed file
    // reaches the directory walk through the returned text.
    if (DirNode)
        DirNode->deliverDirectoryProgress(Figures.percent, Figures.speedInMegabit);
    clientEvent(End, Figures);
}

// The client's progress event must get its End even though no data moved, so it is sent with
// default figures, whatever the node was given. The status event comes last.
void FTransferReports::endWithoutData(EFileTransferStatus::Type Status, const FString& NodeText,
                                      const FTransferFigures& NodeFigures, const FString& StatusText) const
{
    node(Status, NodeText, NodeFigures);
    clientEvent(true, FTransferFigures());
    Worker.fireStatusEvent(false, 0, StatusText);
}

void FTransferReports::cantWriteInto(const FString& LocalFile) const
{
    const FString Text = cantWriteIntoText(LocalFile, Worker.isLogging());
    endWithoutData(EFileTransferStatus::Failed, Text, FTransferFigures(), TEXT("FTP Client Download: ") + Text);
}

FString cantWriteIntoText(const FString& LocalFile, bool Logging)
{
    if (Logging)
        UE_LOG(LogTemp, Error, TEXT("FTP Client Download: Can't write into %s "), *LocalFile);
    return TEXT("Can't write into: ") + LocalFile;
}

void FTransferReports::copyAlreadyComplete(const FString& LocalFile) const
{
    const FString Text = TEXT("Download aborted. Looks like the file already exists completely");
    if (Worker.isLogging())
        UE_LOG(LogTemp, Warning, TEXT("FTP Client Download: %s.. %s. "), *Text, *LocalFile);
    // The node sees a finished file, Succeeded at 100 percent, and Failure is left untouched.
    FTransferFigures Complete;
    Complete.percent = 100;
    endWithoutData(EFileTransferStatus::Succeeded, Text, Complete,
                   TEXT("FTP Client Download: ") + Text + TEXT(": ") + LocalFile);
}

FString FTransferReports::localCopyLonger(const FString& LocalFile)
{
    Failure = TEXT("Local file is longer than the file on the server: ") + LocalFile;
    if (Worker.isLogging())
        UE_LOG(LogTemp, Warning, TEXT("FTP Client Download: %s"), *Failure);
    endWithoutData(EFileTransferStatus::Failed, Failure, FTransferFigures(), TEXT("FTP Client Download: ") + Failure);
    return failure();
}

FString FTransferReports::localFailure(const FString& Text)
{
    Failure = Text;
    endWithoutData(EFileTransferStatus::Failed, Text, FTransferFigures(), Text);
    return failure();
}

// Text goes to the node and, with a prefix, to the status event; LogLine appears only in the log,
// and only while logging is on.
FString FTransferReports::stepFailure(const FString& Text, const FString& LogLine)
{
    Failure = Text;
    if (Worker.isLogging())
        UE_LOG(LogTemp, Warning, TEXT("%s"), *LogLine);
    endWithoutData(EFileTransferStatus::Failed, Text, FTransferFigures(), TEXT("Server Error : ") + Text);
    return failure();
}

FString FTransferReports::failure() const { return failureText(Failure); }

// A server that answers nothing leaves an empty text, which a caller would take for success, so a
// fixed text replaces it.
FString failureText(const FString& Text) { return Text.IsEmpty() ? FString(EmptyReplyText) : Text; }

FString FTransferReports::unexpectedReply(const FString& Reply) { return stepFailure(Reply, unexpectedReplyText(Reply)); }

void FTransferReports::replyFailure(const FString& Reply) { unexpectedReply(Reply); }

void FTransferReports::connectionFailure(const FString& Text)
{
    // An upload reports the data connection's text like a refused reply; a download reports it as it is.
    if (Upload)
        return replyFailure(Text);
    // Kept because this method returns nothing; failure() answers it afterwards.
    Failure = Text;
    if (Worker.isLogging())
        UE_LOG(LogTemp, Display, TEXT("FTP Client Error: %s"), *Text);
    endWithoutData(EFileTransferStatus::Failed, Text, FTransferFigures(), Text);
}

// Success needs both a sound local side and exactly Size bytes. With 900 of 1000 moved the node
// gets Failed at 90 percent, and nothing is shown as left because the transfer is over. No status
// event is fired here.
FString FTransferReports::finalCheck(int64 Moved, int64 Size, bool LocalSideSound) const
{
    FTransferFigures Figures = transferFigures(Moved, Size, 0);
    Figures.megabyteLeft = 0;
    if (LocalSideSound && Moved == Size)
    {
        // Set outright because an empty file, 0 of 0 bytes, would otherwise succeed at 0 percent.
        Figures.percent = 100;
        node(EFileTransferStatus::Progress, FString(), Figures);
        node(EFileTransferStatus::Succeeded, FString(), Figures);
        clientEvent(true, Figures);
        return FString();
    }
    const FString FailText = Upload ? TEXT("Upload fail") : TEXT("Download fail");
    // An upload's node gets its last figures as progress before the failure; a download's node
    // gets the failure alone.
    if (Upload)
        node(EFileTransferStatus::Progress, FString(), Figures);
    node(EFileTransferStatus::Failed, FailText, Figures);
    clientEvent(true, Figures);
    return FailText;
}

EDataWait waitForData(FSocket& Data, int64 WaitTicks, uint32& Pending)
{
    // A closed connection is readable at once, so only an open, idle one waits the whole time.
    Data.Wait(ESocketWaitConditions::WaitForRead, WaitTicks);
    // Pending bytes are looked at before the connection state, so what the server sent just before
    // closing is still read; Closed is answered only once nothing is left.
    if (Data.hasPendingData(Pending))
        return EDataWait::Data;
    return Data.connectionState() == ESocketConnectionState::Connected ? EDataWait::Idle : EDataWait::Closed;
}

FString resolveLocalPath(const FString& Path, EFTP_ClientDirectoryType Type)
{
    // Any type but E_ad is taken as relative to the project directory, so "Saved/list.txt" lands
    // below it.
    return makeAbsolutePath(Type == EFTP_ClientDirectoryType::E_ad ? Path : FPaths::ProjectDir() + Path);
}
