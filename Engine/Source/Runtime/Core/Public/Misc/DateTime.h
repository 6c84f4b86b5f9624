#pragma once

#include "CoreTypes.h"

// A date and time as 100-ns ticks since 0001-01-01 00:00:00 (proleptic Gregorian calendar).
class FDateTime
{
public:
    FDateTime() = default;
    explicit FDateTime(int64 InTicks) : Ticks(InTicks) {}
    FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour = 0, int32 Minute = 0, int32 Second = 0,
              int32 Millisecond = 0);

    int64 GetTicks() const { return Ticks; }
    // 0001-01-01 00:00:00, the value of a time that could not be read.
    static FDateTime MinValue() { return FDateTime(0); }
    static FDateTime FromUnixTimestamp(int64 Seconds);
    // Whole seconds since 1970-01-01, the fraction dropped towards the past.
    int64 ToUnixTimestamp() const;

    friend bool operator==(const FDateTime& A, const FDateTime& B) { return A.Ticks == B.Ticks; }

private:
    int64 Ticks = 0;
};
