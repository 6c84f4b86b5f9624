#pragma once

#include "CoreMinimal.h"

#include <functional>

// The engine's life in this program: start-up, the game loop and shut-down, all on the thread that starts it.
namespace FEngineLoop
{
// Makes the calling thread the game thread, processes the queued registrations, builds the class default
// objects and loads the given modules by name. Runs once; later calls do nothing.
void start(const TArray<FString>& ModuleNames);
bool hasStarted();

// One frame: runs the game-thread tasks that are waiting. Answers how many ran.
int32 tick();

// Runs frames until Done answers true or TimeoutSeconds pass; true when Done was reached.
bool tickUntil(const std::function<bool()>& Done, double TimeoutSeconds);

// Unloads the modules.
void shutdown();
} // namespace FEngineLoop
