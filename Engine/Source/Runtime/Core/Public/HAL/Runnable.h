#pragma once

#include "Containers/UnrealString.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Work that runs on a thread of its own.
class FRunnable
{
public:
    virtual ~FRunnable() = default;
    virtual bool Init() { return true; }
    virtual uint32 Run() = 0;
    virtual void Stop() {}
    virtual void Exit() {}
};

enum EThreadPriority : int32
{
    TPri_Normal = 0,
    TPri_AboveNormal = 1,
    TPri_BelowNormal = 2,
    TPri_Highest = 3,
    TPri_Lowest = 4,
};

namespace EThreadCreateFlags
{
enum Type : int8
{
    None = 0,
};
}

// The operating system's priority offset for an engine priority (below normal is -1).
int32 TranslateThreadPriority(EThreadPriority Priority);

// An operating-system thread running one runnable. Destroying it stops the runnable and waits for Run to return.
class FRunnableThread
{
public:
    ~FRunnableThread();
    FRunnableThread(const FRunnableThread&) = delete;
    FRunnableThread& operator=(const FRunnableThread&) = delete;

    const FString& GetThreadName() const { return Name; }
    uint32 GetThreadID() const { return ThreadId.load(); }

private:
    friend FRunnableThread* createRunnableThread(FRunnable*, const TCHAR*, uint32, EThreadPriority, uint64,
                                                 EThreadCreateFlags::Type);
    FRunnableThread(FRunnable* InRunnable, FString InName);

    FRunnable* Runnable;
    FString Name;
    std::atomic<uint32> ThreadId{0};
    std::thread Thread;
};

// Starts Runnable on a new thread; null when the thread can't be created.
FRunnableThread* createRunnableThread(FRunnable* Runnable, const TCHAR* ThreadName, uint32 StackSize = 0,
                                      EThreadPriority Priority = TPri_Normal, uint64 AffinityMask = ~0ull,
                                      EThreadCreateFlags::Type Flags = EThreadCreateFlags::None);

// A wake-up signal that remembers being given while nobody waits: the next wait then returns at once.
class FWakeSignal
{
public:
    void trigger();
    // True when the signal was given, false when the time ran out. Consumes the signal.
    bool wait(uint32 Milliseconds);

private:
    std::mutex Lock;
    std::condition_variable Changed;
    bool Signalled = false;
};

void sleepSeconds(float Seconds);
