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

// Seconds of game time from one garbage collection of the loop to the next (the engine's default).
inline constexpr double GarbageCollectionIntervalSeconds = 60.0;

// One frame: advances the game time by the time since the previous frame, collects garbage once the interval
// has passed since the last collection of the loop, then runs the game-thread tasks that are waiting. Answers
// how many tasks ran.
int32 tick();
// The same frame advancing the game time by DeltaSeconds, whatever the clock says.
int32 tick(double DeltaSeconds);

// Runs frames until Done answers true or TimeoutSeconds pass; true when Done was reached.
bool tickUntil(const std::function<bool()>& Done, double TimeoutSeconds);

// Unloads the modules.
void shutdown();
} // namespace FEngineLoop
