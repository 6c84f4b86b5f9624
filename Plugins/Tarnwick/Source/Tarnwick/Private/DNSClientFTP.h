#pragma once

#include "CoreMinimal.h"
#include "Containers/Map.h"
#include "UObject/Class.h"
#include "UdpSocketReceiver.h"

#include <atomic>
#include <memory>
#include <mutex>

class FSocket;
class FUdpSocketReceiver;
class ISocketSubsystem;

// The address text of the DNS server that the resolver asks: the environment variable TARNWICK_DNS_SERVER, or a
// public resolver's IPv4 address.
FString dnsServerSetting();

// The library's own DNS resolver over UDP: one A-record query at a time, answers cached per name.
class UDNSClientFTP : public UObject
{
    DECLARE_ENGINE_CLASS(UDNSClientFTP, UObject)
public:
    explicit UDNSClientFTP(const FObjectInitializer& Initializer);
    explicit UDNSClientFTP(FVTableHelper& Helper);
    ~UDNSClientFTP() override;

    // Worker thread. Starts a lookup of Name (or answers it from the cache); the outcome is busy and resolvedIP.
    void resolve(ISocketSubsystem* Subsystem, FString Name, bool UseCache, FString DnsServer);
    bool isBusy() const { return busy; }
    FString getResolvedIP();

    std::atomic<bool> busy{false};

private:
    // Receiver thread: takes the datagram only when it is the reply to the current query.
    void onDnsDataReceived(const TArray<uint8>& Data, const FIPv4Endpoint& Sender);
    // Stops the receiver thread (waiting for it) and then releases the socket it read.
    void releaseQuery();

    FSocket* udpSocket = nullptr;
    std::unique_ptr<FUdpSocketReceiver> udpReceiver;
    // Set before the receiver starts and not changed while it runs, like queryId.
    FIPv4Endpoint serverEndpoint;
    uint16 queryId = 0;
    // Guards resolvedIP, queriedName and dnsCache.
    std::mutex lock;
    FString resolvedIP;
    FString queriedName;
    // Keyed by the name in lower case: names compare without regard to ASCII letter case.
    TMap<FString, FString> dnsCache;
};
