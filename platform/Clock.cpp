/*
 * Reads the system's wall time and splits it into local fields, unless SetClock has put another
 * clock in force for GetClock to return.
 */
#include "platform/Clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    LocalTime Now() const override
    {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        std::tm tm{};
        localtime_r(&ts.tv_sec, &tm);
        LocalTime t;
        // tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
        t.year = tm.tm_year + 1900;
        t.month = tm.tm_mon + 1;
        t.day = tm.tm_mday;
        t.hour = tm.tm_hour;
        t.minute = tm.tm_min;
        t.second = tm.tm_sec;
        t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
        t.weekday = tm.tm_wday;
        return t;
    }
    std::chrono::steady_clock::time_point Steady() const override { return std::chrono::steady_clock::now(); }
};

const SystemClock g_systemClock;
std::atomic<const Clock*> g_clock{nullptr};

} // namespace

const Clock& GetClock()
{
    const Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_systemClock;
}

void SetClock(const Clock* clock)
{
    // Pairs with the acquire load in GetClock: a thread that sees the new pointer also sees the
    // object as it was before this call.
    g_clock.store(clock, std::memory_order_release);
}

} // namespace platform
