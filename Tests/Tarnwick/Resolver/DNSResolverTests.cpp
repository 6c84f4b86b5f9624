// The resolver against real and scripted DNS servers. The process first moves into a network namespace of its
// own that holds only loopback, so that no query can leave the machine and port 53 is free for the servers.
#include "ClientEventRecorder.h"
#include "DNSClientFTP.h"
#include "DNSMessage.h"
#include "EngineTestSupport.h"
#include "LogRecorder.h"
#include "Sockets.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TestScopes.h"
#include "UObject/Class.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using FBytes = std::vector<uint8>;

// Empty once the process runs in its private network.
std::string NetworkSkipReason = "the private network was not set up";

// Must run before any thread starts: unshare moves only the calling thread, and threads inherit its namespace.
std::string enterPrivateNetwork()
{
    if (geteuid() != 0)
        return "making a network namespace needs root";
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET) was refused: ") + std::strerror(errno);
    const int Control = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq Loopback{};
    std::strncpy(Loopback.ifr_name, "lo", IFNAMSIZ - 1);
    bool bUp = Control >= 0 && ioctl(Control, SIOCGIFFLAGS, &Loopback) == 0;
    Loopback.ifr_flags |= IFF_UP;
    bUp = bUp && ioctl(Control, SIOCSIFFLAGS, &Loopback) == 0;
    const std::string Error = std::strerror(errno);
    if (Control >= 0)
        ::close(Control);
    return bUp ? std::string() : "loopback of the new network namespace could not be brought up: " + Error;
}

const char* const DnsmasqPath = "/usr/sbin/dnsmasq";

sockaddr_in endpoint(const char* Ip, uint16 Port)
{
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_port = htons(Port);
    inet_pton(AF_INET, Ip, &Address.sin_addr);
    return Address;
}

// A plain UDP socket of the test's own, to play a server or a forger.
class FUdpPeer
{
public:
    explicit FUdpPeer(const char* Ip, uint16 Port = 0) : Descriptor(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        const sockaddr_in Address = endpoint(Ip, Port);
        bBound = ::bind(Descriptor, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) == 0;
    }
    ~FUdpPeer() { ::close(Descriptor); }
    bool isBound() const { return bBound; }

    // False when nothing arrives within TimeoutMs.
    bool receive(FBytes& Out, sockaddr_in& From, int TimeoutMs = 2000)
    {
        pollfd Poll{Descriptor, POLLIN, 0};
        if (::poll(&Poll, 1, TimeoutMs) != 1)
            return false;
        Out.resize(65536);
        socklen_t Length = sizeof(From);
        const ssize_t Read = ::recvfrom(Descriptor, Out.data(), Out.size(), 0, reinterpret_cast<sockaddr*>(&From), &Length);
        Out.resize(Read < 0 ? 0 : static_cast<size_t>(Read));
        return Read >= 0;
    }
    void sendTo(const FBytes& Datagram, const sockaddr_in& To)
    {
        ::sendto(Descriptor, Datagram.data(), Datagram.size(), 0, reinterpret_cast<const sockaddr*>(&To), sizeof(To));
    }

private:
    int Descriptor;
    bool bBound = false;
};

FBytes toBytes(const TArray<uint8>& Array) { return FBytes(Array.GetData(), Array.GetData() + Array.Num()); }

uint16 idOf(const FBytes& Message) { return Message.size() < 2 ? 0 : static_cast<uint16>(Message[0] << 8 | Message[1]); }

// A reply to Query: the question repeated, then one A record (none when Address is null).
FBytes replyTo(const FBytes& Query, uint16 Id, uint16 Flags, const uint8* Address)
{
    FBytes Reply = Query;
    Reply[0] = static_cast<uint8>(Id >> 8);
    Reply[1] = static_cast<uint8>(Id & 0xFF);
    Reply[2] = static_cast<uint8>(Flags >> 8);
    Reply[3] = static_cast<uint8>(Flags & 0xFF);
    if (Address)
    {
        Reply[7] = 1;
        const FBytes Record = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, Address[0], Address[1], Address[2], Address[3]};
        Reply.insert(Reply.end(), Record.begin(), Record.end());
    }
    return Reply;
}

// dnsmasq on 127.0.0.1 port 53 of the private network, answering only what it is told here.
class FDnsmasq
{
public:
    ~FDnsmasq() { stop(); }

    // Empty once it answers queries, else why not.
    std::string start()
    {
        std::vector<std::string> Arguments = {DnsmasqPath,
                                              "--no-daemon",
                                              "--conf-file=/dev/null",
                                              "--no-resolv",
                                              "--no-hosts",
                                              "--port=53",
                                              "--listen-address=127.0.0.1",
                                              "--bind-interfaces",
                                              "--address=/name.test/10.1.2.3",
                                              "--host-record=host.test,10.1.2.4",
                                              "--cname=alias.test,host.test",
                                              "--log-facility=-"};
        std::vector<char*> Argv;
        for (std::string& Argument : Arguments)
            Argv.push_back(Argument.data());
        Argv.push_back(nullptr);
        // Its output goes to a file that a failure shows.
        char LogPath[] = "/tmp/dnsmasq-test-XXXXXX";
        const int Log = mkstemp(LogPath);
        posix_spawn_file_actions_t Output;
        posix_spawn_file_actions_init(&Output);
        posix_spawn_file_actions_adddup2(&Output, Log, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&Output, Log, STDERR_FILENO);
        const int Spawned = posix_spawn(&Pid, DnsmasqPath, &Output, nullptr, Argv.data(), environ);
        posix_spawn_file_actions_destroy(&Output);
        ::close(Log);
        const std::string Failure = Spawned != 0 ? "dnsmasq could not be started" : awaitAnswers();
        std::ifstream LogFile(LogPath);
        const std::string Logged((std::istreambuf_iterator<char>(LogFile)), std::istreambuf_iterator<char>());
        ::unlink(LogPath);
        if (Spawned != 0)
            Pid = -1;
        return Failure.empty() ? Failure : Failure + ":\n" + Logged;
    }

    void stop()
    {
        if (Pid <= 0)
            return;
        kill(Pid, SIGTERM);
        int Status = 0;
        waitpid(Pid, &Status, 0);
        Pid = -1;
    }

private:
    std::string awaitAnswers()
    {
        // Probe until it answers; each round waits at most 0.1 s for the reply.
        FUdpPeer Probe("127.0.0.1");
        const sockaddr_in Server = endpoint("127.0.0.1", 53);
        for (int Round = 0; Round < 100; ++Round)
        {
            int Status = 0;
            if (waitpid(Pid, &Status, WNOHANG) == Pid)
            {
                Pid = -1;
                return "dnsmasq ended at start";
            }
            Probe.sendTo(toBytes(buildDnsQuery(0x5A5A, TEXT("name.test"))), Server);
            FBytes Reply;
            sockaddr_in From{};
            FString Address;
            if (Probe.receive(Reply, From, 100) && parseDnsReply(TArray<uint8>(Reply.data(), Reply.size()), 0x5A5A, Address))
                return std::string();
        }
        return "dnsmasq did not answer within 10 s";
    }

    pid_t Pid = -1;
};

int32 receiverThreads()
{
    int32 Count = 0;
    for (const auto& Task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream Comm(Task.path() / "comm");
        std::string Name;
        std::getline(Comm, Name);
        Count += Name == "UE4 DNSClient";
    }
    return Count;
}

// A thread that has been joined can still be listed for a moment while the system tears it down; one that was
// never stopped stays listed.
bool receiverThreadsSettleAtMost(int32 Most)
{
    return pumpUntil([Most] { return receiverThreads() <= Most; }, 1.0);
}

int32 openDescriptors()
{
    return static_cast<int32>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                            std::filesystem::directory_iterator()));
}

class DNSResolverTests : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!NetworkSkipReason.empty())
            GTEST_SKIP() << "no private network: " << NetworkSkipReason;
        startEngineForTests();
        Resolver = NewObject<UDNSClientFTP>(GetTransientPackage());
        Resolver->AddToRoot();
    }
    void TearDown() override
    {
        if (!Resolver)
            return;
        Resolver->RemoveFromRoot();
        collectGarbage();
    }

    void startDnsmasq()
    {
        if (access(DnsmasqPath, X_OK) != 0)
            GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq)";
        const std::string Failure = Dnsmasq.start();
        ASSERT_TRUE(Failure.empty()) << Failure;
    }

    void resolve(const TCHAR* Name, bool UseCache = true)
    {
        Resolver->resolve(socketSubsystemByName(), Name, UseCache, TEXT("127.0.0.1"));
    }
    // The caller's wait: at most 1 s for busy to clear.
    bool answeredWithinASecond()
    {
        return pumpUntil([this] { return !Resolver->isBusy(); }, 1.0);
    }
    std::string lookup(const TCHAR* Name)
    {
        resolve(Name);
        EXPECT_TRUE(answeredWithinASecond()) << FString(Name).ToUtf8();
        return Resolver->getResolvedIP().ToUtf8();
    }

    UDNSClientFTP* Resolver = nullptr;
    FDnsmasq Dnsmasq;
};
} // namespace

TEST_F(DNSResolverTests, NamesResolveAndComeBackFromTheCache)
{
    startDnsmasq();
    EXPECT_EQ(lookup(TEXT("name.test")), "10.1.2.3");
    EXPECT_EQ(lookup(TEXT("alias.test")), "10.1.2.4");

    // With the server gone only the cache can answer, and it does so before resolve returns.
    Dnsmasq.stop();
    resolve(TEXT("NAME.Test"));
    EXPECT_FALSE(Resolver->isBusy());
    EXPECT_EQ(Resolver->getResolvedIP().ToUtf8(), "10.1.2.3");
}

// The client's host resolution falls back to its own resolver for a name that the platform can't resolve.
TEST_F(DNSResolverTests, ClientResolvesThroughItsResolverWhatThePlatformDoesNotKnow)
{
    startDnsmasq();
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget;
    ASSERT_NE(Client, nullptr);
    // The resolver that the fallback gives the client goes again, with its receiver thread.
    const FOnScopeExit DropClientResolver([Client, Previous = Client->dnsClient] {
        Client->dnsClient = Previous;
        collectGarbage();
    });
    EXPECT_EQ(Client->resolveHost(TEXT("name.test")).ToUtf8(), "10.1.2.3");
    EXPECT_NE(Client->dnsClient, nullptr) << "the platform's lookup answered, so the fallback was not tried";
    EXPECT_EQ(Client->resolveHost(TEXT("unknown.invalid")).ToUtf8(), "");
}

// A connect whose host was left out fails at once and looks nothing up, so the server hears no query for it.
TEST_F(DNSResolverTests, ConnectWithoutAHostFailsWithoutAQuery)
{
    FUdpPeer Server("127.0.0.1", 53);
    ASSERT_TRUE(Server.isBound());
    FClientEventRecorder Events;
    FLogRecorder Log;
    UFTP_ConnectAsyncNode* Node =
        UFTP_ConnectAsyncNode::connectToFTP_ServerAsyncNode(FString(), 21, TEXT("u"), TEXT("p"), false, true);
    Events.watch(Node->OnFail, Node, "OnFail");
    Node->Activate();
    ASSERT_TRUE(Events.waitForEntries(2));
    EXPECT_EQ(Events.entries(), (std::vector<std::string>{
                                    FClientEventRecorder::connection(false, 0, "FTP Client: Ip not found."),
                                    FClientEventRecorder::pin("OnFail", "FTP Client: Ip not found.")}));
    EXPECT_EQ(Log.count(ELogVerbosity::Error, TEXT("Ip not found.")), 1);

    // A query that the connect had sent would have reached the server before this one.
    resolve(TEXT("after.test"));
    FBytes Query;
    sockaddr_in Client{};
    ASSERT_TRUE(Server.receive(Query, Client));
    EXPECT_EQ(Query, toBytes(buildDnsQuery(idOf(Query), TEXT("after.test"))));
}

// The client waits up to a second for its resolver: a server that takes a few hundred milliseconds is still
// heard.
TEST_F(DNSResolverTests, ClientWaitsForASlowServer)
{
    FUdpPeer Server("127.0.0.1", 53);
    ASSERT_TRUE(Server.isBound());
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget;
    const FOnScopeExit DropClientResolver([Client, Previous = Client->dnsClient] {
        Client->dnsClient = Previous;
        collectGarbage();
    });
    std::thread SlowServer([&Server] {
        FBytes Query;
        sockaddr_in From{};
        if (!Server.receive(Query, From, 5000))
            return;
        // A deliberate delay: a server that answers late, well within the client's wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const uint8 Address[] = {10, 4, 0, 1};
        Server.sendTo(replyTo(Query, idOf(Query), 0x8180, Address), From);
    });
    const FString Answer = Client->resolveHost(TEXT("slow.test"));
    SlowServer.join();
    EXPECT_EQ(Answer.ToUtf8(), "10.4.0.1");
    EXPECT_NE(Client->dnsClient, nullptr) << "the platform's lookup answered, so the client's wait was not tried";
}

TEST_F(DNSResolverTests, UnknownNameIsEmptyWithinASecondAndNotCached)
{
    startDnsmasq();
    EXPECT_EQ(lookup(TEXT("unknown.invalid")), "");

    Dnsmasq.stop();
    resolve(TEXT("unknown.invalid"));
    EXPECT_TRUE(Resolver->isBusy()) << "answered from the cache";
    EXPECT_FALSE(answeredWithinASecond());
    EXPECT_EQ(Resolver->getResolvedIP().ToUtf8(), "");
}

TEST_F(DNSResolverTests, ForgedRepliesChangeNothing)
{
    FUdpPeer Server("127.0.0.1", 53), OtherPort("127.0.0.1", 5353), OtherAddress("127.0.0.2", 53);
    ASSERT_TRUE(Server.isBound() && OtherPort.isBound() && OtherAddress.isBound());

    resolve(TEXT("forged.test"));
    FBytes Query;
    sockaddr_in Client{};
    ASSERT_TRUE(Server.receive(Query, Client));
    const uint16 Id = idOf(Query);
    EXPECT_EQ(Query, toBytes(buildDnsQuery(Id, TEXT("forged.test"))));

    const uint8 Forged[] = {6, 6, 6, 6};
    Server.sendTo(replyTo(Query, Id ^ 0x0101, 0x8180, Forged), Client);
    Server.sendTo(replyTo(Query, Id, 0x0100, Forged), Client);
    OtherPort.sendTo(replyTo(Query, Id, 0x8180, Forged), Client);
    OtherAddress.sendTo(replyTo(Query, Id, 0x8180, Forged), Client);
    // The genuine answer comes last: the name does not exist, which is neither stored nor cached, so whatever a
    // forged datagram had stored would still show.
    Server.sendTo(replyTo(Query, Id, 0x8183, nullptr), Client);
    ASSERT_TRUE(answeredWithinASecond());
    EXPECT_EQ(Resolver->getResolvedIP().ToUtf8(), "");

    resolve(TEXT("forged.test"));
    EXPECT_TRUE(Resolver->isBusy()) << "a forged address was cached";
    ASSERT_TRUE(Server.receive(Query, Client));
    const uint8 Genuine[] = {10, 9, 8, 7};
    Server.sendTo(replyTo(Query, idOf(Query), 0x8180, Genuine), Client);
    ASSERT_TRUE(answeredWithinASecond());
    EXPECT_EQ(Resolver->getResolvedIP().ToUtf8(), "10.9.8.7");
}

TEST_F(DNSResolverTests, ManyLookupsLeaveOneReceiverAndOneSocket)
{
    FUdpPeer Server("127.0.0.1", 53);
    ASSERT_TRUE(Server.isBound());
    std::set<uint16> Ids;
    int32 DescriptorsAfterFirst = 0;
    for (int Lookup = 0; Lookup < 20; ++Lookup)
    {
        const FString Name = FString::Printf(TEXT("host%d.test"), Lookup);
        resolve(*Name);
        FBytes Query;
        sockaddr_in Client{};
        ASSERT_TRUE(Server.receive(Query, Client));
        Ids.insert(idOf(Query));
        // Every other query stays unanswered, so its receiver is still waiting when the next lookup begins.
        if (Lookup % 2 == 0)
        {
            const uint8 Address[] = {10, 0, 0, static_cast<uint8>(Lookup)};
            Server.sendTo(replyTo(Query, idOf(Query), 0x8180, Address), Client);
            ASSERT_TRUE(answeredWithinASecond());
            EXPECT_EQ(Resolver->getResolvedIP(), FString::Printf(TEXT("10.0.0.%d"), Lookup));
        }
        EXPECT_TRUE(receiverThreadsSettleAtMost(1)) << receiverThreads() << " receiver threads";
        if (Lookup == 0)
            DescriptorsAfterFirst = openDescriptors();
    }
    EXPECT_TRUE(receiverThreadsSettleAtMost(1));
    EXPECT_EQ(receiverThreads(), 1);
    EXPECT_EQ(openDescriptors(), DescriptorsAfterFirst);
    EXPECT_GT(Ids.size(), 1u) << "every query carried the same ID";
}

TEST_F(DNSResolverTests, InvalidServerTextLeavesTheLookupUnanswered)
{
    Resolver->resolve(socketSubsystemByName(), TEXT("name.test"), true, TEXT("not an address"));
    EXPECT_FALSE(answeredWithinASecond());
    EXPECT_EQ(Resolver->getResolvedIP().ToUtf8(), "");
    EXPECT_TRUE(receiverThreadsSettleAtMost(0)) << "a receiver started without a query";
}

// The client's hold on its resolver is what keeps it alive; a resolver that nobody holds is collected, and its
// receiver thread ends with it.
TEST(DNSResolverLifetimeTests, ClientHoldsItsResolverThroughGarbageCollection)
{
    startEngineForTests();
    UTarnwickBPLibrary* Client = UTarnwickBPLibrary::clientTarget;
    ASSERT_NE(Client, nullptr);
    const FOnScopeExit RestoreClientResolver([Client, Previous = Client->dnsClient] {
        Client->dnsClient = Previous;
        collectGarbage();
    });
    Client->dnsClient = NewObject<UDNSClientFTP>(GetTransientPackage());
    const FWeakObjectPtr Held(Client->dnsClient);
    UDNSClientFTP* Loose = NewObject<UDNSClientFTP>(GetTransientPackage());
    const FWeakObjectPtr Unheld(Loose);
    // Only the private network may see a query; outside it the resolver gets a server it can't send to.
    const bool bPrivate = NetworkSkipReason.empty();
    Loose->resolve(socketSubsystemByName(), TEXT("gone.test"), true, bPrivate ? TEXT("127.0.0.1") : TEXT("none"));
    if (bPrivate)
    {
        EXPECT_EQ(receiverThreads(), 1);
    }

    collectGarbage();
    EXPECT_TRUE(Held.IsValid());
    EXPECT_FALSE(Unheld.IsValid());
    EXPECT_TRUE(receiverThreadsSettleAtMost(0));

    Client->dnsClient = nullptr;
    collectGarbage();
    EXPECT_FALSE(Held.IsValid());
}

int main(int argc, char** argv)
{
    NetworkSkipReason = enterPrivateNetwork();
    // The client's fallback asks the server of the setting; only inside the private network is that dnsmasq.
    if (NetworkSkipReason.empty())
        setenv("TARNWICK_DNS_SERVER", "127.0.0.1", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
