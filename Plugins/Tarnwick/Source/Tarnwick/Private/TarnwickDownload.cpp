/*
 * Fetches one server file into a local directory, whole or as the continuation of a partial local
 * copy. The control connection is first taken through binary type, SIZE, the passive endpoint and,
 * for a resume, REST; a step that fails returns its text through the shared Reports object. RETR
 * then opens the data phase, in which receiveFile writes the incoming blocks and counts the bytes.
 * That count includes what the local copy already held, so it can be held against the full size
 * from SIZE at the end.
 */
#include "FTPReplyParsing.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformFile.h"
#include "Logging/LogMacros.h"
#include "Misc/Timespan.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"

#include <algorithm>

namespace
{
constexpr int32 ReceiveBufferBytes = 1048576;
// An idle data connection is waited on in waits this long, so that a cancel takes effect (100-ns ticks).
constexpr int64 IdleWaitTicks = ETicksPerSecond;
constexpr int64 ReportIntervalTicks = ETicksPerSecond;

// The server path with "/" separators, and the file name: its last part. A path of one part is sent as that
// part alone, relative to the server's current directory. False when the path names no file.
bool splitServerPath(FString& ServerPath, FString& FileName)
{
    ServerPath = stringReplace(ServerPath, TEXT("\\"), TEXT("/"));
    // "pub\a.txt" has become "pub/a.txt" by now and gives the name "a.txt" with its path kept.
    // "/a.txt" has one part, so path and name both become "a.txt". "/" has no parts and leaves
    // FileName as the caller passed it, which is empty.
    TArray<FString> Parts;
    if (!ServerPath.Contains(TEXT("/")))
        FileName = ServerPath;
    else if (stringParseToArray(ServerPath, Parts, TEXT("/"), true) == 1)
        ServerPath = FileName = Parts[0];
    else if (Parts.Num() > 1)
        FileName = Parts.Last();
    return !FileName.IsEmpty();
}

FString withoutOneTrailingSeparator(const FString& Directory)
{
    // The caller adds its own "/" before the file name, so "Saved/" and "Saved" both lead to
    // "Saved/a.txt".
    return Directory.EndsWith(TEXT("/")) || Directory.EndsWith(TEXT("\\")) ? Directory.LeftChop(1) : Directory;
}
} // namespace

FString FTarnwickThread::ftpDownloadFile(FFTPJobDataStruct& job)
{
    FTransferReports Reports(*this, job.downloadFileNode, job.downloadDirNode);
    FString FileName;
    if (!splitServerPath(job.sourcePath, FileName))
        return Reports.localFailure(TEXT("No file name in the server path: ") + job.sourcePath);
    // Copied after the split, which rewrites job.sourcePath in place, so that SIZE and RETR name
    // the same path.
    const FString ServerPath = job.sourcePath;

    FString Reply;
    // Binary type comes before SIZE because the size a server reports can depend on the type, and
    // both the size and the restart offset are compared with bytes on disk.
    setTransferType(EFTP_DataMode::E_BINARY, Reply);
    if (!stringStartsWith(Reply, TEXT("200")))
        return Reports.unexpectedReply(Reply);

    sendCommand(TEXT("SIZE ") + ServerPath);
    Reply = readResponse();
    FString SizeText;
    int64 ExpectedSize = 0;
    switch (parseSizeReply(Reply, SizeText, ExpectedSize))
    {
    case ESizeReply::NotSize:
        return Reports.unexpectedReply(Reply);
    case ESizeReply::NotNumeric:
        return Reports.stepFailure(SizeText, FString::Printf(TEXT("FTP Client: Unexpected filesize: %s"), *SizeText));
    case ESizeReply::Size:
        if (ExpectedSize < 0)
            return Reports.stepFailure(SizeText, FString::Printf(TEXT("FTP Client: Unexpected filesize: %i"), ExpectedSize));
        break;
    }

    FString Address;
    int32 Port = 0;
    if (!requestPassiveEndpoint(Address, Port, Reply))
        return Reports.unexpectedReply(Reply);

    job.targetPath = withoutOneTrailingSeparator(resolveLocalPath(job.targetPath, job.directoryType));
    const FString LocalFile = job.targetPath + TEXT("/") + FileName;
    // Without a local copy there is nothing to continue: the flag is dropped, no REST is sent and
    // the file is written from its start.
    job.resume = job.resume && fileManagerFileExists(LocalFile);
    if (job.resume)
    {
        // A copy of 400 bytes of a 1000-byte file sends REST 400, and the server starts with the
        // byte after those. A copy of exactly 1000 passes too and is recognised as complete in
        // receiveFile; a longer one cannot be the beginning of this file. REST follows the passive
        // request because it has to come directly before the transfer command.
        const int64 CopySize = platformFileTopmost().FileSize(LocalFile);
        if (CopySize > ExpectedSize)
            return Reports.localCopyLonger(LocalFile);
        sendCommand(FString::Printf(TEXT("REST %lld"), CopySize));
        Reply = readResponse();
        if (!stringStartsWith(Reply, TEXT("350")))
            return Reports.unexpectedReply(Reply);
    }

    // Both are filled in by the callback while runDataPhase runs, and are read only once that has
    // succeeded.
    int64 BytesWritten = 0;
    bool EveryBlockWritten = false;
    if (!runDataPhase(TEXT("RETR ") + ServerPath, Address, Port, Reports, [&](FSocket& Data) {
            EveryBlockWritten = receiveFile(LocalFile, job.resume, ExpectedSize, Data, Reports, BytesWritten);
        }))
        return Reports.failure();
    return Reports.finalCheck(BytesWritten, ExpectedSize, EveryBlockWritten);
}

// Answers whether the blocks received were written and the file closed without error, not whether
// the file is whole. A cancel or an early close by the server can still answer true with
// bytesWritten below expectedSize, so the caller must compare the two.
bool FTarnwickThread::receiveFile(const FString& localFile, bool resume, int64 expectedSize, FSocket& data,
                                  const FTransferReports& reports, int64& bytesWritten)
{
    int32 GrantedSize = 0;
    data.setReceiveBufferSize(ReceiveBufferBytes, GrantedSize);
    int64 LastReport = localNow();
    bytesWritten = 0;

    const std::unique_ptr<FArchive> Writer =
        IFileManager::Get().createFileWriter(localFile, resume ? FILEWRITE_Append : FILEWRITE_None);
    if (!Writer)
    {
        reports.cantWriteInto(localFile);
        return false;
    }
    const int64 Existing = Writer->totalSize();
    if (Existing >= 1 && Existing >= expectedSize)
    {
        reports.copyAlreadyComplete(localFile);
        bytesWritten = Existing;
        return Writer->closeArchive();
    }
    if (Existing >= 1)
    {
        // Counting starts at the bytes already there: with 400 of 1000 present, 600 more complete
        // the file.
        bytesWritten = Existing;
        Writer->seekTo(Existing);
    }
    int64 CountAtLastReport = bytesWritten;

    TArray<uint8> Buffer;
    Buffer.SetNumUninitialized(ReceiveBufferBytes);
    bool Written = true;
    uint32 Pending = 0;
    // A byte past the expected size already fails the download, so reading on would only fill the disk.
    while (Written && running && transferPermitted && bytesWritten <= expectedSize)
    {
        const EDataWait State = waitForData(data, IdleWaitTicks, Pending);
        if (State == EDataWait::Closed)
            break;
        // An idle wait or a failed read goes round again, which tests running and
        // transferPermitted anew. One read takes at most a buffer's worth; what is left is picked
        // up by the next pass.
        int32 Read = 0;
        if (State == EDataWait::Idle ||
            !data.Recv(Buffer.GetData(), std::min<int32>(static_cast<int32>(Pending), Buffer.Num()), Read))
            continue;
        Writer->serializeBytes(Buffer.GetData(), Read);
        Written = !Writer->isError();
        if (!Written)
            break;
        bytesWritten += Read;
        const int64 Now = localNow();
        if (Now >= LastReport + ReportIntervalTicks)
        {
            // The figures stop short of the block just written.
            const int64 Reported = bytesWritten - Read;
            // With 400 at the last report and 1000 now, 100 of them from this read, 900 is
            // reported with 500 as the gain. The next gain is counted from 900, so the block held
            // back is included then.
            const FTransferFigures Figures = transferFigures(Reported, expectedSize, Reported - CountAtLastReport);
            reports.progress(false, Figures);
            LastReport = Now;
            CountAtLastReport = Reported;
        }
    }
    // The close stands first so that it also runs after a failed write. Its own result counts
    // because buffered bytes may reach the disk only then.
    return Writer->closeArchive() && Written;
}
