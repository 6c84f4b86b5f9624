/*
 * Writes the server's half of common FTP exchanges as steps and runs one whole session with them.
 * The helpers only append steps to the server, the larger ones built from the smaller, so their
 * call order is the order on the wire. FScriptedSession::run() surrounds the case's steps with
 * login and QUIT, starts the server, connects the client, triggers the case and collects its
 * events before disconnecting.
 */
#include "ScriptedFtpSession.h"

#include "ClientSession.h"
#include "EngineTestSupport.h"
#include "TarnwickBPLibrary.h"
#include "TarnwickThread.h"

#include <cstdio>

namespace
{
// run() gives these to both the script and the client; if the two differed, the login's expectLine
// steps would fail.
const char* const User = "scripted";
const char* const Password = "Pw-scripted-1";

// Both numbers are passed each time; a Format with a single %d ignores the second.
std::string printed(const char* Format, int First, int Second = 0)
{
    char Text[256];
    std::snprintf(Text, sizeof(Text), Format, First, Second);
    return Text;
}
} // namespace

void scriptLogin(FScriptedFtpServer& Server, const std::string& User, const std::string& Password)
{
    Server.send("220 ready\r\n").expectLine("USER " + User).send("331 password please\r\n");
    Server.expectLine("PASS " + Password).send(LoggedInReply);
}

void scriptQuit(FScriptedFtpServer& Server) { Server.expectLine("QUIT").send("221 bye\r\n").expectClientClose(); }

std::string passiveRequest(ETestAddressFamily Family)
{
    // For IPv4 this reads the worker's state, so the client target and its thread must exist by
    // then.
    const bool SpokeIPv6 = Family == ETestAddressFamily::IPv6 ||
                           UTarnwickBPLibrary::clientTarget->ftpThread->getIPType() == EFTP_IPType::E_IPv6;
    return SpokeIPv6 ? "EPSV" : "PASV";
}

std::function<std::string(int)> reply227(const char* Format)
{
    // The port travels as high and low byte: 50000 becomes 195,80, as 195 * 256 + 80 = 50000. The
    // lambda keeps only the pointer, so Format must outlive it, as a string literal does.
    return [Format](int Port) { return printed(Format, Port / 256, Port % 256); };
}

std::function<std::string(int)> reply229(const char* Format)
{
    return [Format](int Port) { return printed(Format, Port); };
}

void servePassive(FScriptedFtpServer& Server, int DataPort)
{
    // The request is settled while the script is written, not when it is played, so the worker's
    // address family must not change in between.
    const std::string Request = passiveRequest(ETestAddressFamily::IPv4);
    Server.expectLine(Request);
    Server.send(Request == "EPSV" ? reply229("229 Entering Extended Passive Mode (|||%d|)\r\n")(DataPort)
                                  : reply227("227 Entering Passive Mode (127,0,0,1,%d,%d).\r\n")(DataPort));
}

std::string fileLine(const std::string& Name, long Size)
{
    char Line[512];
    // Name must leave room for the closing CR LF in the 512 bytes, since snprintf() cuts off what
    // doesn't fit.
    std::snprintf(Line, sizeof(Line), "-rw-r--r--   1 ftp      ftp      %ld Jan 01 00:00 %s\r\n", Size, Name.c_str());
    return Line;
}

std::string directoryLine(const std::string& Name)
{
    return "drwxr-xr-x   2 ftp      ftp          4096 Jan 01 00:00 " + Name + "\r\n";
}

void listingData(FScriptedFtpServer& Server, const std::string& Announcement, const std::string& Listing)
{
    // The data connection is accepted before the announcement goes out, so the client must connect
    // without waiting for it. Closing the connection is what marks the listing's end, hence
    // closeData() before the 226.
    Server.acceptData().send(Announcement).sendData(Listing).closeData().send("226 Transfer complete.\r\n");
}

void serveListing(FScriptedFtpServer& Server, int DataPort, const std::string& Directory, const std::string& Listing)
{
    Server.expectLine("TYPE A").send("200 Type set.\r\n");
    servePassive(Server, DataPort);
    Server.expectLine("LIST " + Directory);
    listingData(Server, "150 Here it comes.\r\n", Listing);
}

void serveFileStart(FScriptedFtpServer& Server, int DataPort, const std::string& ServerPath, size_t Size)
{
    Server.expectLine("TYPE I").send("200 Type set.\r\n");
    // Size is only what the reply claims. No data is sent here, so a caller may follow with fewer
    // or more bytes.
    Server.expectLine("SIZE " + ServerPath).send("213 " + std::to_string(Size) + "\r\n");
    servePassive(Server, DataPort);
    Server.expectLine("RETR " + ServerPath);
    Server.acceptData().send("150 Opening data connection.\r\n");
}

void serveFile(FScriptedFtpServer& Server, int DataPort, const std::string& ServerPath, const std::string& Bytes)
{
    serveFileStart(Server, DataPort, ServerPath, Bytes.size());
    Server.sendData(Bytes).closeData().send("226 Transfer complete.\r\n");
}

std::vector<std::string> FScriptedSession::run(const FScript& Script,
                                               const std::function<void(FClientEventRecorder&)>& Start,
                                               const std::function<bool()>& Done)
{
    // The whole script has to stand before start(), because the player reads the steps without a
    // lock.
    scriptLogin(Server, User, Password);
    Script(Server);
    scriptQuit(Server);
    Server.start();
    connectClient(Events, Server.host(), Server.port(), User, Password);
    // Taken after connecting, so that the login's entries stay out of the result.
    CaseStart = Events.entries().size();
    Start(Events);
    // A time-out is reported but doesn't return, so the client is still disconnected and the
    // script can reach its end.
    EXPECT_TRUE(pumpUntil(Done, CaseSeconds));
    // Copied before disconnectClient(), whose own events would otherwise be counted to the case.
    std::vector<std::string> Seen = entriesWithoutLoopReports(Events, CaseStart);
    disconnectClient(Events);
    EXPECT_TRUE(Server.waitUntilDone());
    return Seen;
}

std::vector<std::string> FScriptedSession::run(const FScript& Script,
                                               const std::function<void(FClientEventRecorder&)>& Start, size_t Count)
{
    // CaseStart is read at each check, after the other run() has set it.
    return run(Script, Start, [&] { return entriesWithoutLoopReports(Events, CaseStart).size() >= Count; });
}

std::vector<std::string> FScriptedSession::failuresOtherThanLateData() const
{
    std::vector<std::string> Failures;
    for (const std::string& Failure : Server.failures())
    {
        // This must match the text that the SendData step records. A client that ends a transfer
        // early can close the connection while the server is still sending.
        if (Failure != "could not send data")
            Failures.push_back(Failure);
    }
    return Failures;
}
