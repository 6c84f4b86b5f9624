#pragma once

#include "ClientEventRecorder.h"
#include "FtpTestServers.h"
#include "LogRecorder.h"
#include "ScriptedFtpServer.h"
#include "TemporaryDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// A real server under test: how to log in, and the directory on disk that it serves as the user's start
// directory (every server path in the checks is relative to it).
struct FServerUnderTest
{
    std::string Host;
    int Port = 0;
    std::string User;
    std::string Password;
    std::string Directory;
    // vsftpd answers a listing of a missing path with an empty listing; pyftpdlib refuses it.
    bool RefusesListingOfMissingPath = true;
};

// The checks of file transfers and directory commands against one real server. Each connects, runs its
// commands through the nodes and the static functions, compares the bytes on both sides, and disconnects.
void checkListings(const FServerUnderTest& Server);
void checkRoundTrips(const FServerUnderTest& Server);
void checkResumeAndAppend(const FServerUnderTest& Server);
void checkDirectoryCommands(const FServerUnderTest& Server);

// Shared by the checks and the scripted-server tests.

// Connects the client target (without asking for UTF-8) and waits for the connection event.
void connectClient(FClientEventRecorder& Events, const std::string& Host, int Port, const std::string& User,
                   const std::string& Password);
// Disconnects and waits for the "FTP connection closed." status event.
void disconnectClient(FClientEventRecorder& Events);
// The entries from Start on, without the reports that a transfer loop makes once a second (their number
// depends on the machine's speed).
std::vector<std::string> entriesWithoutLoopReports(const FClientEventRecorder& Events, size_t Start = 0);
// Bytes of a known pattern, different at every offset of a long run.
std::string patternBytes(size_t Count, unsigned Seed = 1);
// The figure "megabytes" of a byte count, as the client computes it.
float megabytes(size_t Bytes);
// What a node and the client's event see of a transfer of Bytes that went whole; Event is "download" or
// "upload".
std::vector<std::string> successReports(const char* Event, size_t Bytes);

// Scripted sessions.

using FScript = std::function<void(FScriptedFtpServer&)>;

// The passive request that the server will hear: the worker asks for EPSV once it has spoken IPv6 (also in
// an earlier test of the same process), else for PASV.
std::string passiveRequest(ETestAddressFamily Family);
// A 227 reply for the server's data listener; Format takes the port's two bytes.
std::function<std::string(int)> reply227(const char* Format);
// A 229 reply; Format takes the port.
std::function<std::string(int)> reply229(const char* Format);
// The server's side of a listing after "LIST ": the data connection, the announcement, the lines, 226.
void listingData(FScriptedFtpServer& Server, const std::string& Announcement, const std::string& Listing);

// One scripted session: log in, the steps of the case, and the disconnect's QUIT.
class FScriptedSession
{
public:
    explicit FScriptedSession(ETestAddressFamily Family) : Server(Family) {}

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

// Records the node's three pins and answers it.
template <typename TNode>
TNode* watchedTransfer(FClientEventRecorder& Events, TNode* Node)
{
    Events.watchTransfer(Node->OnProgress, Node, "OnProgress");
    Events.watchTransfer(Node->OnSuccess, Node, "OnSuccess");
    Events.watchTransfer(Node->OnFail, Node, "OnFail");
    return Node;
}

struct FTransferCase
{
    const char* Name;
    ETestAddressFamily Family;
};

inline void PrintTo(const FTransferCase& Case, std::ostream* Out) { *Out << Case.Name; }

// A real server started for each test case, in the case's address family, serving a fresh directory.
class PyftpdlibServerTest : public testing::TestWithParam<FTransferCase>
{
protected:
    void SetUp() override
    {
        startEngineForTests();
        Server = std::make_unique<FPyftpdlibServer>(FPyftpdlibOptions{.Family = GetParam().Family, .Root = Root.path()});
        ASSERT_TRUE(Server->isRunning()) << Server->error();
    }

    FServerUnderTest server() const
    {
        return {Server->host(), Server->port(), Server->user(), Server->password(), Root.path(), true};
    }

    FTemporaryDirectory Root;
    std::unique_ptr<FPyftpdlibServer> Server;
};

class VsftpdServerTest : public testing::TestWithParam<FTransferCase>
{
protected:
    void SetUp() override
    {
        SKIP_UNLESS_VSFTPD_CAN_RUN();
        startEngineForTests();
        Server = std::make_unique<FVsftpdServer>(FVsftpdOptions{.Family = GetParam().Family, .Root = Root.path()});
        ASSERT_TRUE(Server->isRunning()) << Server->error();
    }

    FServerUnderTest server() const
    {
        return {Server->host(), Server->port(), FVsftpdServer::user(), FVsftpdServer::password(), Root.path(), false};
    }

    FTemporaryDirectory Root;
    std::unique_ptr<FVsftpdServer> Server;
};

#define TRANSFER_CASES                                                                                             \
    testing::Values(FTransferCase{"IPv4", ETestAddressFamily::IPv4}, FTransferCase{"IPv6", ETestAddressFamily::IPv6}), \
        [](const testing::TestParamInfo<FTransferCase>& Info) { return std::string(Info.param.Name); }
