/*
 * Converts calendar fields and Unix seconds to ticks counted from 0001-01-01, and ticks back to
 * Unix seconds, with UnixEpochTicks as the offset between the two scales.
 */
#include "Misc/DateTime.h"

#include "Misc/Timespan.h"

#include <chrono>

namespace
{
// Ticks from 0001-01-01 to 1970-01-01.
constexpr int64 UnixEpochTicks = 621355968000000000LL;
} // namespace

FDateTime::FDateTime(int32 Year, int32 Month, int32 Day, int32 Hour, int32 Minute, int32 Second, int32 Millisecond)
{
    using namespace std::chrono;
    // Counted in days from 1970-01-01, so earlier dates are negative.
    const sys_days Date{year{Year} / month{static_cast<unsigned>(Month)} / day{static_cast<unsigned>(Day)}};
    const int64 Seconds = static_cast<int64>(Date.time_since_epoch().count()) * 86400 + Hour * 3600LL +
                          Minute * 60LL + Second;
    Ticks = UnixEpochTicks + Seconds * ETicksPerSecond + Millisecond * ETicksPerMillisecond;
}

FDateTime FDateTime::FromUnixTimestamp(int64 Seconds) { return FDateTime(UnixEpochTicks + Seconds * ETicksPerSecond); }

int64 FDateTime::ToUnixTimestamp() const
{
    const int64 Relative = Ticks - UnixEpochTicks;
    // Division truncates toward zero, so negative values are rounded down by hand: one tick before
    // 1970 gives -1, not 0.
    return Relative >= 0 ? Relative / ETicksPerSecond : -((-Relative + ETicksPerSecond - 1) / ETicksPerSecond);
}
