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

} // namespace testsupport
