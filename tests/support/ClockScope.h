#pragma once
#include "platform/Clock.h"

namespace testsupport {

// Installs a fixed clock for its lifetime and restores the system clock after.
class ClockScope {
public:
    explicit ClockScope(const platform::LocalTime& t) : m_clock(t) { platform::SetClock(&m_clock); }
    ~ClockScope() { platform::SetClock(nullptr); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
    platform::FixedClock& clock() { return m_clock; }

private:
    platform::FixedClock m_clock;
};

// 13 December 2026, 05:56:53.123: the moment the time-text tests are written for.
inline platform::LocalTime SampleMoment()
{
    platform::LocalTime t;
    t.year = 2026;
    t.month = 12;
    t.day = 13;
    t.hour = 5;
    t.minute = 56;
    t.second = 53;
    t.millisecond = 123;
    t.weekday = 0;
    return t;
}

} // namespace testsupport
