#pragma once

#include "HAL/Runnable.h"
#include "Sockets.h"
#include "UObject/WeakObjectPtr.h"

#include <atomic>
#include <functional>
#include <memory>

struct FIPv4Endpoint
{
    uint32 Address = 0; // host order
    uint16 Port = 0;

    FIPv4Endpoint() = default;
    // Zero address and port for an address that is not IPv4.
    explicit FIPv4Endpoint(const FInternetAddr& InAddress);

    FString ToString() const;
    friend bool operator==(const FIPv4Endpoint& A, const FIPv4Endpoint& B)
    {
        return A.Address == B.Address && A.Port == B.Port;
    }
};

// Receives datagrams on a thread of its own and hands each to a handler that is held weakly through its object.
class FUdpSocketReceiver : public FRunnable
{
public:
    using FHandler = std::function<void(const TArray<uint8>& Data, const FIPv4Endpoint& Sender)>;

    // WaitTicks: how long (in 100-ns ticks) each round waits on the socket.
    FUdpSocketReceiver(FSocket* InSocket, int64 InWaitTicks, const TCHAR* InThreadName);
    // Stops the thread and waits for it to end.
    ~FUdpSocketReceiver() override;

    // The handler runs only while Owner still exists.
    void bindWeak(const UObject* Owner, FHandler Handler);
    void Start();

    uint32 Run() override;
    void Stop() override { bStopping = true; }

    static constexpr int32 MaxDatagramSize = 65507;

private:
    FSocket* Socket;
    int64 WaitTicks;
    FString ThreadName;
    FWeakObjectPtr HandlerOwner;
    FHandler OnDataReceived;
    std::atomic<bool> bStopping{false};
    std::unique_ptr<FRunnableThread> Thread;
};
