/*
 * Builds datagram sockets from the chosen options, converts socket addresses to IPv4 endpoints and
 * receives datagrams on a thread of its own. Bind the handler before Start, because Run reads it
 * on that thread without a lock.
 */
#include "UdpSocketBuilder.h"
#include "UdpSocketReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>

FSocket* FUdpSocketBuilder::buildUdpSocket() const
{
    ISocketSubsystem* System = socketSubsystemByName(TEXT("WINDOWS"));
    FSocket* Socket = System->createSocket(socketTypeDatagram(), Description, FNetworkProtocolTypes::IPv4());
    if (!Socket)
        return nullptr;
    // Evaluation stops at the first step that fails, and an option that was not asked for counts
    // as success.
    const bool SetUp = Socket->setNonBlocking(!bBlocking) && (!bReusable || Socket->setReuseAddr(true)) &&
                       (!bBroadcast || Socket->setBroadcast(true));
    if (!SetUp)
    {
        System->destroySocket(Socket);
        return nullptr;
    }
    return Socket;
}

FIPv4Endpoint::FIPv4Endpoint(const FInternetAddr& InAddress)
{
    if (InAddress.raw()->sa_family != AF_INET)
        return;
    const auto* V4 = reinterpret_cast<const sockaddr_in*>(InAddress.raw());
    Address = ntohl(V4->sin_addr.s_addr);
    Port = ntohs(V4->sin_port);
}

FString FIPv4Endpoint::ToString() const
{
    return FString::Printf(TEXT("%u.%u.%u.%u:%u"), Address >> 24, (Address >> 16) & 0xFF, (Address >> 8) & 0xFF,
                           Address & 0xFF, Port);
}

FUdpSocketReceiver::FUdpSocketReceiver(FSocket* InSocket, int64 InWaitTicks, const TCHAR* InThreadName)
    : Socket(InSocket), WaitTicks(InWaitTicks), ThreadName(InThreadName)
{
}

FUdpSocketReceiver::~FUdpSocketReceiver()
{
    // Must precede the reset, so that Run sees the flag and can leave its loop. A Wait in progress
    // may delay that by up to WaitTicks.
    bStopping = true;
    Thread.reset();
}

void FUdpSocketReceiver::bindWeak(const UObject* Owner, FHandler Handler)
{
    HandlerOwner = Owner;
    OnDataReceived = std::move(Handler);
}

void FUdpSocketReceiver::Start()
{
    if (!Thread)
        Thread.reset(createRunnableThread(this, *ThreadName, 128 * 1024, TPri_AboveNormal, 0));
}

uint32 FUdpSocketReceiver::Run()
{
    TArray<uint8> Datagram;
    Datagram.SetNumUninitialized(MaxDatagramSize);
    while (!bStopping)
    {
        if (!Socket->Wait(ESocketWaitConditions::WaitForRead, WaitTicks))
            continue;
        FInternetAddr Source;
        int32 Read = 0;
        // Empties the socket before waiting again, since several datagrams may have arrived for
        // one wake-up.
        while (!bStopping && Socket->RecvFrom(Datagram.GetData(), MaxDatagramSize, Read, Source))
        {
            // Tested after the read, so datagrams without a live owner are dropped and do not pile
            // up.
            if (!OnDataReceived || !HandlerOwner.IsValid())
                continue;
            // Hands over a copy of just the Read bytes, as the next receive overwrites the buffer.
            OnDataReceived(TArray<uint8>(Datagram.GetData(), Read), FIPv4Endpoint(Source));
        }
    }
    return 0;
}
