#pragma once

// Real FTP servers for the tests, each started by the test on a loopback address and a free port, and stopped
// when the object goes. Every wait in here is bounded.
//
//   FTemporaryDirectory Root;
//   FPyftpdlibServer Server({.Root = Root.path()});
//   ASSERT_TRUE(Server.isRunning()) << Server.error();
//   UTarnwickBPLibrary::connectToFTP_Server(Server.host(), Server.port(), Server.user(), Server.password(), ...);

#include "TemporaryDirectory.h"

#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <vector>

enum class ETestAddressFamily
{
    IPv4,
    IPv6,
};

// "127.0.0.1" or "::1".
const char* loopbackText(ETestAddressFamily Family);
// The loopback address of that family with Port, as the socket calls take it; Length is its size.
sockaddr_storage loopbackAddress(ETestAddressFamily Family, int Port, socklen_t& Length);
// A port that was free on that loopback address a moment ago (the system's choice for a bind to port 0).
int freeLoopbackPort(ETestAddressFamily Family);

// A program run by a test, its standard output a pipe; killed and reaped by the destructor.
class FChildProcess
{
public:
    FChildProcess() = default;
    ~FChildProcess();
    FChildProcess(const FChildProcess&) = delete;
    FChildProcess& operator=(const FChildProcess&) = delete;

    // Arguments[0] is the program's path. False when it could not be started.
    bool start(const std::vector<std::string>& Arguments);
    // The next line of its standard output, without the line end; false when none came within TimeoutSeconds
    // or the output ended.
    bool readLine(std::string& Line, double TimeoutSeconds);
    bool isAlive();
    void stop();

private:
    pid_t Pid = -1;
    int Output = -1;
    std::string Buffered;
};

struct FPyftpdlibOptions
{
    ETestAddressFamily Family = ETestAddressFamily::IPv4;
    // The served directory: the user's home and root. Required.
    std::string Root;
    std::string User = "tester";
    std::string Password = "Pw-for-tests-7";
    // Limit of each data connection in bytes per second, both directions (0: none), so that a transfer
    // lasts long enough to watch its progress or cancel it.
    long DataBytesPerSecond = 0;
};

// pyftpdlib (Debian's python3-pyftpdlib under /usr/bin/python3), run through pyftpd_server.py beside this file.
class FPyftpdlibServer
{
public:
    explicit FPyftpdlibServer(FPyftpdlibOptions InOptions);

    // False when the server did not report its port in time; error() says why.
    bool isRunning() const { return Port > 0; }
    const std::string& error() const { return Error; }
    const char* host() const { return loopbackText(Options.Family); }
    int port() const { return Port; }
    const std::string& user() const { return Options.User; }
    const std::string& password() const { return Options.Password; }

private:
    FPyftpdlibOptions Options;
    FChildProcess Process;
    int Port = 0;
    std::string Error;
};

struct FVsftpdOptions
{
    ETestAddressFamily Family = ETestAddressFamily::IPv4;
    // The directory the user starts in. Required; it is given to the test user.
    std::string Root;
};

// vsftpd (Debian's vsftpd) from a configuration of its own, with a local system user that it creates on first
// use (see user()). Needs root: use SKIP_UNLESS_VSFTPD_CAN_RUN() first.
class FVsftpdServer
{
public:
    // Why vsftpd cannot be run here, or empty when it can.
    static std::string unavailableReason();

    explicit FVsftpdServer(FVsftpdOptions InOptions);

    bool isRunning() const { return Port > 0; }
    const std::string& error() const { return Error; }
    const char* host() const { return loopbackText(Options.Family); }
    int port() const { return Port; }
    // The test user: made with useradd and given the password with chpasswd the first time, kept afterwards.
    static const std::string& user();
    static const std::string& password();

private:
    FVsftpdOptions Options;
    FTemporaryDirectory Work;
    FChildProcess Process;
    int Port = 0;
    std::string Error;
};

#define SKIP_UNLESS_VSFTPD_CAN_RUN()                                                                                   \
    do                                                                                                                 \
    {                                                                                                                  \
        const std::string SkipReason = FVsftpdServer::unavailableReason();                                             \
        if (!SkipReason.empty())                                                                                       \
            GTEST_SKIP() << SkipReason;                                                                                \
    } while (0)
