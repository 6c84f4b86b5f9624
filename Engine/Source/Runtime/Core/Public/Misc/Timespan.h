#pragma once

#include "CoreTypes.h"

// Ticks of 100 ns.
constexpr int64 ETicksPerSecond = 10000000;
constexpr int64 ETicksPerMillisecond = 10000;

// The local wall-clock time as a count of 100-ns ticks since 0001-01-01.
int64 localNow();
