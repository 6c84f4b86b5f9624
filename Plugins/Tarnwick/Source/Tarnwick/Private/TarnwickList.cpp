#include "Logging/LogMacros.h"
#include "Misc/Timespan.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"

#include <chrono>
#include <cstring>

namespace
{
using FListingClock = std::chrono::steady_clock;

// A stream-mode listing ends when the server closes the data connection. An open, idle one is waited on in
// short waits, so that a confirmation that comes meanwhile, a stall or a cancel is seen soon (100-ns ticks).
constexpr int64 ListingWaitTicks = ETicksPerSecond;
// A server that has confirmed the listing and holds the data connection open after it has sent everything
// once the connection has been idle this long.
constexpr auto ConfirmedListingIdle = std::chrono::seconds(3);
// Without a confirmation and without data for this long, the listing has stalled.
constexpr auto StalledListingIdle = std::chrono::seconds(30);
// The most bytes one listing may take; a listing without end is cut off there.
constexpr int64 ListingBoundBytes = int64(64) << 20;
// The most lines: each costs a string of its own besides its bytes, so a listing of very short lines would
// hold many times its bytes. Ordinary listing lines are far longer than the 32 bytes a line this allows.
constexpr int32 ListingBoundLines = 1 << 21;
const TCHAR* const StalledListingText = TEXT("FTP Client: Listing stalled: no data for 30 s.");
const TCHAR* const CancelledListingText = TEXT("FTP Client: Listing cancelled.");
const TCHAR* const ListingBoundText = TEXT("FTP Client: Listing exceeds 64 MiB.");
const TCHAR* const ListingLineBoundText = TEXT("FTP Client: Listing exceeds 2097152 lines.");

// Servers take an argument of LIST that begins with "-" for options of their own and list the current
// directory instead.
FString listedPath(const FString& Path) { return Path.StartsWith(TEXT("-")) ? TEXT("./") + Path : Path; }

// The reports of a listing: the client's listing event fires once for every listing, the node only when the
// job came from one. A failure's text is kept for a caller that walks the listing.
class FListReports : public FDataCommandReports
{
public:
    FListReports(FTarnwickThread& InWorker, UFTP_ListDirAsyncNode* InNode) : Worker(InWorker), Node(InNode) {}

    void replyFailure(const FString& Reply) override
    {
        // The final reply after a listing that did not come whole is read only to keep the control connection
        // in step: the data's own failure is the one reported.
        if (!DataFailure.IsEmpty())
            return reportDataFailure();
        Worker.logUnexpectedReply(Reply);
        failed(Reply);
    }

    void connectionFailure(const FString& Text) override
    {
        if (Worker.isLogging())
            UE_LOG(LogTemp, Error, TEXT("FTP Client Error : %s"), *Text);
        failed(Text);
    }

    // The data connection did not bring the whole listing; Text says why.
    void dataFailure(FString Text) { DataFailure = std::move(Text); }
    bool dataFailed() const { return !DataFailure.IsEmpty(); }

    void reportDataFailure()
    {
        if (Worker.isLogging())
            UE_LOG(LogTemp, Warning, TEXT("%s"), *DataFailure);
        failed(DataFailure);
    }

    void success(TArray<FString> Lines) { Worker.fireListSuccess(Node, std::move(Lines)); }

    FString failure() const { return failureText(Failure); }

private:
    void failed(const FString& Text)
    {
        Failure = Text;
        if (Node)
            Node->deliverResult(Text, false, TArray<FString>());
        Worker.fireListEvent(TArray<FString>());
    }

    FTarnwickThread& Worker;
    UFTP_ListDirAsyncNode* Node;
    FString DataFailure;
    FString Failure;
};

// The final reply of a listing (226, or 250 from some servers).
bool confirmsListing(const FString& Reply)
{
    return stringStartsWith(Reply, TEXT("226")) || stringStartsWith(Reply, TEXT("250"));
}

// Moves the lines that have come whole from the front of Unsplit into Lines, each decoded by itself; an empty
// line is dropped. A "\n" byte is never part of another UTF-8 character, so no character is cut in halves.
// Searched counts the bytes at the front that an earlier call found without a break: a long line is searched
// once, not again with every read, and while no line is taken nothing in Unsplit moves.
void takeCompleteLines(TArray<uint8>& Unsplit, int32& Searched, TArray<FString>& Lines)
{
    const uint8* const Start = Unsplit.GetData();
    const uint8* const End = Start + Unsplit.Num();
    const uint8* LineStart = Start;
    const uint8* SearchFrom = Start + Searched;
    while (const void* Found = std::memchr(SearchFrom, '\n', static_cast<size_t>(End - SearchFrom)))
    {
        const uint8* const Break = static_cast<const uint8*>(Found);
        if (Break > LineStart)
            Lines.Add(utf8ToString(reinterpret_cast<const char*>(LineStart), static_cast<int32>(Break - LineStart)));
        LineStart = Break + 1;
        SearchFrom = LineStart;
    }
    if (LineStart > Start)
        Unsplit.RemoveAt(0, static_cast<int32>(LineStart - Start));
    Searched = Unsplit.Num();
}
} // namespace

bool FTarnwickThread::ftpList(FFTPJobDataStruct& job, TArray<FString>* keptLines, FString* failure)
{
    FListReports Reports(*this, job.listDirNode);
    FString Reply;
    setTransferType(EFTP_DataMode::E_ASCII, Reply);
    FString Address;
    int32 Port = 0;
    TArray<FString> Lines;
    if (!stringStartsWith(Reply, TEXT("200")))
        Reports.replyFailure(Reply);
    else if (!requestPassiveEndpoint(Address, Port, Reply))
        Reports.replyFailure(Reply);
    else if (runDataPhase(TEXT("LIST ") + listedPath(job.sourcePath), Address, Port, Reports,
                          [&](FSocket& Data) { Reports.dataFailure(readDataConnection(Data, Lines)); }))
    {
        if (!Reports.dataFailed())
        {
            if (keptLines)
                *keptLines = Lines;
            Reports.success(std::move(Lines));
            return true;
        }
        Reports.reportDataFailure();
    }
    if (failure)
        *failure = Reports.failure();
    return false;
}

FString FTarnwickThread::readDataConnection(FSocket& data, TArray<FString>& lines)
{
    // Only the start of a line that has not come whole waits here; each read counts up to its first zero byte.
    TArray<uint8> Unsplit;
    int32 Searched = 0;
    int64 Received = 0;
    FListingClock::time_point LastData = FListingClock::now();
    while (running)
    {
        // A server that keeps sending never lets the listing stall: only a cancel or a disconnect ends it.
        if (!transferPermitted)
            return CancelledListingText;
        uint32 Pending = 0;
        const EDataWait Wait = waitForData(data, ListingWaitTicks, Pending);
        if (Wait == EDataWait::Closed)
            break;
        if (Wait == EDataWait::Idle)
        {
            const FListingClock::duration Idle = FListingClock::now() - LastData;
            if (Idle >= ConfirmedListingIdle && confirmsListing(completeReplyWaiting()))
                break;
            if (Idle >= StalledListingIdle)
                return StalledListingText;
            continue;
        }
        LastData = FListingClock::now();
        const int32 Start = Unsplit.Num();
        Unsplit.SetNumUninitialized(Start + static_cast<int32>(Pending));
        int32 Read = 0;
        if (!data.Recv(Unsplit.GetData() + Start, static_cast<int32>(Pending), Read))
            Read = 0;
        Received += Read;
        if (Received > ListingBoundBytes)
            return ListingBoundText;
        const void* Zero = std::memchr(Unsplit.GetData() + Start, 0, static_cast<size_t>(Read));
        Unsplit.SetNum(Zero ? static_cast<int32>(static_cast<const uint8*>(Zero) - Unsplit.GetData()) : Start + Read);
        takeCompleteLines(Unsplit, Searched, lines);
        if (lines.Num() > ListingBoundLines)
            return ListingLineBoundText;
    }
    // A listing that ends without a final "\n" keeps its last line.
    if (!Unsplit.IsEmpty())
        lines.Add(utf8ToString(reinterpret_cast<const char*>(Unsplit.GetData()), Unsplit.Num()));
    if (!running && logging)
    {
        FString Listing;
        for (const FString& Line : lines)
            Listing += Line + TEXT("\n");
        UE_LOG(LogTemp, Display, TEXT("FTP Server:< %s"), *Listing);
    }
    return FString();
}
