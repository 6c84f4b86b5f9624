#pragma once

// A scripted FTP peer for what real servers won't do on demand: replies in pieces or glued together, stalls,
// early closes, odd passive replies. It listens on a loopback address and a free port, accepts one control
// connection and plays the test's steps in order on a thread of its own. Every line the client sends is kept
// for assertions, and a line that differs from the one expected is a failure the test can read.
//
//   FScriptedFtpServer Server;
//   Server.send("220 hello\r\n").expectLine("USER bob").send("331 password\r\n").expectLine("PASS pw")
//         .send("230 in\r\n");
//   Server.start();
//   ... drive the client ...
//   EXPECT_TRUE(Server.waitUntilDone());
//   EXPECT_THAT(Server.failures(), testing::IsEmpty());
//
// Passive data: openPassiveListener() opens a data listener at once and answers its port, so the test can
// script the 227/229 reply that names it; acceptData(), sendData(), receiveDataUntilClose() and closeData()
// are steps on that connection.

#include "FtpTestServers.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FScriptedFtpServer
{
public:
    explicit FScriptedFtpServer(ETestAddressFamily Family = ETestAddressFamily::IPv4);
    ~FScriptedFtpServer();
    FScriptedFtpServer(const FScriptedFtpServer&) = delete;
    FScriptedFtpServer& operator=(const FScriptedFtpServer&) = delete;

    const char* host() const { return loopbackText(Family); }
    int port() const { return ControlPort; }

    // Steps, added before start(). Accepting the control connection comes first by itself.
    // Writes the bytes in one send (split a reply over several send() with pause() between them).
    FScriptedFtpServer& send(std::string Bytes);
    // Reads the client's next line; it must be Line exactly (without its CR LF).
    FScriptedFtpServer& expectLine(std::string Line);
    FScriptedFtpServer& pause(int Milliseconds);
    // Holds the script until Condition answers true (the test has done its part), at most as long as any step.
    FScriptedFtpServer& waitUntil(std::function<bool()> Condition);
    // Closes the control connection.
    FScriptedFtpServer& closeControl();
    // Waits until the client has closed the control connection.
    FScriptedFtpServer& expectClientClose();
    FScriptedFtpServer& acceptData();
    FScriptedFtpServer& sendData(std::string Bytes);
    FScriptedFtpServer& receiveDataUntilClose();
    FScriptedFtpServer& closeData();
    // Sends Bytes again and again, with Milliseconds between two sends, until the client closes the connection
    // (or the server is destroyed): a server whose reply or data never ends, or that drips it.
    FScriptedFtpServer& sendWithoutEnd(std::string Bytes, int Milliseconds = 0);
    FScriptedFtpServer& sendDataWithoutEnd(std::string Bytes, int Milliseconds = 0);
    // Bytes sent by the steps that send without end, on either connection.
    uint64_t bytesSentWithoutEnd() const { return SentWithoutEnd; }

    // Opens the data listener on the same loopback address; answers its port.
    int openPassiveListener();

    void start();
    // True when every step has been played (whether or not it failed) within TimeoutSeconds.
    bool waitUntilDone(double TimeoutSeconds = 20.0);

    // Every line the client sent on the control connection, without CR LF (also after the script's end).
    std::vector<std::string> receivedLines() const;
    // The control connection's bytes from the client, exactly as they came.
    std::string receivedControlBytes() const;
    std::string receivedData() const;
    // What went against the script: a different line, a time-out, a connection that ended early.
    std::vector<std::string> failures() const;

private:
    enum class EStep
    {
        Send,
        ExpectLine,
        Pause,
        WaitUntil,
        CloseControl,
        ExpectClientClose,
        AcceptData,
        SendData,
        ReceiveDataUntilClose,
        CloseData,
        SendWithoutEnd,
        SendDataWithoutEnd,
    };
    struct FStep
    {
        EStep Kind;
        std::string Bytes;
        int Milliseconds = 0;
        std::function<bool()> Condition;
    };

    FScriptedFtpServer& add(EStep Kind, std::string Bytes = std::string(), int Milliseconds = 0);
    void play();
    bool playStep(const FStep& Step);
    // Waits for Descriptor to be readable; false on time-out or when the server is being destroyed.
    bool waitReadable(int Descriptor, double TimeoutSeconds);
    // Takes what is waiting on the control connection; false when the connection has ended.
    bool receiveControl();
    // Waits up to TimeoutSeconds for bytes and takes them; false on time-out or end.
    bool readControl(double TimeoutSeconds)
    {
        return Control >= 0 && waitReadable(Control, TimeoutSeconds) && receiveControl();
    }
    void fail(std::string What);
    // Sends Bytes on Descriptor until the peer has closed it; Milliseconds apart.
    void sendUntilPeerCloses(int Descriptor, const std::string& Bytes, int Milliseconds);

    ETestAddressFamily Family;
    int ControlListener = -1;
    int ControlPort = 0;
    int Control = -1;
    int DataListener = -1;
    int Data = -1;
    std::vector<FStep> Steps;
    std::string PendingLineBytes;
    // How many of the received lines the script's expectLine steps have taken.
    size_t ExpectedLines = 0;
    std::thread Player;
    std::atomic<bool> Stopping{false};
    std::atomic<bool> Done{false};
    std::atomic<uint64_t> SentWithoutEnd{0};

    mutable std::mutex Lock;
    std::vector<std::string> Lines;
    std::string ControlBytes;
    std::string DataBytes;
    std::vector<std::string> Failures;
};
