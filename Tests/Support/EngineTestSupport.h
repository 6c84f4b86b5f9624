#pragma once

#include "CoreMinimal.h"
#include "EngineLoop.h"

#include <gtest/gtest.h>

// Starts the engine on the calling thread (which becomes the game thread) with both modules; once per process.
void startEngineForTests();

// Runs game frames until Done answers true, at most TimeoutSeconds. True when Done was reached.
bool pumpUntil(const std::function<bool()>& Done, double TimeoutSeconds = 10.0);

