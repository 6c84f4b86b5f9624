/*
 * Runs the socket layer against real loopback sockets made with plain POSIX calls, so that the far
 * end of each exchange does not depend on the code under test. The stream test connects to an
 * FListener through connectTo, accepts the peer by hand and follows the data in both directions up
 * to the peer's close. The UDP test first learns the tested socket's address from a datagram it
 * sent, then lets a receiver thread deliver the replies to a weakly bound owner. Sockets from a
 * subsystem go back to a subsystem through destroySocket, while raw descriptors are closed
 * directly.
 */
#include "EngineTestSupport.h"
#include "Sockets.h"
#include "UdpSocketBuilder.h"
#include "UdpSocketReceiver.h"
#include "UObject/Class.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A listening loopback socket on a free port.
struct FListener
{
    int Descriptor = -1;
    int32 Port = 0;

    // The zeroed address leaves the port at 0, which makes bind pick a free one; getsockname then
    // reads the chosen port back into the same storage. Length must match the family, since bind
    // takes it as the address size and getsockname as the room available.
    explicit FListener(int Family)
    {
        Descriptor = ::socket(Family, SOCK_STREAM, 0);
        sockaddr_storage Address{};
        socklen_t Length;
        if (Family == AF_INET6)
        {
            auto* V6 = reinterpret_cast<sockaddr_in6*>(&Address);
            V6->sin6_family = AF_INET6;
            V6->sin6_addr = in6addr_loopback;
            Length = sizeof(*V6);
        }
        else
        {
            auto* V4 = reinterpret_cast<sockaddr_in*>(&Address);
            V4->sin_family = AF_INET;
            V4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            Length = sizeof(*V4);
        }
        ::bind(Descriptor, reinterpret_cast<sockaddr*>(&Address), Length);
        ::listen(Descriptor, 4);
        ::getsockname(Descriptor, reinterpret_cast<sockaddr*>(&Address), &Length);
        // The port sits in the address in network byte order; Port keeps it in host order, as
        // connectTo hands it to setPort.
        Port = ntohs(Family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&Address)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&Address)->sin_port);
    }
    ~FListener() { ::close(Descriptor); }
    // Blocks until a connection is queued. The kernel completes the handshake for a listening
    // socket by itself, so a test can connect first and accept afterwards on the same thread. The
    // caller closes the returned descriptor.
    int accept() { return ::accept(Descriptor, nullptr, nullptr); }
};

// Makes a stream socket of the protocol that the address text implies and connects it. The
// expectations here record a failure without stopping, so the result can be null and the caller
// has to check it. The caller also has to destroy the socket through its subsystem.
FSocket* connectTo(const TCHAR* Ip, int32 Port)
{
    ISocketSubsystem* Subsystem = socketSubsystemByName();
    FInternetAddrRef Address = Subsystem->newAddress();
    bool Valid = false;
    Address->setIpText(Ip, Valid);
    Address->setPort(Port);
    EXPECT_TRUE(Valid);
    FSocket* Socket = Subsystem->createSocket(socketTypeStream(), TEXT("test"), Address->protocolType());
    EXPECT_TRUE(Socket && Socket->connectTo(*Address));
    return Socket;
}
} // namespace

TEST(SocketTests, AddressLiterals)
{
    struct
    {
        const TCHAR* Text;
        bool Valid;
        const TCHAR* Protocol;
    } Cases[] = {{TEXT("127.0.0.1"), true, TEXT("IPv4")}, {TEXT("::1"), true, TEXT("IPv6")},
                 {TEXT("fe80::1:2"), true, TEXT("IPv6")}, {TEXT("1.2.3"), false, TEXT("IPv4")},
                 {TEXT("a.b.c.d"), false, TEXT("IPv4")},  {TEXT("1:2"), false, TEXT("IPv4")}};
    for (const auto& Case : Cases)
    {
        FInternetAddr Address;
        // Starts as the opposite of the expected answer, so a setIpText that leaves the flag
        // unwritten fails the case.
        bool Valid = !Case.Valid;
        Address.setIpText(Case.Text, Valid);
        Address.setPort(21);
        EXPECT_EQ(Valid, Case.Valid) << FString(Case.Text).ToUtf8();
        // Refused texts are checked too: the address then reports IPv4, even for "1:2" with its
        // colon.
        EXPECT_EQ(Address.protocolType(), FName(Case.Protocol)) << FString(Case.Text).ToUtf8();
        if (Case.Valid)
        {
            // The false argument leaves out the port set above, so the text has to come back
            // exactly as it was given.
            EXPECT_EQ(Address.addressToText(false), FString(Case.Text));
        }
    }
}

TEST(SocketTests, StreamOverIPv4AndIPv6SeesDataAndPeerClose)
{
    for (int Family : {AF_INET, AF_INET6})
    {
        FListener Listener(Family);
        FSocket* Socket = connectTo(Family == AF_INET ? TEXT("127.0.0.1") : TEXT("::1"), Listener.Port);
        ASSERT_NE(Socket, nullptr);
        const int Peer = Listener.accept();
        FInternetAddr PeerAddress;
        ASSERT_TRUE(Socket->peerAddress(PeerAddress));
        EXPECT_EQ(PeerAddress.addressToText(false), FString(Family == AF_INET ? TEXT("127.0.0.1") : TEXT("::1")));

        uint32 Pending = 1;
        EXPECT_FALSE(Socket->hasPendingData(Pending));
        EXPECT_EQ(Socket->connectionState(), ESocketConnectionState::Connected);
        ASSERT_EQ(::send(Peer, "hello", 5, 0), 5);
        // The bytes may still be on their way when send returns, so the read waits until the
        // socket is readable.
        EXPECT_TRUE(Socket->Wait(ESocketWaitConditions::WaitForRead, 5 * 10000000LL));
        uint8 Buffer[16];
        int32 Read = 0;
        ASSERT_TRUE(Socket->Recv(Buffer, sizeof(Buffer), Read));
        // Recv adds no terminator; the count it reports sets the string's length.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(Buffer), Read), "hello");

        int32 Sent = 0;
        EXPECT_TRUE(Socket->Send(reinterpret_cast<const uint8*>("ok"), 2, Sent));
        EXPECT_EQ(Sent, 2);
        char Echo[2];
        // MSG_WAITALL blocks until both bytes are in. Taking them off also matters for the close
        // below: on Linux, closing a TCP socket with unread data resets the connection instead of
        // ending the stream normally.
        EXPECT_EQ(::recv(Peer, Echo, 2, MSG_WAITALL), 2);

        ::close(Peer);
        // An end of stream counts as readable, so the wait succeeds although no data is left. The
        // state and Recv are what tell the close apart from data: "hello" was already drained, so
        // Recv has nothing to return and fails.
        EXPECT_TRUE(Socket->Wait(ESocketWaitConditions::WaitForRead, 5 * 10000000LL));
        EXPECT_EQ(Socket->connectionState(), ESocketConnectionState::ConnectionError);
        EXPECT_FALSE(Socket->Recv(Buffer, sizeof(Buffer), Read));
        Socket->getSubsystem()->destroySocket(Socket);
    }
}

TEST(SocketTests, SubsystemsAreTwoAndNamed)
{
    ISocketSubsystem* Default = socketSubsystemByName();
    ISocketSubsystem* System = socketSubsystemByName(TEXT("WINDOWS"));
    EXPECT_NE(Default, System);
    EXPECT_EQ(System->getName(), FName(TEXT("WINDOWS")));
    // An unknown name gives null and does not fall back to the default subsystem.
    EXPECT_EQ(socketSubsystemByName(TEXT("NOSUCH")), nullptr);
    FSocket* Socket = System->createSocket(socketTypeStream(), TEXT("x"), FNetworkProtocolTypes::IPv4());
    EXPECT_EQ(Socket->getSubsystem(), System);
    System->destroySocket(Socket);
}

TEST(SocketTests, HostLookupAnswersLocalhost)
{
    // Starts a lookup and pumps until it completes or 30 seconds pass. The request is handed back
    // to the caller because the error code and the address are read from it.
    auto Lookup = [](const char* Name) {
        std::unique_ptr<FResolveInfo> Request = socketSubsystemByName(TEXT("WINDOWS"))->resolveHostAsync(Name);
        EXPECT_TRUE(pumpUntil([&] { return Request->requestIsComplete(); }, 30));
        return Request;
    };
    auto Found = Lookup("localhost");
    EXPECT_EQ(Found->requestErrorCode(), 0);
    EXPECT_EQ(Found->requestAddress().addressToText(false), FString(TEXT("127.0.0.1")));
}

namespace
{
// An owner with no behaviour of its own; the UDP test needs an object that garbage collection can
// take away while a handler is still bound to it.
class UTestOwner : public UObject
{
    DECLARE_ENGINE_CLASS(UTestOwner, UObject)
public:
    explicit UTestOwner(const FObjectInitializer& Initializer) : UObject(Initializer) {}
};
IMPLEMENT_ENGINE_CLASS(UTestOwner, "/Script/Tests", CLASS_None)
} // namespace

TEST(SocketTests, UdpReceiverDeliversDatagramsToALiveOwnerOnly)
{
    startEngineForTests();
    FSocket* Socket = FUdpSocketBuilder(TEXT("")).AsNonBlocking().AsReusable().WithBroadcast().buildUdpSocket();
    ASSERT_NE(Socket, nullptr);
    // A datagram to a loopback listener binds the socket; the listener answers to the port that sent it.
    const int Peer = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in PeerAddress{};
    PeerAddress.sin_family = AF_INET;
    PeerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(Peer, reinterpret_cast<sockaddr*>(&PeerAddress), sizeof(PeerAddress));
    socklen_t Length = sizeof(PeerAddress);
    ::getsockname(Peer, reinterpret_cast<sockaddr*>(&PeerAddress), &Length);
    FInternetAddr To;
    bool Valid;
    To.setIpText(TEXT("127.0.0.1"), Valid);
    // setPort takes host order, while the sockaddr holds the port in network order.
    To.setPort(ntohs(PeerAddress.sin_port));
    int32 Sent = 0;
    ASSERT_TRUE(Socket->SendTo(reinterpret_cast<const uint8*>("q"), 1, Sent, To));
    char Byte;
    // Receives the address that the tested socket sent from, which is where the later datagrams
    // go.
    sockaddr_in From{};
    socklen_t FromLength = sizeof(From);
    ASSERT_EQ(::recvfrom(Peer, &Byte, 1, 0, reinterpret_cast<sockaddr*>(&From), &FromLength), 1);

    // Held by nothing but this raw pointer, which does not keep it alive, so the collection
    // further down can destroy it.
    UTestOwner* Owner = NewObject<UTestOwner>(GetTransientPackage());
    // Atomic because the handler adds to it while the test's thread polls it.
    std::atomic<int32> Received{0};
    std::atomic<uint16> SenderPort{0};
    {
        // The inner scope ends the receiver, and with it its thread, before the final count is
        // read and before the socket it reads from is destroyed.
        FUdpSocketReceiver Receiver(Socket, 1000000, TEXT("TestReceiver"));
        Receiver.bindWeak(Owner, [&](const TArray<uint8>& Data, const FIPv4Endpoint& Sender) {
            Received += Data.Num();
            SenderPort = Sender.Port;
        });
        Receiver.Start();
        ::sendto(Peer, "abc", 3, 0, reinterpret_cast<sockaddr*>(&From), FromLength);
        ASSERT_TRUE(pumpUntil([&] { return Received == 3; }));
        EXPECT_EQ(SenderPort, ntohs(PeerAddress.sin_port));

        collectGarbage(); // the owner is gone; later datagrams reach nobody
        ::sendto(Peer, "defg", 4, 0, reinterpret_cast<sockaddr*>(&From), FromLength);
        ::sendto(Peer, "", 0, 0, reinterpret_cast<sockaddr*>(&From), FromLength);
        // Once the receiver's thread has taken "defg" off the socket it has also passed it on or dropped it: the
        // receiver's end waits for that thread.
        uint32 Pending = 0;
        ASSERT_TRUE(pumpUntil([&] { return !Socket->hasPendingData(Pending); }));
    }
    // Received adds up bytes, not datagrams: "abc" made it 3, and a delivered "defg" would have
    // made it 7.
    EXPECT_EQ(Received, 3);
    ::close(Peer);
    socketSubsystemByName(TEXT("WINDOWS"))->destroySocket(Socket);
}
