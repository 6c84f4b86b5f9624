/*
 * Hands closures from other threads to the game thread through one mutex-guarded deque. Posting
 * appends and signals; the game thread waits for work, then pumps it in posting order. The same
 * lock guards the recorded identity of the game thread.
 */
#include "Async/TaskGraph.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
struct FGameThreadQueue
{
    std::mutex Lock;
    std::condition_variable Posted;
    std::deque<std::function<void()>> Tasks;
    // Starts as whichever thread first touches the queue, until setGameThreadToCurrent replaces
    // it.
    std::thread::id GameThread = std::this_thread::get_id();
};

// Other threads may still post while the program exits, so the queue is never destroyed.
FGameThreadQueue& queue()
{
    static FGameThreadQueue& Queue = *new FGameThreadQueue;
    return Queue;
}
} // namespace

void runOnGameThread(ENamedThreads::Type /*Thread*/, std::function<void()> Task)
{
    FGameThreadQueue& Q = queue();
    {
        std::lock_guard<std::mutex> Guard(Q.Lock);
        Q.Tasks.push_back(std::move(Task));
    }
    Q.Posted.notify_all();
}

int32 pumpGameThreadTasks()
{
    FGameThreadQueue& Q = queue();
    int32 Ran = 0;
    while (true)
    {
        std::function<void()> Task;
        {
            std::lock_guard<std::mutex> Guard(Q.Lock);
            if (Q.Tasks.empty())
                return Ran;
            Task = std::move(Q.Tasks.front());
            Q.Tasks.pop_front();
        }
        // The lock is released by now, so a task can post more work without deadlocking; the loop
        // runs that too before returning.
        Task();
        ++Ran;
    }
}

bool waitForGameThreadTask(uint32 Milliseconds)
{
    FGameThreadQueue& Q = queue();
    std::unique_lock<std::mutex> Guard(Q.Lock);
    return Q.Posted.wait_for(Guard, std::chrono::milliseconds(Milliseconds), [&Q] { return !Q.Tasks.empty(); });
}

void setGameThreadToCurrent()
{
    std::lock_guard<std::mutex> Guard(queue().Lock);
    queue().GameThread = std::this_thread::get_id();
}

bool isInGameThread()
{
    std::lock_guard<std::mutex> Guard(queue().Lock);
    return queue().GameThread == std::this_thread::get_id();
}
