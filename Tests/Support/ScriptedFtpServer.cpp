/*
 * Plays a list of steps as the server's end of an FTP conversation. The test's thread fills Steps
 * and calls start(); from then on a player thread accepts the control connection, runs playStep()
 * for one step after another and goes on recording input after the last. What the client sent and
 * what went wrong is shared with the test's thread under Lock, while Done and Stopping are
 * atomics: the first tells waitUntilDone() that the script is over, the second lets the destructor
 * end the player's polling.
 */
#include "ScriptedFtpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using FClock = std::chrono::steady_clock;

// How long a step waits for the client before it counts as a failure.
constexpr double StepSeconds = 10.0;

int listenOnLoopback(ETestAddressFamily Family, int& OutPort)
{
    socklen_t Length;
    sockaddr_storage Address = loopbackAddress(Family, 0, Length);
    const int Listener = ::socket(Address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A failed socket() gives -1, on which bind() fails too, so this branch covers every call
    // here. getsockname() then overwrites Address with the bound address, which holds the port the
    // system picked.
    if (::bind(Listener, reinterpret_cast<sockaddr*>(&Address), Length) != 0 || ::listen(Listener, 4) != 0 ||
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
    {
        ::close(Listener);
        OutPort = 0;
        return -1;
    }
    OutPort = ntohs(Family == ETestAddressFamily::IPv6 ? reinterpret_cast<sockaddr_in6*>(&Address)->sin6_port
                                                       : reinterpret_cast<sockaddr_in*>(&Address)->sin_port);
    return Listener;
}

// send() may take only part of the bytes, so the loop goes on from where it stopped. Without
// MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE and could end
// the whole test process instead of returning an error.
bool sendAll(int Descriptor, const std::string& Bytes)
{
    size_t Sent = 0;
    while (Sent < Bytes.size())
    {
        const ssize_t Now = ::send(Descriptor, Bytes.data() + Sent, Bytes.size() - Sent, MSG_NOSIGNAL);
        if (Now <= 0)
            return false;
        Sent += static_cast<size_t>(Now);
    }
    return true;
}

// Resetting to -1 makes a second call do nothing, so a step and the destructor may both close the
// same connection.
void closeDescriptor(int& Descriptor)
{
    if (Descriptor >= 0)
        ::close(Descriptor);
    Descriptor = -1;
}
} // namespace

FScriptedFtpServer::FScriptedFtpServer(ETestAddressFamily InFamily) : Family(InFamily)
{
    ControlListener = listenOnLoopback(Family, ControlPort);
}

FScriptedFtpServer::~FScriptedFtpServer()
{
    // The player must be joined before the descriptors are closed, as it still uses them. Setting
    // Stopping first lets its polling loops end at their next round. A server that was never
    // started has no thread to join.
    Stopping = true;
    if (Player.joinable())
        Player.join();
    closeDescriptor(Control);
    closeDescriptor(Data);
    closeDescriptor(DataListener);
    closeDescriptor(ControlListener);
}

FScriptedFtpServer& FScriptedFtpServer::add(EStep Kind, std::string Bytes, int Milliseconds)
{
    // Steps has no lock, and the player keeps a reference to the step it is playing; growing the
    // vector after start() could move the steps under it.
    Steps.push_back(FStep{Kind, std::move(Bytes), Milliseconds, {}});
    return *this;
}

FScriptedFtpServer& FScriptedFtpServer::send(std::string Bytes) { return add(EStep::Send, std::move(Bytes)); }
FScriptedFtpServer& FScriptedFtpServer::expectLine(std::string Line) { return add(EStep::ExpectLine, std::move(Line)); }
FScriptedFtpServer& FScriptedFtpServer::pause(int Milliseconds) { return add(EStep::Pause, {}, Milliseconds); }
FScriptedFtpServer& FScriptedFtpServer::waitUntil(std::function<bool()> Condition)
{
    add(EStep::WaitUntil);
    // back() is the step that add() has just pushed.
    Steps.back().Condition = std::move(Condition);
    return *this;
}
FScriptedFtpServer& FScriptedFtpServer::closeControl() { return add(EStep::CloseControl); }
FScriptedFtpServer& FScriptedFtpServer::expectClientClose() { return add(EStep::ExpectClientClose); }
FScriptedFtpServer& FScriptedFtpServer::acceptData() { return add(EStep::AcceptData); }
FScriptedFtpServer& FScriptedFtpServer::sendData(std::string Bytes) { return add(EStep::SendData, std::move(Bytes)); }
FScriptedFtpServer& FScriptedFtpServer::receiveDataUntilClose() { return add(EStep::ReceiveDataUntilClose); }
FScriptedFtpServer& FScriptedFtpServer::closeData() { return add(EStep::CloseData); }
FScriptedFtpServer& FScriptedFtpServer::sendWithoutEnd(std::string Bytes, int Milliseconds)
{
    return add(EStep::SendWithoutEnd, std::move(Bytes), Milliseconds);
}
FScriptedFtpServer& FScriptedFtpServer::sendDataWithoutEnd(std::string Bytes, int Milliseconds)
{
    return add(EStep::SendDataWithoutEnd, std::move(Bytes), Milliseconds);
}

int FScriptedFtpServer::openPassiveListener()
{
    int Port = 0;
    closeDescriptor(DataListener);
    // The system queues connections from listen() on, so the client may connect before the script
    // reaches acceptData().
    DataListener = listenOnLoopback(Family, Port);
    return Port;
}

void FScriptedFtpServer::start()
{
    // Call this once per server: assigning to a std::thread that is still joinable terminates the
    // process.
    Player = std::thread([this] { play(); });
}

bool FScriptedFtpServer::waitUntilDone(double TimeoutSeconds)
{
    const auto Deadline = FClock::now() + std::chrono::duration<double>(TimeoutSeconds);
    while (!Done && FClock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return Done;
}

std::vector<std::string> FScriptedFtpServer::receivedLines() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Lines;
}

std::string FScriptedFtpServer::receivedControlBytes() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return ControlBytes;
}

std::string FScriptedFtpServer::receivedData() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return DataBytes;
}

std::vector<std::string> FScriptedFtpServer::failures() const
{
    std::lock_guard<std::mutex> Guard(Lock);
    return Failures;
}

void FScriptedFtpServer::fail(std::string What)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Failures.push_back(std::move(What));
}

// Polls in slices of 20 ms so that Stopping is noticed soon. A closed connection counts as
// readable too; only the recv() that follows tells it from data.
bool FScriptedFtpServer::waitReadable(int Descriptor, double TimeoutSeconds)
{
    const auto Deadline = FClock::now() + std::chrono::duration<double>(TimeoutSeconds);
    while (!Stopping && FClock::now() < Deadline)
    {
        pollfd Poll{Descriptor, POLLIN, 0};
        if (::poll(&Poll, 1, 20) > 0)
            return true;
    }
    return false;
}

void FScriptedFtpServer::sendUntilPeerCloses(int Descriptor, const std::string& Bytes, int Milliseconds)
{
    auto NextSend = FClock::now();
    while (!Stopping && Descriptor >= 0)
    {
        // Readable means the peer sent something or closed; what it sent is dropped, a close ends the step.
        pollfd Poll{Descriptor, static_cast<short>(POLLIN | (FClock::now() >= NextSend ? POLLOUT : 0)), 0};
        // POLLOUT is asked for only when a send is due. An idle socket is nearly always writable,
        // so asking for it throughout would make poll() return at once and the loop spin between
        // sends.
        if (::poll(&Poll, 1, 20) <= 0)
            continue;
        if (Poll.revents & (POLLIN | POLLHUP | POLLERR))
        {
            char Chunk[4096];
            if (::recv(Descriptor, Chunk, sizeof(Chunk), MSG_DONTWAIT) <= 0 && errno != EAGAIN)
                return;
        }
        if (!(Poll.revents & POLLOUT))
            continue;
        // A client that stops reading fills the send buffer, and a blocking send would then keep
        // this thread from seeing Stopping. Only the bytes actually taken are counted, and each
        // round starts again at the beginning of Bytes.
        const ssize_t Sent = ::send(Descriptor, Bytes.data(), Bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (Sent < 0 && errno != EAGAIN)
            return;
        if (Sent > 0)
            SentWithoutEnd += static_cast<uint64_t>(Sent);
        NextSend = FClock::now() + std::chrono::milliseconds(Milliseconds);
    }
}

bool FScriptedFtpServer::receiveControl()
{
    char Chunk[4096];
    const ssize_t Read = ::recv(Control, Chunk, sizeof(Chunk), 0);
    if (Read <= 0)
        return false;
    std::lock_guard<std::mutex> Guard(Lock);
    ControlBytes.append(Chunk, static_cast<size_t>(Read));
    PendingLineBytes.append(Chunk, static_cast<size_t>(Read));
    // One read may hold several lines or part of one. "USER bob\r\nPA" adds "USER bob" to Lines
    // and leaves "PA" pending until its CR LF comes; the result is true even when no line was
    // completed.
    for (size_t End; (End = PendingLineBytes.find("\r\n")) != std::string::npos;)
    {
        Lines.push_back(PendingLineBytes.substr(0, End));
        PendingLineBytes.erase(0, End + 2);
    }
    return true;
}

void FScriptedFtpServer::play()
{
    if (ControlListener >= 0 && waitReadable(ControlListener, StepSeconds))
    {
        Control = ::accept4(ControlListener, nullptr, nullptr, SOCK_CLOEXEC);
        // Without TCP_NODELAY the system may hold back a small send until the one before is
        // acknowledged, and so join pieces that the script sends apart.
        const int On = 1;
        ::setsockopt(Control, IPPROTO_TCP, TCP_NODELAY, &On, sizeof(On));
    }
    if (Control < 0)
        fail("no control connection came");
    for (size_t Index = 0; Control >= 0 && Index < Steps.size() && !Stopping; ++Index)
    {
        if (!playStep(Steps[Index]))
            break;
    }
    // Set also when the script broke off, so a test must read failures() besides waitUntilDone().
    // It comes before the recording loop because that may last until the destructor runs.
    Done = true;
    // Whatever the client sends after the script is still recorded, for tests that check nothing else came.
    while (!Stopping && Control >= 0)
    {
        if (waitReadable(Control, 0.05) && !receiveControl())
            break;
    }
}

// False ends the script, either because a wait failed or because the control connection is closed.
// A wrong line or a failed send is only noted and the script goes on, so the client still gets the
// later replies.
bool FScriptedFtpServer::playStep(const FStep& Step)
{
    switch (Step.Kind)
    {
    case EStep::Send:
        if (!sendAll(Control, Step.Bytes))
            fail("could not send: " + Step.Bytes);
        return true;
    case EStep::ExpectLine:
    {
        size_t Expected = 0;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Expected = ExpectedLines++;
        }
        // One deadline covers all reads of this step; a client that sends a line byte by byte
        // doesn't renew it.
        const auto Deadline = FClock::now() + std::chrono::duration<double>(StepSeconds);
        while (receivedLines().size() <= Expected)
        {
            const double Left = std::chrono::duration<double>(Deadline - FClock::now()).count();
            if (Left <= 0 || !readControl(Left))
            {
                fail("expected \"" + Step.Bytes + "\", but the client sent nothing more");
                return false;
            }
        }
        const std::string Line = receivedLines()[Expected];
        if (Line != Step.Bytes)
            fail("expected \"" + Step.Bytes + "\", got \"" + Line + "\"");
        return true;
    }
    case EStep::Pause:
        // This sleep doesn't look at Stopping, so the destructor waits for the rest of a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(Step.Milliseconds));
        return true;
    case EStep::WaitUntil:
    {
        const auto Deadline = FClock::now() + std::chrono::duration<double>(StepSeconds);
        // Condition runs on the player's thread, so what it reads must be fit for sharing with the
        // test's thread.
        while (!Step.Condition() && !Stopping)
        {
            if (FClock::now() >= Deadline)
            {
                fail("the test did not release the script");
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    case EStep::CloseControl:
        // With Control at -1, play() also skips its recording loop and the thread ends.
        closeDescriptor(Control);
        return false;
    case EStep::ExpectClientClose:
    {
        bool Closed = false;
        // Lines that come before the close are still recorded, and each read starts a new wait of
        // StepSeconds.
        while (!Closed && waitReadable(Control, StepSeconds))
            Closed = !receiveControl();
        if (!Closed)
            fail("the client did not close the control connection");
        closeDescriptor(Control);
        return false;
    }
    case EStep::AcceptData:
        if (DataListener >= 0 && waitReadable(DataListener, StepSeconds))
            Data = ::accept4(DataListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (Data < 0)
        {
            fail("no data connection came");
            return false;
        }
        return true;
    case EStep::SendData:
        // Not the end of the script: a client may drop a transfer and go on talking on the control
        // connection.
        if (Data < 0 || !sendAll(Data, Step.Bytes))
            fail("could not send data");
        return true;
    case EStep::ReceiveDataUntilClose:
        // A time-out ends this step just as the client's close does, without a failure, so the
        // test has to compare receivedData().
        while (Data >= 0 && waitReadable(Data, StepSeconds))
        {
            char Chunk[65536];
            const ssize_t Read = ::recv(Data, Chunk, sizeof(Chunk), 0);
            if (Read <= 0)
                break;
            std::lock_guard<std::mutex> Guard(Lock);
            DataBytes.append(Chunk, static_cast<size_t>(Read));
        }
        closeDescriptor(Data);
        return true;
    case EStep::CloseData:
        closeDescriptor(Data);
        return true;
    case EStep::SendWithoutEnd:
        sendUntilPeerCloses(Control, Step.Bytes, Step.Milliseconds);
        closeDescriptor(Control);
        return false;
    case EStep::SendDataWithoutEnd:
        sendUntilPeerCloses(Data, Step.Bytes, Step.Milliseconds);
        closeDescriptor(Data);
        // Only the data connection has ended, so the steps that follow can still use the control
        // connection.
        return true;
    }
    return true;
}
