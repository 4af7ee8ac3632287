#pragma once
// The hand-over slot between a camera's streaming thread (the producer) and
// a display's decode thread (the consumer): one frame and a state that alone
// decides who may touch it. Nothing is ever queued: a producer that finds the
// previous frame not yet taken (after at most a short wait) drops the new one.
//
//   state -1 never filled, 0 filled and not yet taken, 1 taken
//   producer: only when state is -1 or 1 (IsFree), SetData stores 0 last
//             (release), so every byte is visible before the consumer sees 0;
//   consumer: only when state is 0 (IsFilled, acquire), reads, then MarkTaken
//             (release), so its reads finish before the producer writes again.
// Each slot has one producer and one consumer at a time.
#include <atomic>
#include <chrono>
#include <cstddef>

// Media subtypes of the bytes in a slot.
enum MediaSubtype : int {
    MEDIASUBTYPE_NONE = 0,
    MEDIASUBTYPE_MJPG,          // one JPEG image as the camera sent it
    MEDIASUBTYPE_YUY2,          // width x height x 2 bytes, Y0 U Y1 V per two pixels
    MEDIASUBTYPE_RGB24,         // the display's working buffers: rows top-down, B G R, packed
    SUBTYPE_PACKED_BGR24,       // rows top-down, B G R, no row padding (camera-service frames)
};

// Told by the producer after each frame it publishes, so the consumer can
// take the frame at once instead of on its next poll.
class IFrameArrival {
public:
    virtual void FrameArrived() = 0;

protected:
    ~IFrameArrival() = default;
};

class CFrameBuffer {
public:
    CFrameBuffer() = default;
    ~CFrameBuffer();
    CFrameBuffer(const CFrameBuffer&) = delete;
    CFrameBuffer& operator=(const CFrameBuffer&) = delete;

    // Producer: copies the frame in (growing the buffer only for a larger
    // frame), sets its size, length and subtype, then state 0. False, state
    // unchanged, for a negative length or when the buffer cannot grow.
    bool SetData(const unsigned char* bytes, int length, int width, int height, MediaSubtype subtype);
    // Producer, for a frame made in place (a decoder writing straight into
    // the slot): Reserve makes room for length bytes and answers where to
    // write (null, nothing changed, for a negative length or when the buffer
    // cannot grow); Publish then sets the size, length and subtype and
    // stores state 0 last. Only while IsFree.
    unsigned char* Reserve(int length);
    void Publish(int length, int width, int height, MediaSubtype subtype);

    bool IsFree() const { return TestState(-1) || TestState(1); }  // producer may write
    bool IsFilled() const { return TestState(0); }                   // consumer may read
    void MarkTaken() { state.store(1, std::memory_order_release); }
    // Producer: true once IsFree, checking every quarter millisecond for up
    // to bound. A camera's thread that ran late hands two frames over within
    // microseconds; this lets the consumer take the first before the second
    // would be dropped.
    bool WaitFree(std::chrono::microseconds bound) const;

    // The frame; valid for the consumer between IsFilled and MarkTaken.
    unsigned char* data = nullptr;  // capacity + 64 bytes
    int capacity = 0;
    int length = 0;                 // bytes of the current frame
    int width = 0;
    int height = 0;
    std::atomic<int> state{-1};
    MediaSubtype subtype = MEDIASUBTYPE_NONE;
    // The consumer's, set while it lives; null: nobody is told.
    std::atomic<IFrameArrival*> arrival{nullptr};

private:
    bool TestState(int s) const { return state.load(std::memory_order_acquire) == s; }
};
