#pragma once
// One V4L2 stream: its mmap buffers and the thread that dequeues them into a
// receiver. That thread never waits for the receiver's consumers; it waits
// only on the device, the camera's button node and its own stop signal,
// a few frame periods at most.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace camdev {

class DeviceAccess;

// What a stream delivers, on the stream's thread. The bytes are valid only
// during the call.
class StreamReceiver {
public:
    virtual ~StreamReceiver() = default;
    virtual void Frame(const unsigned char* bytes, std::size_t length) = 0;
    // The camera's own button was pressed.
    virtual void ButtonPressed() {}
};

class V4l2Stream {
public:
    // videoFd: an open capture node with its format set; it stays the
    // caller's and must outlive the stream. name: the node, for the log.
    V4l2Stream(std::shared_ptr<DeviceAccess> device, int videoFd, std::string name, StreamReceiver& receiver);
    ~V4l2Stream();  // stops and joins the thread
    V4l2Stream(const V4l2Stream&) = delete;
    V4l2Stream& operator=(const V4l2Stream&) = delete;

    // Maps the buffers, starts streaming and the thread. buttonFd (-1 none)
    // is an input node watched for KEY_CAMERA while the stream runs, its
    // presses going to buttonReceiver (the frame receiver when null); what it
    // queued before is discarded. False, nothing left running and *error
    // holding the cause, when the device refuses.
    bool Start(std::chrono::milliseconds framePeriod, int buttonFd = -1, StreamReceiver* buttonReceiver = nullptr,
               std::string* error = nullptr);
    // Ends the thread, stops streaming and gives the buffers back. Idempotent.
    void Stop();

    bool Running() const;
    bool Lost() const;     // ENODEV or POLLERR: the camera went away
    long Dropped() const;  // buffers the driver flagged bad

private:
    struct Loop;  // thread, stop signal, buffers; not copyable
    std::unique_ptr<Loop> m_loop;
};

} // namespace camdev
