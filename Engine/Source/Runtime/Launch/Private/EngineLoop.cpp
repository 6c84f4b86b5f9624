#include "EngineLoop.h"

#include "Async/TaskGraph.h"
#include "Modules/ModuleManager.h"
#include "UObject/Class.h"

#include <chrono>

namespace
{
bool Started = false;
}

void FEngineLoop::start(const TArray<FString>& ModuleNames)
{
    if (Started)
        return;
    Started = true;
    setGameThreadToCurrent();
    for (const FString& Name : ModuleNames)
        FModuleManager::Get().LoadModule(FName(Name));
    processDeferredRegistrations();
}

bool FEngineLoop::hasStarted() { return Started; }

int32 FEngineLoop::tick() { return pumpGameThreadTasks(); }

bool FEngineLoop::tickUntil(const std::function<bool()>& Done, double TimeoutSeconds)
{
    using Clock = std::chrono::steady_clock;
    const auto Deadline = Clock::now() + std::chrono::duration<double>(TimeoutSeconds);
    while (true)
    {
        tick();
        if (Done())
            return true;
        const auto Now = Clock::now();
        if (Now >= Deadline)
            return false;
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - Now).count();
        waitForGameThreadTask(static_cast<uint32>(std::min<long long>(Left + 1, 50)));
    }
}

void FEngineLoop::shutdown() { FModuleManager::Get().UnloadModulesAtShutdown(); }
