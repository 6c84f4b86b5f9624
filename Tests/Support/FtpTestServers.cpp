/*
 * Runs real FTP servers as child processes on a loopback address and holds the constructor until
 * the server is ready or has failed. One server reports its port on its standard output, which is
 * read through a pipe; the other is given a port in a configuration file and probed with
 * connections until it accepts one. In both, Port is set only on success, so it doubles as the
 * sign of readiness, and a failed start leaves its reason in Error. The child process object owns
 * the process group and the pipe, and ends both when the server object goes.
 */
#include "FtpTestServers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using FClock = std::chrono::steady_clock;

constexpr double ServerStartSeconds = 15.0;
} // namespace

sockaddr_storage loopbackAddress(ETestAddressFamily Family, int Port, socklen_t& Length)
{
    // Zeroed first, so that the fields not set below, such as the IPv6 scope, are 0.
    sockaddr_storage Address{};
    if (Family == ETestAddressFamily::IPv6)
    {
        auto* V6 = reinterpret_cast<sockaddr_in6*>(&Address);
        V6->sin6_family = AF_INET6;
        V6->sin6_addr = in6addr_loopback;
        V6->sin6_port = htons(static_cast<uint16_t>(Port));
        Length = sizeof(*V6);
    }
    else
    {
        auto* V4 = reinterpret_cast<sockaddr_in*>(&Address);
        V4->sin_family = AF_INET;
        V4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        V4->sin_port = htons(static_cast<uint16_t>(Port));
        Length = sizeof(*V4);
    }
    return Address;
}

namespace
{
// A refused connection is the normal answer while a server is still starting, so false means "not
// yet" to the caller's loop.
bool acceptsConnections(ETestAddressFamily Family, int Port)
{
    socklen_t Length;
    const sockaddr_storage Address = loopbackAddress(Family, Port, Length);
    const int Probe = ::socket(Address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool Connected = ::connect(Probe, reinterpret_cast<const sockaddr*>(&Address), Length) == 0;
    ::close(Probe);
    return Connected;
}

std::string supportDirectory() { return CORVANE_TEST_SUPPORT_DIR; }
} // namespace

const char* loopbackText(ETestAddressFamily Family) { return Family == ETestAddressFamily::IPv6 ? "::1" : "127.0.0.1"; }

int freeLoopbackPort(ETestAddressFamily Family)
{
    socklen_t Length;
    sockaddr_storage Address = loopbackAddress(Family, 0, Length);
    const int Socket = ::socket(Address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Port = 0;
    // The bind to port 0 lets the system choose, and getsockname() overwrites Address with that
    // choice. If either call fails, Port stays 0.
    if (::bind(Socket, reinterpret_cast<sockaddr*>(&Address), Length) == 0 &&
        ::getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
    {
        Port = ntohs(Family == ETestAddressFamily::IPv6 ? reinterpret_cast<sockaddr_in6*>(&Address)->sin6_port
                                                        : reinterpret_cast<sockaddr_in*>(&Address)->sin_port);
    }
    ::close(Socket);
    return Port;
}

FChildProcess::~FChildProcess() { stop(); }

bool FChildProcess::start(const std::vector<std::string>& Arguments)
{
    int Pipe[2];
    // O_CLOEXEC keeps both pipe ends out of other programs that the test starts. The copy that
    // dup2() makes as the child's standard output does not carry the flag, so it alone survives
    // execv().
    if (Arguments.empty() || ::pipe2(Pipe, O_CLOEXEC) != 0)
        return false;
    // Built before the fork, so that the child allocates no memory. The pointers refer to the
    // caller's strings, and execv() needs the closing null.
    std::vector<char*> Argv;
    for (const std::string& Argument : Arguments)
        Argv.push_back(const_cast<char*>(Argument.c_str()));
    Argv.push_back(nullptr);
    const pid_t Parent = ::getpid();
    Pid = ::fork();
    if (Pid == 0)
    {
        // Its own process group, so that stop() also reaches the sessions a server forks; and it dies with
        // the test, whatever way the test ends.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl(). If the test ended before
        // that, the parent's id has already changed and the child leaves by itself.
        if (::getppid() != Parent)
            ::_exit(127);
        ::dup2(Pipe[1], STDOUT_FILENO);
        ::execv(Argv[0], Argv.data());
        ::_exit(127);
    }
    ::close(Pipe[1]);
    // The parent's write end is closed by now; while it stayed open, reading would never meet the
    // end of the output. A failed fork leaves Pid at -1, which stop() ignores.
    if (Pid < 0)
    {
        ::close(Pipe[0]);
        return false;
    }
    Output = Pipe[0];
    return true;
}

// Takes a line from Buffered if a whole one is there, otherwise reads more until the deadline.
// Bytes after the line end wait for the next call: reading "PORT 2121\nabc" answers "PORT 2121"
// and keeps "abc". A line already buffered is returned even with no time left, and a last line
// without a line end is not returned.
bool FChildProcess::readLine(std::string& Line, double TimeoutSeconds)
{
    const auto Deadline = FClock::now() + std::chrono::duration<double>(TimeoutSeconds);
    while (true)
    {
        const size_t End = Buffered.find('\n');
        if (End != std::string::npos)
        {
            Line = Buffered.substr(0, End);
            Buffered.erase(0, End + 1);
            return true;
        }
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - FClock::now()).count();
        if (Output < 0 || Left <= 0)
            return false;
        pollfd Poll{Output, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left decides.
        if (::poll(&Poll, 1, static_cast<int>(Left)) <= 0)
            continue;
        char Chunk[512];
        const ssize_t Read = ::read(Output, Chunk, sizeof(Chunk));
        // Zero is the end of the output: every holder of the write end has closed it.
        if (Read <= 0)
            return false;
        Buffered.append(Chunk, static_cast<size_t>(Read));
    }
}

// waitpid() answers 0 only while the child runs. The first call after its end also reaps it, and
// later calls get -1, so the answer stays false.
bool FChildProcess::isAlive() { return Pid > 0 && ::waitpid(Pid, nullptr, WNOHANG) == 0; }

// Signals the negative Pid, which is the process group the child made for itself, so forked
// sessions are reached too. SIGTERM gets three seconds before SIGKILL, and a final SIGKILL goes to
// group members that outlived the leader. Both fields end at -1, so a second call, such as the
// destructor's, does nothing.
void FChildProcess::stop()
{
    if (Pid > 0)
    {
        ::kill(-Pid, SIGTERM);
        const auto Deadline = FClock::now() + std::chrono::seconds(3);
        // If isAlive() has already reaped the child, waitpid() answers -1 and the loop ends at
        // once.
        while (::waitpid(Pid, nullptr, WNOHANG) == 0)
        {
            if (FClock::now() > Deadline)
            {
                ::kill(-Pid, SIGKILL);
                ::waitpid(Pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(-Pid, SIGKILL);
        Pid = -1;
    }
    if (Output >= 0)
        ::close(Output);
    Output = -1;
}

FPyftpdlibServer::FPyftpdlibServer(FPyftpdlibOptions InOptions) : Options(std::move(InOptions))
{
    // The arguments go to execv() without a shell, so a directory or password with spaces stays
    // one argument.
    const std::vector<std::string> Arguments = {"/usr/bin/python3",
                                                supportDirectory() + "/pyftpd_server.py",
                                                "--host",
                                                loopbackText(Options.Family),
                                                "--user",
                                                Options.User,
                                                "--password",
                                                Options.Password,
                                                "--root",
                                                Options.Root,
                                                "--data-bytes-per-second",
                                                std::to_string(Options.DataBytesPerSecond)};
    if (!Process.start(Arguments))
    {
        Error = "could not start /usr/bin/python3";
        return;
    }
    std::string Line;
    const auto Deadline = FClock::now() + std::chrono::duration<double>(ServerStartSeconds);
    // Other lines before the port report are skipped. The loop also ends when readLine() fails,
    // for example because the script exited and closed its output.
    while (FClock::now() < Deadline && Process.readLine(Line, ServerStartSeconds))
    {
        if (Line.rfind("PORT ", 0) == 0)
        {
            // The number starts after the five characters of the prefix: "PORT 40123" gives 40123.
            Port = std::atoi(Line.c_str() + 5);
            return;
        }
    }
    Error = "pyftpdlib did not report its port (is python3-pyftpdlib installed?)";
}

namespace
{
const char* const VsftpdPath = "/usr/sbin/vsftpd";

// Creates the test user once per machine and sets its password once per process. Test processes run in
// parallel, so the user database is changed under a lock of our own.
bool ensureTestUser(std::string& Error)
{
    // The mutex orders the threads of this process and the file lock below orders the processes.
    // Ready becomes true only on success, so after a failure the next server tries again.
    static std::mutex Once;
    static bool Ready = false;
    std::lock_guard<std::mutex> Guard(Once);
    if (Ready)
        return true;
    // Held from the lookup to the password change, so that two processes cannot both find the user
    // missing and both run useradd.
    const int Lock = ::open("/tmp/corvane-vsftpd-user.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ::flock(Lock, LOCK_EX);
    const std::string& User = FVsftpdServer::user();
    if (!::getpwnam(User.c_str()))
    {
        const std::string Command = "useradd -m -s /bin/bash " + User + " >/dev/null 2>&1";
        if (std::system(Command.c_str()) != 0)
            Error = "useradd " + User + " failed";
    }
    if (Error.empty())
    {
        // chpasswd reads "name:password" lines from its standard input. pclose() flushes the line,
        // waits for the program and answers its exit status.
        if (FILE* Chpasswd = ::popen("chpasswd", "w"))
        {
            std::fprintf(Chpasswd, "%s:%s\n", User.c_str(), FVsftpdServer::password().c_str());
            if (::pclose(Chpasswd) != 0)
                Error = "chpasswd failed";
        }
        else
            Error = "could not run chpasswd";
    }
    ::flock(Lock, LOCK_UN);
    ::close(Lock);
    Ready = Error.empty();
    return Ready;
}

std::string vsftpdConfiguration(const FVsftpdOptions& Options, int Port, int PassivePort,
                                const std::string& EmptyDirectory)
{
    const bool V6 = Options.Family == ETestAddressFamily::IPv6;
    std::string Text;
    // vsftpd accepts no spaces around the equals sign.
    auto Set = [&Text](const std::string& Key, const std::string& Value) { Text += Key + "=" + Value + "\n"; };
    // The two listen options exclude each other in vsftpd. For IPv6 this gives listen=NO,
    // listen_ipv6=YES and listen_address6=::1.
    Set("listen", V6 ? "NO" : "YES");
    Set("listen_ipv6", V6 ? "YES" : "NO");
    Set(V6 ? "listen_address6" : "listen_address", loopbackText(Options.Family));
    Set("listen_port", std::to_string(Port));
    // In the foreground, so that the test owns the process.
    Set("background", "NO");
    Set("anonymous_enable", "NO");
    Set("local_enable", "YES");
    Set("write_enable", "YES");
    Set("local_umask", "022");
    Set("local_root", Options.Root);
    Set("pasv_enable", "YES");
    Set("pasv_min_port", std::to_string(PassivePort));
    // Both ends count, so a first port of 40000 gives the 21 ports up to 40020 for passive data
    // connections.
    Set("pasv_max_port", std::to_string(PassivePort + 20));
    // A container may refuse the system calls of the sandbox and of the network isolation.
    Set("seccomp_sandbox", "NO");
    Set("isolate", "NO");
    Set("isolate_network", "NO");
    // Must exist, owned by root and not writable by the user.
    Set("secure_chroot_dir", EmptyDirectory);
    Set("pam_service_name", "vsftpd");
    Set("userlist_enable", "NO");
    Set("xferlog_enable", "NO");
    return Text;
}
} // namespace

const std::string& FVsftpdServer::user()
{
    static const std::string User = "corvaneftp";
    return User;
}

const std::string& FVsftpdServer::password()
{
    static const std::string Password = "Vs-test-pw-4";
    return Password;
}

std::string FVsftpdServer::unavailableReason()
{
    if (::geteuid() != 0)
        return "vsftpd tests need root: they create a local system user for the server";
    if (::access(VsftpdPath, X_OK) != 0)
        return "vsftpd is not installed (Debian package vsftpd)";
    return std::string();
}

FVsftpdServer::FVsftpdServer(FVsftpdOptions InOptions) : Options(std::move(InOptions))
{
    Error = unavailableReason();
    // ensureTestUser() sets the password only while Error is empty, so the check for an
    // unavailable server must come first.
    if (!Error.empty() || !ensureTestUser(Error))
        return;
    if (const passwd* Account = ::getpwnam(user().c_str()))
    {
        // A session works with the rights of the logged-in account, so uploads need a start
        // directory that this account may write to.
        if (::chown(Options.Root.c_str(), Account->pw_uid, Account->pw_gid) != 0)
        {
            Error = "could not give " + Options.Root + " to " + user();
            return;
        }
    }
    const std::string EmptyDirectory = Work.path() + "/empty";
    // The mode is set again by chmod() because the one given at creation depends on the process's
    // umask. Work is declared before Process and so destroyed after it, which means the server is
    // stopped first.
    std::filesystem::create_directory(EmptyDirectory);
    ::chmod(EmptyDirectory.c_str(), 0755);
    const int ListenPort = freeLoopbackPort(Options.Family);
    const std::string ConfigPath = Work.path() + "/vsftpd.conf";
    // The unnamed stream closes at the end of this statement, so the whole configuration is on
    // disk before vsftpd reads it.
    std::ofstream(ConfigPath) << vsftpdConfiguration(Options, ListenPort, freeLoopbackPort(Options.Family),
                                                     EmptyDirectory);
    if (!Process.start({VsftpdPath, ConfigPath}))
    {
        Error = "could not start vsftpd";
        return;
    }
    // vsftpd says nothing when it is ready: it is ready once it accepts a connection.
    const auto Deadline = FClock::now() + std::chrono::duration<double>(ServerStartSeconds);
    // Checking isAlive() ends the wait early when vsftpd exits, for instance over a setting it
    // rejects, instead of using up the full 15 seconds.
    while (FClock::now() < Deadline && Process.isAlive())
    {
        if (acceptsConnections(Options.Family, ListenPort))
        {
            Port = ListenPort;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Error = "vsftpd did not start listening (its messages are above)";
}
