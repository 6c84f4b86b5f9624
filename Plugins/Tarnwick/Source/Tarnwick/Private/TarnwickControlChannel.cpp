#include "FTPReplyParsing.h"
#include "Logging/LogMacros.h"
#include "Misc/Timespan.h"
#include "TarnwickThread.h"

#include <cstring>

namespace
{
const TCHAR* const BrokenConnectionText = TEXT("TCP connection broken.");
const TCHAR* const LineBreakRefusalText = TEXT("FTP Client: Command refused: line break in argument.");
// Each piece of a reply gets this long to arrive (100-ns ticks).
constexpr int64 ReplyPieceWaitTicks = 3 * ETicksPerSecond;

bool holdsLineBreak(const FString& Line)
{
    int32 Index;
    return Line.FindChar(u'\r', Index) || Line.FindChar(u'\n', Index);
}

// What the log shows of a line on its way out: never a password.
FString echoOf(const FString& LineWithEnd)
{
    return LineWithEnd.StartsWith(TEXT("PASS ")) ? FString(TEXT("PASS ********\r\n")) : LineWithEnd;
}

// Reply text from its bytes, up to the first zero byte.
FString decodeReply(const uint8* Bytes, int32 Count)
{
    if (Count == 0)
        return FString();
    const void* Zero = std::memchr(Bytes, 0, static_cast<size_t>(Count));
    const int32 Length = Zero ? static_cast<int32>(static_cast<const uint8*>(Zero) - Bytes) : Count;
    return utf8ToString(reinterpret_cast<const char*>(Bytes), Length);
}
} // namespace

void FTarnwickThread::sendCommand(FString line)
{
    if (!running || !controlSocket)
    {
        if (line != TEXT("QUIT"))
            UE_LOG(LogTemp, Error, TEXT("FTP Client: Not connected"));
        return;
    }
    // A CR or LF inside the line would end it early and send the rest as a command of its own. The line is not
    // logged: it may hold a password.
    commandRefused = holdsLineBreak(line);
    if (commandRefused)
    {
        if (logging)
            UE_LOG(LogTemp, Warning, TEXT("%s"), LineBreakRefusalText);
        return;
    }
    dropUnaskedReplies();
    line += TEXT("\r\n");
    if (logging)
        UE_LOG(LogTemp, Display, TEXT("FTP Client:> %s"), *echoOf(line));
    const std::string Bytes = stringToUtf8(line);
    int32 Sent = 0;
    controlSocket->Send(reinterpret_cast<const uint8*>(Bytes.data()), static_cast<int32>(Bytes.size()), Sent);
}

FString FTarnwickThread::readResponse()
{
    if (commandRefused)
    {
        commandRefused = false;
        return LineBreakRefusalText;
    }
    bool PieceArrived = false;
    while (running && controlSocket)
    {
        if (const int32 Length = completeReplyLength(replyBytes.GetData(), replyBytes.Num()))
        {
            // A reply that came with an earlier piece has not been shown yet.
            if (!PieceArrived && logging)
                UE_LOG(LogTemp, Display, TEXT("FTP Server:< %s"), *replyReceivedSoFar());
            return takeReply(Length);
        }
        controlSocket->Wait(ESocketWaitConditions::WaitForRead, ReplyPieceWaitTicks);
        uint32 Pending = 0;
        if (controlSocket->hasPendingData(Pending))
        {
            if (receiveReplyBytes(Pending))
            {
                PieceArrived = true;
                if (logging)
                    UE_LOG(LogTemp, Display, TEXT("FTP Server:< %s"), *replyReceivedSoFar());
            }
            continue;
        }
        if (controlSocket->connectionState() == ESocketConnectionState::Connected)
        {
            // The wait ran its course: whatever came is the reply, possibly nothing.
            return takeReply(replyBytes.Num());
        }
        replyBytes.Empty();
        if (logging)
            UE_LOG(LogTemp, Warning, TEXT("FTP Client: TCP connection broken."));
        fireConnectionEvent(false, 0, BrokenConnectionText);
        return BrokenConnectionText;
    }
    return takeReply(replyBytes.Num());
}

bool FTarnwickThread::receiveReplyBytes(uint32 Count)
{
    const int32 Start = replyBytes.Num();
    replyBytes.SetNumUninitialized(Start + static_cast<int32>(Count));
    int32 Read = 0;
    const bool Received = controlSocket->Recv(replyBytes.GetData() + Start, static_cast<int32>(Count), Read);
    replyBytes.SetNum(Start + (Received ? Read : 0));
    return Received;
}

FString FTarnwickThread::takeReply(int32 Length)
{
    FString Reply = decodeReply(replyBytes.GetData(), Length);
    replyBytes.RemoveAt(0, Length);
    return Reply;
}

// The reply now being read: the first complete one, or everything received while none is complete.
FString FTarnwickThread::replyReceivedSoFar() const
{
    const int32 Complete = completeReplyLength(replyBytes.GetData(), replyBytes.Num());
    const char* Bytes = reinterpret_cast<const char*>(replyBytes.GetData());
    const int32 Length = Complete ? Complete : replyBytes.Num() - utf8IncompleteTail(Bytes, replyBytes.Num());
    return decodeReply(replyBytes.GetData(), Length);
}

FString FTarnwickThread::completeReplyWaiting()
{
    uint32 Pending = 0;
    if (controlSocket && controlSocket->hasPendingData(Pending))
        receiveReplyBytes(Pending);
    return decodeReply(replyBytes.GetData(), completeReplyLength(replyBytes.GetData(), replyBytes.Num()));
}

// Replies that are already complete before a command goes out answer no command of this worker (a reply left
// unread by a failed step, or a server speaking unasked); taking one as the next command's reply would put
// every later reply one off.
void FTarnwickThread::dropUnaskedReplies()
{
    uint32 Pending = 0;
    if (controlSocket->hasPendingData(Pending))
        receiveReplyBytes(Pending);
    while (const int32 Length = completeReplyLength(replyBytes.GetData(), replyBytes.Num()))
    {
        const FString Reply = takeReply(Length);
        if (logging)
            UE_LOG(LogTemp, Warning, TEXT("FTP Client: Dropped a reply that no command asked for: %s"), *Reply);
    }
}
