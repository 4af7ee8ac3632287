#include "camera/capture/SampleGrabberCB.h"

#include <chrono>
#include <climits>

namespace {
// Three times a 1920x1080 decode (about 7 ms): a consumer busy decoding
// the frame before still takes this one in time when a late stream thread
// hands three over at once. Below a frame period at 30 fps, so the stream
// thread keeps pace with the camera even when the consumer is really behind.
constexpr auto kSinkWait = std::chrono::milliseconds(20);
} // namespace

void CSampleGrabberCB::SetFormat(int width, int height, MediaSubtype subtype)
{
    m_width = width;
    m_height = height;
    m_subtype = subtype;
}

HRESULT CSampleGrabberCB::BufferCB(double, const unsigned char* buffer, long length)
{
    const int warmUp = droppedCount.load(std::memory_order_relaxed);
    if (warmUp < 2) {
        if (m_subtype == MEDIASUBTYPE_MJPG) {
            droppedCount.store(warmUp + 1, std::memory_order_relaxed);
            return S_OK;
        }
        if (m_subtype == MEDIASUBTYPE_YUY2)
            droppedCount.store(3, std::memory_order_relaxed);
    }
    CFrameBuffer* sink = m_sink.load(std::memory_order_acquire);
    if (!sink)
        return S_OK;
    if (sink->WaitFree(kSinkWait))
        sink->SetData(buffer, static_cast<int>(length), m_width, m_height, m_subtype);  // stores state 0 last
    else
        m_busyDrops.fetch_add(1, std::memory_order_relaxed);  // the decoder still has the last frame
    return S_OK;
}

void CSampleGrabberCB::Frame(const unsigned char* bytes, std::size_t length)
{
    if (length <= static_cast<std::size_t>(INT_MAX))
        BufferCB(0.0, bytes, static_cast<long>(length));
}
