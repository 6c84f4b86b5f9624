/*
 * Drives the program from one thread: start prepares it once, and each tick then moves game time
 * on, collects garbage when due and runs waiting tasks. The clock and collection state are plain
 * variables shared by these functions without a lock, so they belong to the starting thread.
 */
#include "EngineLoop.h"

#include "Async/TaskGraph.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"
#include "UObject/Object.h"

#include <chrono>

namespace
{
using Clock = std::chrono::steady_clock;

bool Started = false;
Clock::time_point PreviousFrame = Clock::now();
double SinceGarbageCollection = 0.0;
} // namespace

void FEngineLoop::start(const TArray<FString>& ModuleNames)
{
    if (Started)
        return;
    // Set before the modules load, so a nested call to start returns at once.
    Started = true;
    setGameThreadToCurrent();
    PreviousFrame = Clock::now();
    for (const FString& Name : ModuleNames)
        FModuleManager::Get().LoadModule(FName(Name));
    // Comes after the loop so that registrations queued by loading the modules are handled too.
    processDeferredRegistrations();
}

bool FEngineLoop::hasStarted() { return Started; }

int32 FEngineLoop::tick() { return tick(std::chrono::duration<double>(Clock::now() - PreviousFrame).count()); }

int32 FEngineLoop::tick(double DeltaSeconds)
{
    PreviousFrame = Clock::now();
    SinceGarbageCollection += DeltaSeconds;
    // Before the frame's tasks: what they release stays valid for the rest of the frame, so whoever ran the
    // frame can still read the results they delivered.
    if (SinceGarbageCollection >= GarbageCollectionIntervalSeconds)
    {
        // The excess is dropped: 59.9 + 0.3 gives 60.2 and restarts at 0, not 0.2.
        SinceGarbageCollection = 0.0;
        collectGarbage();
    }
    return pumpGameThreadTasks();
}

bool FEngineLoop::tickUntil(const std::function<bool()>& Done, double TimeoutSeconds)
{
    const auto Deadline = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
    while (true)
    {
        // One frame runs even with a timeout of 0, and Done is asked before the deadline.
        tick();
        if (Done())
            return true;
        const auto Now = Clock::now();
        if (Now >= Deadline)
            return false;
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now).count();
        // The cast cuts fractions off, so 0.4 ms left becomes 0 + 1 = 1 ms rather than no wait.
        // The cap of 50 ms keeps Done being asked regularly while no task arrives.
        waitForGameThreadTask(static_cast<uint32>(std::min<long long>(Left + 1, 50)));
    }
}

void FEngineLoop::shutdown() { FModuleManager::Get().UnloadModulesAtShutdown(); }
