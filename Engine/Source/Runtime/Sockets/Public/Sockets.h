#pragma once

#include "CoreMinimal.h"
#include "UObject/NameTypes.h"

#include <memory>
#include <sys/socket.h>

class ISocketSubsystem;

namespace ESocketWaitConditions
{
enum Type
{
    WaitForRead,
    WaitForWrite,
    WaitForReadOrWrite,
};
}

namespace ESocketReceiveFlags
{
enum Type
{
    None = 0,
    Peek = 2,
};
}

// Why the calling thread's last socket call failed.
enum class ESocketErrors : uint8
{
    NoError,
    // A non-blocking socket could take or give nothing now.
    WouldBlock,
    Other,
};

enum class ESocketConnectionState
{
    NotConnected,
    Connected,
    // The peer closed the connection or it failed.
    ConnectionError,
};

namespace FNetworkProtocolTypes
{
FName IPv4();
FName IPv6();
} // namespace FNetworkProtocolTypes

// Socket type names of the socket subsystem.
FName socketTypeStream();
FName socketTypeDatagram();

// An IPv4 or IPv6 address with a port.
class FInternetAddr
{
public:
    // Takes a numeric IPv4 or IPv6 literal; IsValid says whether it was one (the address is unchanged if not).
    void setIpText(const FString& Text, bool& bIsValid);
    void setPort(int32 Port);
    int32 getPort() const;
    // IPv4 or IPv6; IPv4 for an address that was never set.
    FName protocolType() const;
    // The numeric address, with ":port" (or "[addr]:port" for IPv6) when AppendPort is set.
    FString addressToText(bool bAppendPort) const;
    bool isValid() const { return Storage.ss_family != 0; }

    const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&Storage); }
    socklen_t rawLength() const;
    void setRaw(const sockaddr* Address, socklen_t Length);

private:
    sockaddr_storage Storage{};
};

using FInternetAddrRef = std::shared_ptr<FInternetAddr>;

// A socket of the system's own implementation, made and destroyed by a socket subsystem.
class FSocket
{
public:
    FSocket(int Descriptor, FName InSocketType, FString InDescription, FName InProtocol, ISocketSubsystem* InSubsystem);
    ~FSocket();
    FSocket(const FSocket&) = delete;
    FSocket& operator=(const FSocket&) = delete;

    // Blocking connect; true when connected.
    bool connectTo(const FInternetAddr& Address);
    bool bind(const FInternetAddr& Address);
    bool Send(const uint8* Data, int32 Count, int32& BytesSent);
    bool SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination);
    bool Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags = ESocketReceiveFlags::None);
    bool RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source);
    // Waits up to WaitTicks (100 ns each) for the condition; true when it holds (a closed or failed socket counts
    // as readable).
    bool Wait(ESocketWaitConditions::Type Condition, int64 WaitTicks);
    // True with the number of bytes waiting, false when none wait.
    bool hasPendingData(uint32& PendingDataSize);
    // Asks without blocking whether the connection still stands.
    ESocketConnectionState connectionState();
    bool closeSocket();
    bool peerAddress(FInternetAddr& OutAddress) const;
    bool setReceiveBufferSize(int32 Size, int32& NewSize);
    bool setSendBufferSize(int32 Size, int32& NewSize);
    bool setNonBlocking(bool bIsNonBlocking);
    // A blocking send waits at most WaitTicks (100 ns each) for room: then it answers what went, or fails as
    // WouldBlock when nothing did.
    bool setSendTimeout(int64 WaitTicks);
    bool setReuseAddr(bool bAllowReuse);
    bool setBroadcast(bool bAllowBroadcast);

    FName getSocketType() const { return SocketType; }
    const FString& getDescription() const { return Description; }
    FName getProtocol() const { return Protocol; }
    ISocketSubsystem* getSubsystem() const { return Subsystem; }

private:
    int Descriptor;
    FName SocketType;
    FString Description;
    FName Protocol;
    ISocketSubsystem* Subsystem;
};

// An asynchronous host lookup, running on a thread of its own.
class FResolveInfo
{
public:
    virtual ~FResolveInfo() = default;
    virtual bool requestIsComplete() const = 0;
    // 0 when the name was resolved.
    virtual int32 requestErrorCode() const = 0;
    virtual const FInternetAddr& requestAddress() const = 0;
};

class ISocketSubsystem
{
public:
    explicit ISocketSubsystem(FName InName) : Name(InName) {}
    virtual ~ISocketSubsystem() = default;

    // Null for an unknown type or protocol, or when the system refuses.
    FSocket* createSocket(FName SocketType, const FString& Description, FName ProtocolType);
    void destroySocket(FSocket* Socket);
    FInternetAddrRef newAddress();
    ESocketErrors getLastErrorCode() const;
    // The lookup's owner deletes the request once it is complete.
    std::unique_ptr<FResolveInfo> resolveHostAsync(const char* HostName);

    FName getName() const { return Name; }

private:
    FName Name;
};

// The subsystem of that name ("WINDOWS" is the system's own implementation), or the default one for null or
// an empty name. Null for an unknown name.
ISocketSubsystem* socketSubsystemByName(const TCHAR* Name = nullptr);
