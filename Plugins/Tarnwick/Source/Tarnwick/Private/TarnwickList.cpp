#include "Logging/LogMacros.h"
#include "Misc/Timespan.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"

#include <cstring>

namespace
{
// A listing ends when the server closes the data connection or stays silent this long (100-ns ticks).
constexpr int64 ListingSilenceTicks = 3 * ETicksPerSecond;

// Servers take an argument of LIST that begins with "-" for options of their own and list the current
// directory instead.
FString listedPath(const FString& Path) { return Path.StartsWith(TEXT("-")) ? TEXT("./") + Path : Path; }

// The reports of a listing: the client's listing event fires once for every listing, the node only when the
// job came from one.
class FListReports : public FDataCommandReports
{
public:
    FListReports(FTarnwickThread& InWorker, UFTP_ListDirAsyncNode* InNode) : Worker(InWorker), Node(InNode) {}

    void replyFailure(const FString& Reply) override
    {
        if (Node)
            Node->deliverResult(Reply, false, TArray<FString>());
        Worker.logUnexpectedReply(Reply);
        Worker.fireListEvent(TArray<FString>());
    }

    void connectionFailure(const FString& Text) override
    {
        if (Worker.isLogging())
            UE_LOG(LogTemp, Error, TEXT("FTP Client Error : %s"), *Text);
        if (Node)
            Node->deliverResult(Text, false, TArray<FString>());
        Worker.fireListEvent(TArray<FString>());
    }

    void success(const TArray<FString>& Lines)
    {
        if (Node)
            Node->deliverResult(FString(), true, Lines);
        Worker.fireListEvent(Lines);
    }

private:
    FTarnwickThread& Worker;
    UFTP_ListDirAsyncNode* Node;
};
} // namespace

TArray<FString> FTarnwickThread::ftpList(FFTPJobDataStruct& job)
{
    FListReports Reports(*this, job.listDirNode);
    FString Reply;
    setTransferType(EFTP_DataMode::E_ASCII, Reply);
    if (!stringStartsWith(Reply, TEXT("200")))
    {
        Reports.replyFailure(Reply);
        return {};
    }
    FString Address;
    int32 Port = 0;
    if (!requestPassiveEndpoint(Address, Port, Reply))
    {
        Reports.replyFailure(Reply);
        return {};
    }
    FString Listing;
    if (!runDataPhase(TEXT("LIST ") + listedPath(job.sourcePath), Address, Port, Reports,
                      [&](FSocket& Data) { readDataConnection(Data, Listing); }))
        return {};
    TArray<FString> Lines;
    Listing.ParseIntoArray(Lines, TEXT("\n"), true);
    Reports.success(Lines);
    return Lines;
}

// The listing is decoded once it is whole: a character whose bytes straddle two reads must not be decoded in
// halves. Each read counts up to its first zero byte.
void FTarnwickThread::readDataConnection(FSocket& data, FString& listing)
{
    TArray<uint8> Bytes;
    uint32 Pending = 0;
    while (running && waitForData(data, ListingSilenceTicks, Pending) == EDataWait::Data)
    {
        const int32 Start = Bytes.Num();
        Bytes.SetNumUninitialized(Start + static_cast<int32>(Pending));
        int32 Read = 0;
        if (!data.Recv(Bytes.GetData() + Start, static_cast<int32>(Pending), Read))
            Read = 0;
        const void* Zero = std::memchr(Bytes.GetData() + Start, 0, static_cast<size_t>(Read));
        Bytes.SetNum(Zero ? static_cast<int32>(static_cast<const uint8*>(Zero) - Bytes.GetData()) : Start + Read);
    }
    listing += utf8ToString(reinterpret_cast<const char*>(Bytes.GetData()), Bytes.Num());
    if (!running && logging)
        UE_LOG(LogTemp, Display, TEXT("FTP Server:< %s"), *listing);
}
