#include "HAL/Runnable.h"

#include <chrono>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

int32 TranslateThreadPriority(EThreadPriority Priority)
{
    switch (Priority)
    {
    case TPri_AboveNormal:
        return 1;
    case TPri_BelowNormal:
        return -1;
    case TPri_Highest:
        return 2;
    case TPri_Lowest:
        return -2;
    default:
        return 0;
    }
}

FRunnableThread::FRunnableThread(FRunnable* InRunnable, FString InName)
    : Runnable(InRunnable), Name(std::move(InName))
{
}

FRunnableThread::~FRunnableThread()
{
    if (Runnable)
    {
        Runnable->Stop();
    }
    if (Thread.joinable())
    {
        Thread.join();
    }
}

FRunnableThread* createRunnableThread(FRunnable* Runnable, const TCHAR* ThreadName, uint32 /*StackSize*/,
                                      EThreadPriority /*Priority*/, uint64 /*AffinityMask*/,
                                      EThreadCreateFlags::Type /*Flags*/)
{
    // Raising or lowering a thread's priority needs privileges on Linux, so the priority is not applied; the
    // default stack size and an unrestricted affinity are what the platform gives anyway.
    FRunnableThread* Created = new FRunnableThread(Runnable, FString(ThreadName));
    try
    {
        Created->Thread = std::thread([Created] {
            Created->ThreadId = static_cast<uint32>(::syscall(SYS_gettid));
            if (Created->Runnable->Init())
            {
                Created->Runnable->Run();
            }
            Created->Runnable->Exit();
        });
        // Named before this returns, so the thread is known by its name from the start. Linux keeps 15
        // characters of a thread name.
        pthread_setname_np(Created->Thread.native_handle(), Created->Name.ToUtf8().substr(0, 15).c_str());
    }
    catch (...)
    {
        Created->Runnable = nullptr;
        delete Created;
        return nullptr;
    }
    return Created;
}

void FWakeSignal::trigger()
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Signalled = true;
    }
    Changed.notify_one();
}

bool FWakeSignal::wait(uint32 Milliseconds)
{
    std::unique_lock<std::mutex> Guard(Lock);
    const bool Given = Changed.wait_for(Guard, std::chrono::milliseconds(Milliseconds), [this] { return Signalled; });
    Signalled = false;
    return Given;
}

void sleepSeconds(float Seconds)
{
    if (Seconds > 0)
    {
        std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    }
}
