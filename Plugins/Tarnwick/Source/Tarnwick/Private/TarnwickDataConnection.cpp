#include "FTPReplyParsing.h"
#include "Logging/LogMacros.h"
#include "TarnwickThread.h"
#include "TarnwickTransfer.h"

namespace
{
const TCHAR* const DataSocketDescription = TEXT("CorvaneBPLibraryDataSocket");

// RFC 959 lets a server announce a transfer with either: 125 when the data connection was already open, 150
// when it is about to be.
bool announcesTransfer(const FString& Reply)
{
    return stringStartsWith(Reply, TEXT("150")) || stringStartsWith(Reply, TEXT("125"));
}

FString cantConnectText(const FString& Address, int32 Port)
{
    return FString::Printf(TEXT("Can't connect to %s:%d"), *Address, Port);
}
} // namespace

void FTarnwickThread::setTransferType(EFTP_DataMode mode, FString& reply)
{
    if (mode == EFTP_DataMode::E_NONE)
        return;
    sendCommand(mode == EFTP_DataMode::E_ASCII ? TEXT("TYPE A") : TEXT("TYPE I"));
    reply = readResponse();
}

// A server may answer either request in the other family's form; the worker then keeps to that family.
bool FTarnwickThread::enterPassiveMode(FString& reply)
{
    const bool Extended = ipType == EFTP_IPType::E_IPv6;
    sendCommand(Extended ? TEXT("EPSV") : TEXT("PASV"));
    reply = readResponse();
    if (stringStartsWith(reply, Extended ? TEXT("227") : TEXT("229")))
    {
        ipType = Extended ? EFTP_IPType::E_IPv4 : EFTP_IPType::E_IPv6;
        if (logging)
            UE_LOG(LogTemp, Display, TEXT("%s"),
                   Extended ? TEXT("FTP Client: Switch form IPv6 to IPv4") : TEXT("FTP Client: Switch form IPv4 to IPv6"));
        return true;
    }
    return stringStartsWith(reply, Extended ? TEXT("229") : TEXT("227"));
}

// The data connection always goes to the host that the control connection reached. A 227 reply names a host
// of its own, which is not taken: whoever can change the replies could otherwise send the client to any
// host. Its numbers still have to be there, or the reply yields no endpoint at all.
void FTarnwickThread::parsePassiveReply(FString reply, FString& address, int32& port)
{
    FString ReplyHost;
    // Only a 227 reply to "PASV" gets here before any address family was settled.
    if (ipType == EFTP_IPType::E_NONE)
        ipType = EFTP_IPType::E_IPv4;
    if (ipType == EFTP_IPType::E_IPv6)
    {
        parseExtendedPassivePort(reply, port);
    }
    else if (!parsePassiveNumbers(reply, ReplyHost, port))
    {
        return;
    }
    const FInternetAddrRef Peer = getSocketSubsystem()->newAddress();
    if (controlSocket && controlSocket->peerAddress(*Peer))
        address = Peer->addressToText(false);
}

FSocket* FTarnwickThread::openDataConnection(FString address, int32 port, FString& errorText)
{
    errorText.Empty();
    if (address.IsEmpty())
    {
        errorText = TEXT("Ip not found.");
        return nullptr;
    }
    ISocketSubsystem* Subsystem = getSocketSubsystem();
    bool IsValid = false;
    const FInternetAddrRef Endpoint = createInternetAddress(address, port, IsValid);
    FSocket* Data = IsValid ? Subsystem->createSocket(socketTypeStream(), DataSocketDescription,
                                                      Endpoint->protocolType())
                            : nullptr;
    if (Data && !Data->connectTo(*Endpoint))
    {
        Subsystem->destroySocket(Data);
        Data = nullptr;
    }
    if (!Data)
        errorText = cantConnectText(address, port);
    return Data;
}

bool FTarnwickThread::requestPassiveEndpoint(FString& address, int32& port, FString& reply)
{
    address.Empty();
    port = 0;
    if (!enterPassiveMode(reply))
        return false;
    parsePassiveReply(reply, address, port);
    return true;
}

bool FTarnwickThread::runDataPhase(const FString& transferCommand, const FString& address, int32 port,
                                   FDataCommandReports& reports, const std::function<void(FSocket&)>& body)
{
    // The command goes out first: a server may open its side of the data connection only once it has it.
    sendCommand(transferCommand);
    FString ErrorText;
    FSocket* Data = openDataConnection(address, port, ErrorText);
    if (!Data)
    {
        // The reply to the transfer command stays unread.
        reports.connectionFailure(ErrorText);
        return false;
    }
    FString Reply = readResponse();
    if (!announcesTransfer(Reply))
    {
        closeDataConnection(Data);
        reports.replyFailure(Reply);
        return false;
    }
    body(*Data);
    closeDataConnection(Data);
    Reply = readResponse();
    if (!stringStartsWith(Reply, TEXT("226")))
    {
        reports.replyFailure(Reply);
        return false;
    }
    return true;
}

void FTarnwickThread::closeDataConnection(FSocket* data)
{
    data->closeSocket();
    data->getSubsystem()->destroySocket(data);
}
