/*
 * Keeps bytes in a fixed circular buffer described by its oldest byte and its fill. Push writes
 * behind the newest byte and Take reads from the oldest, each in up to two copies when the range
 * wraps.
 */
#include "recorder/sonalink/SampleRing.h"

#include <algorithm>
#include <cstring>

namespace sonalink {

SampleRing::SampleRing(size_t capacity) : m_bytes(capacity) {}

void SampleRing::Drop(size_t size)
{
    m_head = (m_head + size) % m_bytes.size();
    m_size -= size;
}

void SampleRing::Push(const uint8_t* data, size_t size)
{
    // With size capped at the capacity, the loop below ends at the latest when the ring is empty.
    size = std::min(size, m_bytes.size());
    while (m_size + size > m_bytes.size())
        Drop(std::min<size_t>(SONALINK_CHUNK_BYTES, m_size));
    size_t tail = (m_head + m_size) % m_bytes.size();
    for (size_t copied = 0; copied < size;) {
        const size_t n = std::min(size - copied, m_bytes.size() - tail);
        std::memcpy(m_bytes.data() + tail, data + copied, n);
        copied += n;
        tail = (tail + n) % m_bytes.size();
    }
    m_size += size;
}

size_t SampleRing::Take(uint8_t* out, size_t size)
{
    // All or nothing: a partly filled request leaves the sound in place.
    if (size == 0 || m_size < size)
        return 0;
    for (size_t copied = 0; copied < size;) {
        const size_t n = std::min(size - copied, m_bytes.size() - m_head);
        std::memcpy(out + copied, m_bytes.data() + m_head, n);
        copied += n;
        Drop(n);
    }
    return size;
}

} // namespace sonalink
