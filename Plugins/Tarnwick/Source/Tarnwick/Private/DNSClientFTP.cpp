#include "DNSClientFTP.h"

#include "DNSMessage.h"
#include "Logging/LogMacros.h"
#include "Sockets.h"
#include "UdpSocketBuilder.h"

#include <cstdlib>
#include <random>

namespace
{
constexpr int32 DnsPort = 53;
constexpr int64 ReceiverWaitTicks = 1000000; // 0.1 s
const TCHAR* const ReceiverThreadName = TEXT("UE4 DNSClient");

// Anyone who can send datagrams from the server's address may answer; only the ID they cannot see keeps them
// from taking over a query, so it must not be guessable.
uint16 randomQueryId()
{
    static std::mutex Lock;
    static std::mt19937 Generator{std::random_device{}()};
    std::lock_guard<std::mutex> Guard(Lock);
    return static_cast<uint16>(std::uniform_int_distribution<uint32>(0, 0xFFFF)(Generator));
}
} // namespace

FString dnsServerSetting()
{
    const char* Configured = std::getenv("TARNWICK_DNS_SERVER");
    return Configured && *Configured ? FString(Configured) : FString(TEXT("8.8.8.8"));
}

UDNSClientFTP::UDNSClientFTP(const FObjectInitializer& Initializer) : UObject(Initializer) {}
UDNSClientFTP::UDNSClientFTP(FVTableHelper& Helper) : UObject(Helper) {}

UDNSClientFTP::~UDNSClientFTP() { releaseQuery(); }

void UDNSClientFTP::releaseQuery()
{
    udpReceiver.reset();
    if (udpSocket)
    {
        udpSocket->closeSocket();
        socketSubsystemByName(TEXT("WINDOWS"))->destroySocket(udpSocket);
        udpSocket = nullptr;
    }
}

void UDNSClientFTP::resolve(ISocketSubsystem* Subsystem, FString Name, bool UseCache, FString DnsServer)
{
    // From here on no handler of an older query can run.
    releaseQuery();
    {
        std::lock_guard<std::mutex> Guard(lock);
        queriedName = Name;
        resolvedIP.Empty();
        busy = true;
        if (UseCache)
        {
            if (const FString* Cached = dnsCache.Find(Name.ToLower()))
            {
                resolvedIP = *Cached;
                busy = false;
                return;
            }
        }
    }

    udpSocket = FUdpSocketBuilder(FString()).AsNonBlocking().AsReusable().WithBroadcast().buildUdpSocket();
    if (!udpSocket)
    {
        UE_LOG(LogTemp, Error, TEXT("UE4 could not init a UDP socket to resolve %s on %s."), *Name, *DnsServer);
        busy = false;
        return;
    }

    // An invalid server text leaves busy set: the caller's wait runs out with an empty result.
    FInternetAddrRef Server = Subsystem->newAddress();
    bool bValid = false;
    Server->setIpText(DnsServer, bValid);
    if (!bValid || Server->protocolType() != FNetworkProtocolTypes::IPv4())
        return;
    Server->setPort(DnsPort);
    serverEndpoint = FIPv4Endpoint(*Server);
    queryId = randomQueryId();

    udpReceiver = std::make_unique<FUdpSocketReceiver>(udpSocket, ReceiverWaitTicks, ReceiverThreadName);
    udpReceiver->bindWeak(this, [this](const TArray<uint8>& Data, const FIPv4Endpoint& Sender)
                          { onDnsDataReceived(Data, Sender); });
    udpReceiver->Start();

    // Not retried: the caller's wait bounds the query.
    const TArray<uint8> Query = buildDnsQuery(queryId, Name);
    int32 Sent = 0;
    udpSocket->SendTo(Query.GetData(), Query.Num(), Sent, *Server);
}

void UDNSClientFTP::onDnsDataReceived(const TArray<uint8>& Data, const FIPv4Endpoint& Sender)
{
    if (!(Sender == serverEndpoint))
        return;
    FString Address;
    if (!parseDnsReply(Data, queryId, Address))
        return;
    {
        std::lock_guard<std::mutex> Guard(lock);
        resolvedIP = Address;
        if (!Address.IsEmpty())
            dnsCache.Add(queriedName.ToLower(), Address);
    }
    busy = false;
}

FString UDNSClientFTP::getResolvedIP()
{
    std::lock_guard<std::mutex> Guard(lock);
    return resolvedIP;
}
