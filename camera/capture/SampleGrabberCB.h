#pragma once
// The preview receiver of a camera source: hands each frame of the preview
// stream to the frame sink, on the stream's thread, waiting for the sink's
// consumer only a few milliseconds (the camera keeps filling its other
// buffers meanwhile).
#include <atomic>

#include "camera/capture/V4l2Stream.h"
#include "camera/frames/FrameBuffer.h"
#include "platform/WinTypes.h"

class CSampleGrabberCB final : public camdev::StreamReceiver {
public:
    // The stream's frame size and subtype; the owner sets them while no
    // stream runs.
    void SetFormat(int width, int height, MediaSubtype subtype);
    // Where frames go (null: nowhere); read by the stream thread.
    void SetSink(CFrameBuffer* sink) { m_sink.store(sink, std::memory_order_release); }
    // Called at every set-up: the first two MJPG frames after it are dropped
    // (a camera's first compressed frames are often damaged); a YUY2 frame
    // ends the warm-up at once, so no YUY2 frame is dropped.
    void ResetWarmUp() { droppedCount.store(0, std::memory_order_relaxed); }
    // Frames dropped because the sink still held the previous one after the
    // short wait.
    long BusyDrops() const { return m_busyDrops.load(std::memory_order_relaxed); }

    // One frame of length bytes; always S_OK.
    HRESULT BufferCB(double sampleTime, const unsigned char* buffer, long length);
    void Frame(const unsigned char* bytes, std::size_t length) override;

    // Warm-up frames dropped since the last set-up (3 once a YUY2 frame came).
    std::atomic<int> droppedCount{0};

private:
    std::atomic<CFrameBuffer*> m_sink{nullptr};
    int m_width = 0;
    int m_height = 0;
    MediaSubtype m_subtype = MEDIASUBTYPE_NONE;
    std::atomic<long> m_busyDrops{0};
};
