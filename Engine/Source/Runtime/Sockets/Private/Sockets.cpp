/*
 * Wraps the system's socket calls in address, socket, subsystem and host lookup objects. A caller
 * gets a subsystem by name, has it make a socket and fill an address, then connects or sends with
 * that pair. Socket methods report failure by returning false and leave the reason in errno, which
 * getLastErrorCode reads on the same thread. A socket owns its descriptor, and -1 marks it as
 * closed. Lookups run on a thread of their own and publish their result through a shared state
 * with a completion flag.
 */
#include "Sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

FName FNetworkProtocolTypes::IPv4()
{
    static const FName Name(TEXT("IPv4"));
    return Name;
}

FName FNetworkProtocolTypes::IPv6()
{
    static const FName Name(TEXT("IPv6"));
    return Name;
}

FName socketTypeStream()
{
    static const FName Name(TEXT("Stream"));
    return Name;
}

FName socketTypeDatagram()
{
    static const FName Name(TEXT("DGram"));
    return Name;
}

// The text is tried as IPv4 first, then as IPv6, so "::1" reaches the second branch and a host
// name fails both. On failure the method returns before any write to the address.
void FInternetAddr::setIpText(const FString& Text, bool& bIsValid)
{
    const std::string Narrow = Text.ToUtf8();
    // Saved because setRaw clears the whole storage, port included. Restoring it at the end lets
    // callers set address and port in either order.
    const int32 Port = getPort();
    in_addr V4{};
    in6_addr V6{};
    bIsValid = true;
    if (inet_pton(AF_INET, Narrow.c_str(), &V4) == 1)
    {
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr = V4;
        setRaw(reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
    }
    else if (inet_pton(AF_INET6, Narrow.c_str(), &V6) == 1)
    {
        sockaddr_in6 Address{};
        Address.sin6_family = AF_INET6;
        Address.sin6_addr = V6;
        setRaw(reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
    }
    else
    {
        bIsValid = false;
        return;
    }
    setPort(Port);
}

// Only the low 16 bits of Port are kept: 65589 would be stored as 53.
void FInternetAddr::setPort(int32 Port)
{
    if (Storage.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&Storage)->sin6_port = htons(static_cast<uint16>(Port));
    else
    {
        Storage.ss_family = Storage.ss_family ? Storage.ss_family : AF_INET;
        reinterpret_cast<sockaddr_in*>(&Storage)->sin_port = htons(static_cast<uint16>(Port));
    }
}

int32 FInternetAddr::getPort() const
{
    if (Storage.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_port);
    if (Storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&Storage)->sin_port);
    return 0;
}

FName FInternetAddr::protocolType() const
{
    return Storage.ss_family == AF_INET6 ? FNetworkProtocolTypes::IPv6() : FNetworkProtocolTypes::IPv4();
}

FString FInternetAddr::addressToText(bool bAppendPort) const
{
    char Buffer[INET6_ADDRSTRLEN] = {};
    if (Storage.ss_family == AF_INET6)
    {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&Storage)->sin6_addr, Buffer, sizeof(Buffer));
        return bAppendPort ? FString::Printf(TEXT("[%s]:%d"), Buffer, getPort()) : FString(Buffer);
    }
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&Storage)->sin_addr, Buffer, sizeof(Buffer));
    return bAppendPort ? FString::Printf(TEXT("%s:%d"), Buffer, getPort()) : FString(Buffer);
}

// The kernel checks the length against the family, so it must be the size of the actual address
// type, not of the larger storage. An unset address counts as IPv4.
socklen_t FInternetAddr::rawLength() const
{
    return Storage.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

void FInternetAddr::setRaw(const sockaddr* Address, socklen_t Length)
{
    // Cleared first so that a short IPv4 address written over an IPv6 one leaves no old bytes
    // behind. The copy below is capped at the size of the storage.
    Storage = sockaddr_storage{};
    std::memcpy(&Storage, Address, std::min<size_t>(Length, sizeof(Storage)));
}

// Takes over the descriptor: the destructor closes it, so nobody else may.
FSocket::FSocket(int InDescriptor, FName InSocketType, FString InDescription, FName InProtocol,
                 ISocketSubsystem* InSubsystem)
    : Descriptor(InDescriptor), SocketType(InSocketType), Description(std::move(InDescription)),
      Protocol(InProtocol), Subsystem(InSubsystem)
{
}

FSocket::~FSocket() { closeSocket(); }

bool FSocket::connectTo(const FInternetAddr& Address)
{
    if (Descriptor < 0)
        return false;
    int Result;
    do
    {
        Result = ::connect(Descriptor, Address.raw(), Address.rawLength());
    } while (Result != 0 && errno == EINTR);
    if (Result == 0 && SocketType == socketTypeStream())
    {
        // Turns off the delay that gathers small writes into larger segments. The result is
        // ignored, so a refusal does not fail the connection.
        const int On = 1;
        ::setsockopt(Descriptor, IPPROTO_TCP, TCP_NODELAY, &On, sizeof(On));
    }
    return Result == 0;
}

bool FSocket::bind(const FInternetAddr& Address)
{
    return Descriptor >= 0 && ::bind(Descriptor, Address.raw(), Address.rawLength()) == 0;
}

// True does not mean that all went out: a stream may take fewer than Count bytes, and the caller
// must send the rest starting at BytesSent.
bool FSocket::Send(const uint8* Data, int32 Count, int32& BytesSent)
{
    BytesSent = 0;
    if (Descriptor < 0)
        return false;
    ssize_t Sent;
    do
    {
        // Without MSG_NOSIGNAL, writing to a stream whose peer has closed raises SIGPIPE, which
        // ends the process by default. With it the call just fails.
        Sent = ::send(Descriptor, Data, static_cast<size_t>(Count), MSG_NOSIGNAL);
    } while (Sent < 0 && errno == EINTR);
    if (Sent < 0)
        return false;
    BytesSent = static_cast<int32>(Sent);
    return true;
}

bool FSocket::SendTo(const uint8* Data, int32 Count, int32& BytesSent, const FInternetAddr& Destination)
{
    BytesSent = 0;
    if (Descriptor < 0)
        return false;
    const ssize_t Sent =
        ::sendto(Descriptor, Data, static_cast<size_t>(Count), MSG_NOSIGNAL, Destination.raw(), Destination.rawLength());
    if (Sent < 0)
        return false;
    BytesSent = static_cast<int32>(Sent);
    return true;
}

bool FSocket::Recv(uint8* Data, int32 BufferSize, int32& BytesRead, ESocketReceiveFlags::Type Flags)
{
    BytesRead = 0;
    if (Descriptor < 0)
        return false;
    ssize_t Read;
    do
    {
        // Peek leaves the bytes queued, so the next Recv returns them again.
        Read = ::recv(Descriptor, Data, static_cast<size_t>(BufferSize), Flags == ESocketReceiveFlags::Peek ? MSG_PEEK : 0);
    } while (Read < 0 && errno == EINTR);
    // A stream whose peer has closed reads 0 bytes: that is no data, not success.
    if (Read <= 0)
        return Read == 0 && BufferSize == 0;
    BytesRead = static_cast<int32>(Read);
    return true;
}

// Never blocks, even on a blocking socket, so callers that want to wait call Wait first. An empty
// datagram is a success with BytesRead 0, and whatever part of a datagram exceeds BufferSize is
// lost.
bool FSocket::RecvFrom(uint8* Data, int32 BufferSize, int32& BytesRead, FInternetAddr& Source)
{
    BytesRead = 0;
    if (Descriptor < 0)
        return false;
    // Received into a local so that Source keeps its old value when nothing was read.
    sockaddr_storage From{};
    socklen_t FromLength = sizeof(From);
    const ssize_t Read = ::recvfrom(Descriptor, Data, static_cast<size_t>(BufferSize), MSG_DONTWAIT,
                                    reinterpret_cast<sockaddr*>(&From), &FromLength);
    if (Read < 0)
        return false;
    Source.setRaw(reinterpret_cast<sockaddr*>(&From), FromLength);
    BytesRead = static_cast<int32>(Read);
    return true;
}

bool FSocket::Wait(ESocketWaitConditions::Type Condition, int64 WaitTicks)
{
    if (Descriptor < 0)
        return false;
    pollfd Poll{};
    Poll.fd = Descriptor;
    Poll.events = Condition == ESocketWaitConditions::WaitForRead    ? POLLIN
                  : Condition == ESocketWaitConditions::WaitForWrite ? POLLOUT
                                                                     : (POLLIN | POLLOUT);
    // Ticks are rounded up to whole milliseconds: 1000000 ticks give 100 ms, and 1 tick gives 1 ms
    // instead of a poll that returns at once. Zero or negative ticks only check the present state.
    const int TimeoutMs = static_cast<int>(std::max<int64>(0, (WaitTicks + 9999) / 10000));
    int Result;
    do
    {
        Result = ::poll(&Poll, 1, TimeoutMs);
    } while (Result < 0 && errno == EINTR);
    // poll reports POLLHUP and POLLERR unasked. They count as ready for each condition, so the
    // caller goes on to the read or write that reveals the failure.
    return Result > 0 && (Poll.revents & (Poll.events | POLLHUP | POLLERR)) != 0;
}

// A closed peer and an idle one both give false here; connectionState tells them apart.
bool FSocket::hasPendingData(uint32& PendingDataSize)
{
    PendingDataSize = 0;
    int Waiting = 0;
    if (Descriptor < 0 || ::ioctl(Descriptor, FIONREAD, &Waiting) != 0)
        return false;
    PendingDataSize = static_cast<uint32>(Waiting);
    return Waiting > 0;
}

ESocketConnectionState FSocket::connectionState()
{
    if (Descriptor < 0)
        return ESocketConnectionState::NotConnected;
    uint8 Byte;
    // Peeks at one byte, so no data is taken from later reads. Bytes still unread keep the answer
    // at Connected even after the peer has closed; only once they are drained does the read give
    // 0.
    const ssize_t Read = ::recv(Descriptor, &Byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (Read > 0)
        return ESocketConnectionState::Connected;
    if (Read == 0)
        return ESocketConnectionState::ConnectionError;
    // Nothing to read right now, or an interrupted call, says nothing against the connection.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return ESocketConnectionState::Connected;
    return errno == ENOTCONN ? ESocketConnectionState::NotConnected : ESocketConnectionState::ConnectionError;
}

// May be called again: the second call finds -1 and returns false. An explicit close followed by
// destroySocket therefore closes the descriptor once.
bool FSocket::closeSocket()
{
    if (Descriptor < 0)
        return false;
    const bool Closed = ::close(Descriptor) == 0;
    // Reset even if close failed, since the number may soon belong to another open file, which a
    // second close would hit.
    Descriptor = -1;
    return Closed;
}

bool FSocket::peerAddress(FInternetAddr& OutAddress) const
{
    sockaddr_storage Peer{};
    socklen_t Length = sizeof(Peer);
    if (Descriptor < 0 || ::getpeername(Descriptor, reinterpret_cast<sockaddr*>(&Peer), &Length) != 0)
        return false;
    OutAddress.setRaw(reinterpret_cast<sockaddr*>(&Peer), Length);
    return true;
}

namespace
{
// The result tells whether the request was accepted, while NewSize is read back because the kernel
// may choose another size. Linux, for one, doubles the request, within a limit.
bool setBufferSize(int Descriptor, int Option, int32 Size, int32& NewSize)
{
    const bool Set = ::setsockopt(Descriptor, SOL_SOCKET, Option, &Size, sizeof(Size)) == 0;
    socklen_t Length = sizeof(NewSize);
    ::getsockopt(Descriptor, SOL_SOCKET, Option, &NewSize, &Length);
    return Set;
}

bool setFlag(int Descriptor, int Option, bool Value)
{
    const int On = Value ? 1 : 0;
    return ::setsockopt(Descriptor, SOL_SOCKET, Option, &On, sizeof(On)) == 0;
}
} // namespace

bool FSocket::setReceiveBufferSize(int32 Size, int32& NewSize) { return setBufferSize(Descriptor, SO_RCVBUF, Size, NewSize); }

bool FSocket::setSendBufferSize(int32 Size, int32& NewSize) { return setBufferSize(Descriptor, SO_SNDBUF, Size, NewSize); }

bool FSocket::setNonBlocking(bool bIsNonBlocking)
{
    // F_SETFL replaces the status flags as a set, so the current ones are read first and only
    // O_NONBLOCK changes.
    const int Flags = ::fcntl(Descriptor, F_GETFL, 0);
    return Flags >= 0 &&
           ::fcntl(Descriptor, F_SETFL, bIsNonBlocking ? (Flags | O_NONBLOCK) : (Flags & ~O_NONBLOCK)) == 0;
}

bool FSocket::setSendTimeout(int64 WaitTicks)
{
    const int64 Microseconds = std::max<int64>(0, WaitTicks / 10);
    // Split because the microsecond part must stay below one million: 25000000 ticks are 2500000
    // microseconds, stored as 2 s and 500000. A limit of zero, from fewer than 10 ticks, means no
    // time limit to the kernel.
    const timeval Limit{static_cast<time_t>(Microseconds / 1000000), static_cast<suseconds_t>(Microseconds % 1000000)};
    return Descriptor >= 0 && ::setsockopt(Descriptor, SOL_SOCKET, SO_SNDTIMEO, &Limit, sizeof(Limit)) == 0;
}

bool FSocket::setReuseAddr(bool bAllowReuse) { return setFlag(Descriptor, SO_REUSEADDR, bAllowReuse); }

// Without this option the system refuses sends to a broadcast address.
bool FSocket::setBroadcast(bool bAllowBroadcast) { return setFlag(Descriptor, SO_BROADCAST, bAllowBroadcast); }

FSocket* ISocketSubsystem::createSocket(FName SocketType, const FString& Description, FName ProtocolType)
{
    const int Family = ProtocolType == FNetworkProtocolTypes::IPv6() ? AF_INET6 : AF_INET;
    int Type;
    if (SocketType == socketTypeStream())
        Type = SOCK_STREAM;
    else if (SocketType == socketTypeDatagram())
        Type = SOCK_DGRAM;
    else
        return nullptr;
    // Setting close-on-exec in the same call leaves no moment in which a program started by
    // another thread could inherit the descriptor.
    const int Descriptor = ::socket(Family, Type | SOCK_CLOEXEC, 0);
    if (Descriptor < 0)
        return nullptr;
    return new FSocket(Descriptor, SocketType, Description, ProtocolType, this);
}

// Deleting also closes the descriptor, so any thread still reading the socket must be stopped
// first, as UDNSClientFTP::releaseQuery does with its receiver.
void ISocketSubsystem::destroySocket(FSocket* Socket) { delete Socket; }

FInternetAddrRef ISocketSubsystem::newAddress() { return std::make_shared<FInternetAddr>(); }

// errno is kept per thread and a successful call need not reset it. Ask directly after the failed
// call, on the same thread, before anything else can overwrite it.
ESocketErrors ISocketSubsystem::getLastErrorCode() const
{
    if (errno == 0)
        return ESocketErrors::NoError;
    return errno == EAGAIN || errno == EWOULDBLOCK ? ESocketErrors::WouldBlock : ESocketErrors::Other;
}

namespace
{
// The lookup runs on a detached thread that shares its state with the request, so a request given up early
// costs nothing but the thread finishing on its own.
class FSystemResolveInfo : public FResolveInfo
{
public:
    explicit FSystemResolveInfo(std::string HostName) : State(std::make_shared<FState>())
    {
        // The thread holds its own reference to the state and its own copy of the name, so both
        // outlive a request that is destroyed early.
        std::thread([State = State, HostName = std::move(HostName)] {
            addrinfo Hints{};
            Hints.ai_family = AF_UNSPEC;
            // Naming one socket type keeps each address from being listed once per type.
            Hints.ai_socktype = SOCK_STREAM;
            addrinfo* Results = nullptr;
            const int Error = ::getaddrinfo(HostName.c_str(), nullptr, &Hints, &Results);
            if (Error == 0)
            {
                // IPv4 first, as the engine's lookup answers it where a name has both.
                const addrinfo* Chosen = Results;
                for (const addrinfo* It = Results; It; It = It->ai_next)
                {
                    if (It->ai_family == AF_INET)
                    {
                        Chosen = It;
                        break;
                    }
                }
                // Copied before the list is freed, because Chosen points into it. With no IPv4
                // entry it is still the first result.
                State->Address.setRaw(Chosen->ai_addr, Chosen->ai_addrlen);
                ::freeaddrinfo(Results);
            }
            State->ErrorCode = Error;
            // Must come last: the release store pairs with the acquire load in requestIsComplete,
            // so whoever sees true also sees the finished error code and address.
            State->Complete.store(true, std::memory_order_release);
        }).detach();
    }

    bool requestIsComplete() const override { return State->Complete.load(std::memory_order_acquire); }
    // Also 0 while the lookup is running, so 0 means success only once requestIsComplete is true.
    int32 requestErrorCode() const override { return requestIsComplete() ? State->ErrorCode : 0; }
    // Read this only after completion, as the thread may be writing it until then. After a failed
    // lookup it is an unset address.
    const FInternetAddr& requestAddress() const override { return State->Address; }

private:
    struct FState
    {
        std::atomic<bool> Complete{false};
        int32 ErrorCode = 0;
        FInternetAddr Address;
    };
    std::shared_ptr<FState> State;
};
} // namespace

// HostName must not be null. It is copied before the method returns, so the caller's buffer need
// not last.
std::unique_ptr<FResolveInfo> ISocketSubsystem::resolveHostAsync(const char* HostName)
{
    return std::make_unique<FSystemResolveInfo>(HostName);
}

// Each later call hands out the same two objects, so the result can be compared with a socket's
// getSubsystem.
ISocketSubsystem* socketSubsystemByName(const TCHAR* Name)
{
    // Both are the system's own sockets here; they are two objects so that a caller can tell which made a socket.
    // Threads may still use them while the program exits, so they are never destroyed.
    static ISocketSubsystem& DefaultSubsystem = *new ISocketSubsystem(FName(TEXT("DEFAULT")));
    static ISocketSubsystem& SystemSubsystem = *new ISocketSubsystem(FName(TEXT("WINDOWS")));
    if (!Name || !*Name)
        return &DefaultSubsystem;
    const FName Wanted(Name);
    if (Wanted == SystemSubsystem.getName())
        return &SystemSubsystem;
    if (Wanted == DefaultSubsystem.getName())
        return &DefaultSubsystem;
    return nullptr;
}
