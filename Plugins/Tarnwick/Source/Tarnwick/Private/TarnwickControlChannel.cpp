#include "FTPReplyParsing.h"
#include "Logging/LogMacros.h"
#include "Misc/Timespan.h"
#include "TarnwickThread.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
const TCHAR* const BrokenConnectionText = TEXT("TCP connection broken.");
const TCHAR* const LineBreakRefusalText = TEXT("FTP Client: Command refused: line break in argument.");
const TCHAR* const ReplyTooLongText = TEXT("TCP connection closed: server reply over 1 MiB.");
// Each piece of a reply gets this long to arrive (100-ns ticks).
constexpr int64 ReplyPieceWaitTicks = 3 * ETicksPerSecond;
// A reply line of 200,000 characters fits, also in three-byte UTF-8.
constexpr int32 ReplyByteLimit = 1048576;
// Up to this size, each piece's echo shows the whole reply so far.
constexpr int32 EchoWholeReplyBytes = 8192;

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
    // The reader closed the connection and has reported why; the job's later steps meet that reason.
    if (!closedConnectionText.IsEmpty())
        return;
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
    // What of the awaited rest has come by now came before this command.
    if (answeredReplyBytes > 0)
        restBeforeCommandBytes = replyBytes.Num();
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
    if (!closedConnectionText.IsEmpty())
        return closedConnectionText;
    const int32 LimitSeconds = replyTimeLimitSeconds;
    // A steady clock: the bound is a duration, and the wall clock may be set while a reply comes.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(LimitSeconds);
    while (running && controlSocket)
    {
        dropLateReplyEnd();
        if (const int32 Length = replyFramer.completeLength(replyBytes.GetData(), replyBytes.Num()))
        {
            // A reply that came with an earlier piece has not been shown yet.
            if (echoedReplyBytes < Length)
                echoReply();
            return takeReply(Length);
        }
        if (replyBytes.Num() > ReplyByteLimit)
            return closeAtReplyBound(ReplyTooLongText);
        const int64 TicksLeft =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Deadline - std::chrono::steady_clock::now()).count() /
            100;
        if (TicksLeft <= 0)
            return closeAtReplyBound(
                FString::Printf(TEXT("TCP connection closed: server reply not complete within %d s."), LimitSeconds));
        const bool WholeWait = TicksLeft >= ReplyPieceWaitTicks;
        controlSocket->Wait(ESocketWaitConditions::WaitForRead, WholeWait ? ReplyPieceWaitTicks : TicksLeft);
        uint32 Pending = 0;
        if (controlSocket->hasPendingData(Pending))
        {
            if (receiveReplyBytes(Pending))
                echoReply();
            continue;
        }
        if (controlSocket->connectionState() == ESocketConnectionState::Connected)
        {
            // The wait ran its course: whatever came is the reply, possibly nothing. A wait that the time
            // bound cut short ends at the bound instead.
            if (WholeWait)
                return takeUnfinishedReply();
            continue;
        }
        clearReplyBytes();
        reportLostConnection(BrokenConnectionText);
        return BrokenConnectionText;
    }
    return takeUnfinishedReply();
}

bool FTarnwickThread::receiveReplyBytes(uint32 Count)
{
    // Never more than one byte past the bound: enough to tell that a reply has passed it.
    const int32 Room = ReplyByteLimit + 1 - replyBytes.Num();
    if (Room <= 0)
        return false;
    const int32 Wanted = static_cast<int32>(std::min<uint32>(Count, static_cast<uint32>(Room)));
    const int32 Start = replyBytes.Num();
    replyBytes.SetNumUninitialized(Start + Wanted);
    int32 Read = 0;
    const bool Received = controlSocket->Recv(replyBytes.GetData() + Start, Wanted, Read);
    replyBytes.SetNum(Start + (Received ? Read : 0));
    return Received;
}

FString FTarnwickThread::takeReply(int32 Length)
{
    FString Reply = decodeReply(replyBytes.GetData() + answeredReplyBytes, Length - answeredReplyBytes);
    replyBytes.RemoveAt(0, Length);
    replyFramer.reset();
    answeredReplyBytes = 0;
    restBeforeCommandBytes = 0;
    echoedReplyBytes = 0;
    return Reply;
}

// What came of a reply that the wait ran out on. The start of a multi-line reply stays, so that its end can
// be told from the next reply when it comes. While its rest is awaited, what arrives is part of it up to a
// line with another code; a wait that runs out meanwhile gives up on the rest, and what came since the
// command went out is that command's reply. So a rest that never comes costs one command at most.
FString FTarnwickThread::takeUnfinishedReply()
{
    if (answeredReplyBytes > 0)
        logDroppedReply(takeReply(std::max(answeredReplyBytes, restBeforeCommandBytes)));
    if (!opensMultiLineReply(replyBytes.GetData(), replyBytes.Num()))
        return takeReply(replyBytes.Num());
    answeredReplyBytes = replyBytes.Num();
    replyFramer.awaitRestAfter(answeredReplyBytes);
    return decodeReply(replyBytes.GetData(), answeredReplyBytes);
}

// The Display line of each piece: the reply received so far, as long as that is short; past that only what
// is new, so that a long reply in many pieces is not written out again with every one.
void FTarnwickThread::echoReply()
{
    const int32 Complete = replyFramer.completeLength(replyBytes.GetData(), replyBytes.Num());
    const char* Bytes = reinterpret_cast<const char*>(replyBytes.GetData());
    const int32 End = Complete ? Complete : replyBytes.Num() - utf8IncompleteTail(Bytes, replyBytes.Num());
    const int32 From = End - answeredReplyBytes > EchoWholeReplyBytes ? std::max(echoedReplyBytes, answeredReplyBytes)
                                                                       : answeredReplyBytes;
    // A character cut apart at the end of a reply answered unfinished can leave End before that end.
    const int32 Start = std::min(From, End);
    // A piece that brings only the start of the next reply, or of a character, shows nothing yet.
    if (logging && End > Start)
        UE_LOG(LogTemp, Display, TEXT("FTP Server:< %s"), *decodeReply(replyBytes.GetData() + Start, End - Start));
    echoedReplyBytes = End;
}

// The rest of a reply that was answered unfinished, up to its end or to the next reply; taken for a reply of
// its own it would answer the next command, and every later reply would be one off.
void FTarnwickThread::dropLateReplyEnd()
{
    if (answeredReplyBytes == 0)
        return;
    if (const int32 Length = replyFramer.completeLength(replyBytes.GetData(), replyBytes.Num()))
        logDroppedReply(takeReply(Length));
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
    while (const int32 Length = replyFramer.completeLength(replyBytes.GetData(), replyBytes.Num()))
        logDroppedReply(takeReply(Length));
}

void FTarnwickThread::logDroppedReply(const FString& Reply) const
{
    if (logging && !Reply.IsEmpty())
        UE_LOG(LogTemp, Warning, TEXT("FTP Client: Dropped a reply that no command asked for: %s"), *Reply);
}

// A server whose reply passes a bound is not waited on any longer: the connection goes, and the rest of the job
// meets its reason.
FString FTarnwickThread::closeAtReplyBound(const FString& Text)
{
    controlSocket->closeSocket();
    destroyControlSocket();
    closedConnectionText = Text;
    reportLostConnection(Text);
    return Text;
}

void FTarnwickThread::reportLostConnection(const FString& Text)
{
    if (logging)
        UE_LOG(LogTemp, Warning, TEXT("FTP Client: %s"), *Text);
    fireConnectionEvent(false, 0, Text);
}

void FTarnwickThread::destroyControlSocket()
{
    controlSocket->getSubsystem()->destroySocket(controlSocket);
    controlSocket = nullptr;
    // Nothing of the old connection may answer a command on the next one.
    clearReplyBytes();
    commandRefused = false;
}

void FTarnwickThread::clearReplyBytes()
{
    replyBytes.Empty();
    replyFramer.reset();
    answeredReplyBytes = 0;
    restBeforeCommandBytes = 0;
    echoedReplyBytes = 0;
}
