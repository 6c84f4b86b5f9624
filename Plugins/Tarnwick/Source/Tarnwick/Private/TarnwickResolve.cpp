/*
 * Turns a host name into address text and builds the socket addresses of the worker's connections.
 * A host is tried in order of cost: an address literal comes back unchanged, then the platform is
 * asked, and the DNS client is used only when that lookup ends with an error. The client's
 * socket-platform choice is read afresh at each use, so the DNS query and the worker's own
 * addresses follow a change of it, while the platform lookup uses the same subsystem whatever the
 * choice.
 */
#include "DNSClientFTP.h"
#include "HAL/Runnable.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

namespace
{
// The platform's lookup takes 8-bit text: each character beyond ASCII becomes "?".
std::string toAsciiText(const FString& Text)
{
    std::string Narrow;
    Narrow.reserve(static_cast<size_t>(Text.Len()));
    for (const TCHAR Char : Text)
        Narrow.push_back(Char < 0x80 ? static_cast<char>(Char) : '?');
    return Narrow;
}

int32 countParts(const FString& Text, const TCHAR* Delimiter)
{
    TArray<FString> Parts;
    return stringParseToArray(Text, Parts, Delimiter, true);
}

bool looksLikeIPv4Literal(const FString& Host)
{
    return countParts(Host, TEXT(".")) == 4 && Host.Len() >= 7 && Host.Len() <= 15;
}

bool looksLikeIPv6Literal(const FString& Host) { return countParts(Host, TEXT(":")) >= 2; }

ISocketSubsystem* subsystemFor(ESocketPlatformFTP Platform)
{
    return socketSubsystemByName(Platform == ESocketPlatformFTP::SYSTEM ? TEXT("WINDOWS") : nullptr);
}

ESocketPlatformFTP platformOf(const UTarnwickBPLibrary* Client)
{
    return static_cast<ESocketPlatformFTP>(Client->socketPlatform.load());
}

// 100 rounds of 0.01 seconds let the DNS client work for about one second before its answer is
// read.
constexpr int32 ResolverWaitRounds = 100;
constexpr float ResolverWaitSeconds = 0.01f;
} // namespace

FString UTarnwickBPLibrary::resolveHost(FString Host)
{
    // A host left out names nothing: a lookup could only ask the DNS server about the root.
    if (Host.IsEmpty())
        return Host;
    if (looksLikeIPv4Literal(Host) || looksLikeIPv6Literal(Host))
        return Host;
    const std::unique_ptr<FResolveInfo> Request =
        socketSubsystemByName(TEXT("WINDOWS"))->resolveHostAsync(toAsciiText(Host).c_str());
    while (!Request->requestIsComplete())
    {
    }
    if (Request->requestErrorCode() == 0)
        return Request->requestAddress().addressToText(false);

    if (!dnsClient)
    {
        // The worker makes it while the game thread may be collecting garbage.
        const FGCScopeGuard NoCollection;
        dnsClient = NewObject<UDNSClientFTP>(this);
    }
    dnsClient->resolve(subsystemFor(platformOf(this)), Host, true, dnsServerSetting());
    // The wait ends early once the client is no longer busy. After the last round the result is
    // read all the same, so the caller gets whatever the client holds then.
    for (int32 Round = 0; Round < ResolverWaitRounds && dnsClient->isBusy(); ++Round)
        sleepSeconds(ResolverWaitSeconds);
    return dnsClient->getResolvedIP();
}

ISocketSubsystem* FTarnwickThread::getSocketSubsystem() { return subsystemFor(platformOf(owner)); }

FInternetAddrRef FTarnwickThread::createInternetAddress(FString Address, int32 Port, bool& IsValid)
{
    return createInternetAddress(getSocketSubsystem(), std::move(Address), Port, IsValid);
}

FInternetAddrRef FTarnwickThread::createInternetAddress(ISocketSubsystem* Subsystem, FString Address, int32 Port,
                                                        bool& IsValid)
{
    // An address object is returned, with its port set, even when the text was not an address; the
    // caller has to look at IsValid before using it.
    FInternetAddrRef Result = Subsystem->newAddress();
    Result->setIpText(Address, IsValid);
    Result->setPort(Port);
    return Result;
}

EFTP_IPType FTarnwickThread::getIPType()
{
    // Worked out once from the control socket and then kept. Without a socket it stays E_NONE, so
    // a later call tries again.
    if (ipType == EFTP_IPType::E_NONE && controlSocket)
        ipType =
            controlSocket->getProtocol() == FNetworkProtocolTypes::IPv6() ? EFTP_IPType::E_IPv6 : EFTP_IPType::E_IPv4;
    return ipType;
}
