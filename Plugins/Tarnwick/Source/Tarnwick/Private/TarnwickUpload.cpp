#include "FTPReplyParsing.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Logging/LogMacros.h"
#include "Misc/Paths.h"
#include "Misc/Timespan.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"

#include <algorithm>
#include <optional>

namespace
{
constexpr int32 SendBufferBytes = 1048576;
// A block this small stays in the processor's cache from the file read to the send; a block as large as the
// socket's buffer (2 MiB on Linux, which doubles the size asked for) makes an upload cost about 1.5 times the
// CPU time.
constexpr int64 MaxBlockBytes = 65536;
constexpr int64 ReportIntervalTicks = ETicksPerSecond;
// A server that stops reading leaves no room on the data connection; a send waits for room at most this long
// (100-ns ticks), so that a cancel or a stop ends the wait.
constexpr int64 RoomWaitTicks = ETicksPerSecond;

const TCHAR* const PathWithFileText = TEXT("Please specify a path without a filename. Do not enter anything to upload "
                                           "to the current FTP server directory.");
const TCHAR* const ServerHasItText = TEXT("Abort, file on the server has the same size or is bigger.");

// The size of the server's copy that the reply to SIZE gives, none when the reply is no 213 (the server holds no
// such file); 0 when a 213 gives no number, or a negative one, which is no size.
std::optional<int64> serverCopySizeOf(const FString& Reply)
{
    FString SizeText;
    int64 Size = 0;
    if (parseSizeReply(Reply, SizeText, Size) == ESizeReply::NotSize)
        return std::nullopt;
    return std::max<int64>(Size, 0);
}
} // namespace

void FTarnwickThread::ftpUpload(FFTPJobDataStruct& job)
{
    FTransferReports Reports(*this, job.uploadFileNode);
    job.sourcePath = resolveLocalPath(stringReplace(job.sourcePath, TEXT("\\"), TEXT("/")), job.directoryType);
    job.targetPath = stringReplace(job.targetPath, TEXT("\\"), TEXT("/"));
    const FString& LocalPath = job.sourcePath;
    if (!fileManagerFileExists(LocalPath))
    {
        Reports.localFailure(TEXT("File not found: ") + LocalPath);
        return;
    }
    if (!cleanFileName(job.targetPath).IsEmpty())
    {
        Reports.localFailure(PathWithFileText);
        return;
    }
    // A directory of one character ("/" or nothing else) is the server's current one.
    const FString RemoteName = (job.targetPath.Len() >= 2 ? job.targetPath : FString()) + cleanFileName(LocalPath);

    FString Reply;
    setTransferType(EFTP_DataMode::E_BINARY, Reply);
    if (!stringStartsWith(Reply, TEXT("200")))
    {
        Reports.replyFailure(Reply);
        return;
    }

    sendCommand(TEXT("SIZE ") + RemoteName);
    const std::optional<int64> ServerCopySize = serverCopySizeOf(readResponse());

    const std::unique_ptr<FArchive> Reader = IFileManager::Get().createFileReader(LocalPath);
    if (!Reader)
    {
        if (logging)
            UE_LOG(LogTemp, Error, TEXT("FTP Client Upload: Can't read file %s"), *LocalPath);
        Reports.localFailure(TEXT("Can't read file ") + LocalPath);
        return;
    }
    const int64 LocalSize = Reader->totalSize();
    // Without a copy on the server there is nothing to compare with: an empty file is stored like any other.
    if (ServerCopySize && *ServerCopySize >= LocalSize)
    {
        if (logging)
            UE_LOG(LogTemp, Warning, TEXT("FTP Client Upload: %s %i -> %i"), ServerHasItText, LocalSize,
                   *ServerCopySize);
        Reports.endWithoutData(EFileTransferStatus::Failed, ServerHasItText, FTransferFigures(),
                               FString(TEXT("FTP Client Upload: ")) + ServerHasItText);
        return;
    }
    const int64 ServerSize = ServerCopySize.value_or(0);
    const bool Appending = job.resume && ServerSize > 0;
    int64 BytesSent = 0;
    if (Appending)
    {
        Reader->seekTo(ServerSize);
        BytesSent = ServerSize;
    }

    FString Address;
    int32 Port = 0;
    if (!requestPassiveEndpoint(Address, Port, Reply))
    {
        Reports.replyFailure(Reply);
        return;
    }
    bool EveryBlockReadAndSent = false;
    if (!runDataPhase((Appending ? TEXT("APPE ") : TEXT("STOR ")) + RemoteName, Address, Port, Reports,
                      [&](FSocket& Data) {
                          EveryBlockReadAndSent = sendFile(Reports, *Reader, LocalSize, Data, BytesSent);
                      }))
        return;
    Reports.finalCheck(BytesSent, platformFileTopmost().FileSize(LocalPath), EveryBlockReadAndSent);
}

bool FTarnwickThread::sendFile(const FTransferReports& reports, FArchive& reader, int64 localSize, FSocket& data,
                               int64& bytesSent)
{
    int32 GrantedSize = 0;
    data.setSendBufferSize(SendBufferBytes, GrantedSize);
    data.setSendTimeout(RoomWaitTicks);
    const int64 Granted = GrantedSize > 0 ? GrantedSize : SendBufferBytes;
    const int32 BlockSize = static_cast<int32>(std::min<int64>({Granted, MaxBlockBytes, localSize}));
    int64 SinceReport = 0;
    int64 LastReport = localNow();
    TArray<uint8> Block;
    Block.SetNumUninitialized(BlockSize);

    bool ReadAndSent = true;
    int32 Accepted = 0;
    while (ReadAndSent && running && transferPermitted && BlockSize > 0 && bytesSent + BlockSize <= localSize)
    {
        Accepted = 0;
        reader.serializeBytes(Block.GetData(), BlockSize);
        ReadAndSent = !reader.isError() && sendToDataConnection(data, Block.GetData(), BlockSize, Accepted);
        bytesSent += Accepted;
        SinceReport += Accepted;
        const int64 Now = localNow();
        if (Now >= LastReport + ReportIntervalTicks)
        {
            reports.progress(false, transferFigures(bytesSent, localSize, SinceReport));
            LastReport = Now;
            SinceReport = 0;
        }
    }
    const int64 Remainder = localSize - bytesSent;
    if (ReadAndSent && running && transferPermitted && Remainder > 0)
    {
        Accepted = 0;
        reader.serializeBytes(Block.GetData(), Remainder);
        ReadAndSent = !reader.isError() &&
                      sendToDataConnection(data, Block.GetData(), static_cast<int32>(Remainder), Accepted);
        bytesSent += Accepted;
        SinceReport += Accepted;
    }
    reports.progress(true, transferFigures(bytesSent, localSize, SinceReport));
    return ReadAndSent;
}

bool FTarnwickThread::sendToDataConnection(FSocket& data, const uint8* bytes, int32 count, int32& accepted)
{
    accepted = 0;
    while (accepted < count)
    {
        int32 Sent = 0;
        const bool SendOk = data.Send(bytes + accepted, count - accepted, Sent);
        if (SendOk ? Sent <= 0 : data.getSubsystem()->getLastErrorCode() != ESocketErrors::WouldBlock)
            return false;
        accepted += Sent;
        // A send comes back short when its wait for room ran out.
        if (accepted < count && (!running || !transferPermitted))
            return false;
    }
    return true;
}
