#pragma once

// The server's side of whole FTP exchanges for the scripted server, shared by the areas that script sessions:
// the login, the passive answer, a listing, a file, the QUIT; and FScriptedSession, which plays one session
// against the client target.

#include "ClientEventRecorder.h"
#include "LogRecorder.h"
#include "ScriptedFtpServer.h"
#include "TestScopes.h"

#include <functional>
#include <string>
#include <vector>

// The reply that ends scriptLogin.
inline const std::string LoggedInReply = "230 logged in\r\n";

// The server's side of a login up to its 230: the greeting, USER, 331, PASS and LoggedInReply.
void scriptLogin(FScriptedFtpServer& Server, const std::string& User = "bob", const std::string& Password = "pw");
// The server's side of a disconnect, or of the closing after a failed login: QUIT, 221 and the client's close.
void scriptQuit(FScriptedFtpServer& Server);

// The passive request that the server will hear: the worker asks for EPSV once it has spoken IPv6 (also in
// an earlier test of the same process), else for PASV.
std::string passiveRequest(ETestAddressFamily Family);
// A 227 reply for the server's data listener; Format takes the port's two bytes.
std::function<std::string(int)> reply227(const char* Format);
// A 229 reply; Format takes the port.
std::function<std::string(int)> reply229(const char* Format);
// The passive exchange on IPv4, answered in the form of the request so that the worker keeps to its family.
void servePassive(FScriptedFtpServer& Server, int DataPort);

// A listing line of a file of Size bytes, and of a directory, in the long format of a Unix listing.
std::string fileLine(const std::string& Name, long Size);
std::string directoryLine(const std::string& Name);
// The server's side of a listing after "LIST ": the data connection, the announcement, the lines, 226.
void listingData(FScriptedFtpServer& Server, const std::string& Announcement, const std::string& Listing);
// A whole listing of Directory: TYPE A, the passive exchange, "LIST <Directory>" and listingData.
void serveListing(FScriptedFtpServer& Server, int DataPort, const std::string& Directory, const std::string& Listing);
// A download's commands up to the server's announcement of the data: TYPE I, SIZE, the passive exchange, RETR.
void serveFileStart(FScriptedFtpServer& Server, int DataPort, const std::string& ServerPath, size_t Size);
// A whole download of Bytes as ServerPath.
void serveFile(FScriptedFtpServer& Server, int DataPort, const std::string& ServerPath, const std::string& Bytes);

using FScript = std::function<void(FScriptedFtpServer&)>;

// One scripted session: log in, the steps of the case, and the disconnect's QUIT. The client is left idle and
// disconnected when it goes.
class FScriptedSession
{
public:
    explicit FScriptedSession(ETestAddressFamily Family) : Server(Family) {}

    // First, so that it goes last, after the server and the recorders.
    FIdleClientOnExit LeaveIdle;
    FScriptedFtpServer Server;
    FClientEventRecorder Events;
    FLogRecorder Log;
    // Where the case's own entries begin in Events.
    size_t CaseStart = 0;
    // How long run() waits for the case to be done.
    double CaseSeconds = 20;

    // Plays Script between the login and the QUIT, runs Start and waits until Done holds; answers the case's
    // entries without the loops' once-a-second reports.
    std::vector<std::string> run(const FScript& Script, const std::function<void(FClientEventRecorder&)>& Start,
                                 const std::function<bool()>& Done);
    // Waits for Count entries besides the loops' reports.
    std::vector<std::string> run(const FScript& Script, const std::function<void(FClientEventRecorder&)>& Start,
                                 size_t Count);
    std::vector<std::string> failuresOtherThanLateData() const;
};
