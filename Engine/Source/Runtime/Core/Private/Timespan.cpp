/*
 * Gives the current local time in 100-nanosecond ticks since 0001-01-01, by shifting the system
 * clock's Unix time to that epoch and adding the zone's UTC offset.
 */
#include "Misc/Timespan.h"

#include <chrono>
#include <ctime>

int64 localNow()
{
    using namespace std::chrono;
    const auto Now = system_clock::now();
    const int64 UnixTicks = duration_cast<nanoseconds>(Now.time_since_epoch()).count() / 100;
    std::time_t Seconds = system_clock::to_time_t(Now);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    // Ticks from 0001-01-01 to 1970-01-01.
    constexpr int64 EpochTicks = 621355968000000000LL;
    return EpochTicks + UnixTicks + static_cast<int64>(Local.tm_gmtoff) * 10000000LL;
}
