/*
 * Opens, logs in and closes the control connection, and sends free-form commands over it. A
 * connect job first ends the previous connection, then opens a socket and logs in, and each way
 * through it ends in one reportConnect call. The steps share controlSocket, which is null while
 * there is no connection. Every command is followed by reading its reply, since a reply left
 * unread could be mistaken for a later one.
 */
#include "Logging/LogMacros.h"
#include "TarnwickAsyncNodes.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

void FTarnwickThread::ftpConnect(FFTPJobDataStruct& job)
{
    ISocketSubsystem* Subsystem = getSocketSubsystem();
    // Must come before the new socket is stored: an open one would be overwritten and never
    // destroyed, and its leftover reply bytes would stay in the buffer.
    ftpDisconnect(job);
    if (openControlConnection(job, Subsystem))
        logIn(job);
}

// Resolves the host and opens the TCP connection; every failure is reported here.
bool FTarnwickThread::openControlConnection(FFTPJobDataStruct& job, ISocketSubsystem* Subsystem)
{
    const FString AddressText = owner->resolveHost(job.domainOrIP);
    if (AddressText.IsEmpty())
    {
        UE_LOG(LogTemp, Error, TEXT("Ip not found."));
        reportConnect(job, false, 0, TEXT("FTP Client: Ip not found."));
        return false;
    }
    // Built early because both failures below report it. It shows the resolved address, not the
    // host name the script gave.
    const FString CantConnect =
        FString(TEXT("Can't connect to ")) + AddressText + TEXT(" on port ") + FString::FromInt(job.port);
    bool IsValid = false;
    const FInternetAddrRef Address = createInternetAddress(Subsystem, AddressText, job.port, IsValid);
    // A host taken as a literal may still be no address; no script should wait for an answer that never comes.
    if (!IsValid)
    {
        reportConnect(job, false, 0, CantConnect);
        return false;
    }
    const FName Protocol = Address->protocolType();
    if (logging)
        UE_LOG(LogTemp, Display, TEXT("FTP Client: ProtocollType (Command Connection): %s"), *Protocol.ToString());
    // Makes enterPassiveMode ask with EPSV instead of PASV. Other protocols leave ipType as it
    // was.
    if (Protocol == FNetworkProtocolTypes::IPv6())
        ipType = EFTP_IPType::E_IPv6;
    controlSocket = Subsystem->createSocket(socketTypeStream(), TEXT("CorvaneBPLibrary"), Protocol);
    // Two failures meet here: no socket was created, or it could not connect. Only the second
    // leaves a socket to destroy.
    if (!controlSocket || !controlSocket->connectTo(*Address))
    {
        if (controlSocket)
            Subsystem->destroySocket(controlSocket);
        controlSocket = nullptr;
        reportConnect(job, false, 0, CantConnect);
        return false;
    }
    return true;
}

void FTarnwickThread::logIn(FFTPJobDataStruct& job)
{
    // The server speaks first, so its greeting is read before anything is sent.
    const FString Greeting = readResponse();
    if (!stringStartsWith(Greeting, TEXT("220")))
        return failLogIn(job, Greeting);
    sendCommand(TEXT("USER ") + job.user);
    const FString UserReply = readResponse();
    if (!stringStartsWith(UserReply, TEXT("331")))
        return failLogIn(job, UserReply);
    sendCommand(TEXT("PASS ") + job.password);
    const FString PasswordReply = readResponse();
    // A rejected login is kept apart from other failures so that the event carries code 530
    // instead of 0.
    if (stringStartsWith(PasswordReply, TEXT("530")))
    {
        ftpDisconnect(job);
        reportConnect(job, false, 530, PasswordReply);
        if (logging)
            UE_LOG(LogTemp, Warning, TEXT("FTP Client: Authentication failed: %s"), *PasswordReply);
        return;
    }
    // A password with a line break also ends here: it is never sent, and readResponse returns the
    // refusal text, which starts with neither 530 nor 230.
    if (!stringStartsWith(PasswordReply, TEXT("230")))
        return failLogIn(job, PasswordReply);
    if (job.tellServerToUseUTF8)
    {
        sendCommand(TEXT("OPTS UTF8 ON"));
        // A server that refuses the option still has the user logged in; one whose reply cost the connection
        // does not.
        const FString OptionReply = readResponse();
        if (!controlSocket)
            return failLogIn(job, OptionReply);
    }
    reportConnect(job, true, 230, PasswordReply);
}

void FTarnwickThread::failLogIn(FFTPJobDataStruct& job, FString reply)
{
    // Closing comes before reporting, so the connection is already gone when a script hears of the
    // failure and tries again.
    ftpDisconnect(job);
    reportConnect(job, false, 0, reply);
    logUnexpectedReply(reply);
}

void FTarnwickThread::reportConnect(FFTPJobDataStruct& job, bool success, int32 code, FString text)
{
    // The event takes a copy of the text. The node comes second because it is given the string
    // itself.
    fireConnectionEvent(success, code, text);
    if (job.connectNode)
        job.connectNode->deliverResult(std::move(text), success);
}

void FTarnwickThread::ftpDisconnect(FFTPJobDataStruct& job)
{
    transferPermitted = false;
    FString QuitReply;
    if (controlSocket)
    {
        sendCommand(TEXT("QUIT"));
        QuitReply = readResponse();
        // The two pauses block this thread for about 1.1 seconds in total.
        sleepSeconds(1.0f);
        controlSocket->closeSocket();
        sleepSeconds(0.1f);
        fireStatusEvent(false, 0, TEXT("FTP connection closed."));
        if (logging)
            UE_LOG(LogTemp, Display, TEXT("FTP Client: Connection closed and destroyed."));
        destroyControlSocket();
    }
    // The node is answered even if no connection was open, then with an empty text.
    if (job.disconnectNode)
        job.disconnectNode->deliverResult(QuitReply);
}

void FTarnwickThread::ftpCommand(FFTPJobDataStruct& job)
{
    // The blank stays when there is no parameter.
    sendCommand(job.command + TEXT(" ") + job.commandParameter);
    // Read even when no node waits, so that the reply is not left behind. It is passed on
    // unjudged, error replies included.
    const FString Reply = readResponse();
    if (job.commandNode)
        job.commandNode->deliverResult(Reply);
}
