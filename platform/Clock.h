#pragma once
#include <chrono>

namespace platform {

// Local wall time broken into fields, with milliseconds.
struct LocalTime {
    int year = 1970;
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int hour = 0;        // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4;     // 0 Sunday .. 6 Saturday
};

// Everything that stamps or waits asks this clock, so tests can fix the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime Now() const = 0;
    virtual std::chrono::steady_clock::time_point Steady() const = 0;
};

// The clock in force: the system clock unless a test installed another.
const Clock& GetClock();
// Installs a clock (nullptr restores the system clock). The caller keeps it alive.
void SetClock(const Clock* clock);

// A clock that always answers the same moment; Steady advances only by Advance.
class FixedClock : public Clock {
public:
    explicit FixedClock(const LocalTime& t) : m_time(t) {}
    LocalTime Now() const override { return m_time; }
    std::chrono::steady_clock::time_point Steady() const override { return m_steady; }
    void Set(const LocalTime& t) { m_time = t; }
    void Advance(std::chrono::milliseconds d) { m_steady += d; }

private:
    LocalTime m_time;
    std::chrono::steady_clock::time_point m_steady{};
};

} // namespace platform
