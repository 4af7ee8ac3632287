#pragma once
// Captured sound on its way from the capture thread to GetAudioBuffer: bytes
// in capture order up to a capacity. When new sound does not fit, the oldest
// chunk goes, so a reader that falls behind loses the old sound, never the
// new. Not locked: its owner locks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "recorder/Sonalink.h"

namespace sonalink {

// About two seconds of sound, in whole chunks.
inline constexpr size_t kRingBytes = 87 * SONALINK_CHUNK_BYTES;

class SampleRing {
public:
    explicit SampleRing(size_t capacity = kRingBytes);  // bytes, whole chunks

    // Appends size bytes (at most the capacity), dropping the oldest chunks
    // (or the last part of one) as far as needed.
    void Push(const uint8_t* data, size_t size);
    // When at least size bytes are held, moves exactly size of them, oldest
    // first, into out and returns size; otherwise 0 and nothing moves.
    size_t Take(uint8_t* out, size_t size);
    size_t Size() const { return m_size; }

private:
    void Drop(size_t size);

    std::vector<uint8_t> m_bytes;
    size_t m_head = 0;  // oldest byte
    size_t m_size = 0;
};

} // namespace sonalink
