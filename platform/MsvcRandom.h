#pragma once
// The linear congruential generator behind MSVC's srand/rand, for the places
// that need its exact sequence (glibc's rand gives another one). Like the
// MSVC runtime, every thread has its own state, starting as if seeded with 1.
#include <cstdint>

namespace platform {

// state = state * 214013 + 2531011 (mod 2^32); result = bits 16 to 30 of the
// new state, 0..32767.
class MsvcRandom {
public:
    explicit MsvcRandom(std::uint32_t seed = 1) : m_state(seed) {}
    void Seed(std::uint32_t seed) { m_state = seed; }
    int Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int>((m_state >> 16) & 0x7FFFu);
    }

private:
    std::uint32_t m_state;
};

// The calling thread's generator, as srand and rand use it.
void MsvcSrand(std::uint32_t seed);
int MsvcRand();

} // namespace platform
