#pragma once

#include "CoreTypes.h"

#include <functional>

namespace ENamedThreads
{
enum Type
{
    GameThread,
};
}

// Queues Task to run once on the named thread, after every task posted before it. Returns at once.
void runOnGameThread(ENamedThreads::Type Thread, std::function<void()> Task);

// Game-thread side: runs every task queued so far (and those they queue). Answers how many ran.
int32 pumpGameThreadTasks();
// Waits up to Milliseconds for a task to be queued; true when one is waiting.
bool waitForGameThreadTask(uint32 Milliseconds);

// The game thread is the thread that started the engine.
void setGameThreadToCurrent();
bool isInGameThread();
