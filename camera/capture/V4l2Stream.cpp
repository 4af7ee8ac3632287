/*
 * Streams from a descriptor the caller owns: the driver's buffers are mapped, queued and switched
 * on, then a thread takes out each filled one, hands good frames to the receiver and queues the
 * buffer again. V4l2Stream is a thin shell around Loop, which holds the state. The owner's thread
 * runs Start and Stop, the stream thread runs Run; they share atomics and an eventfd that wakes a
 * waiting poll. When the camera goes, the thread sets the lost flag and ends, but the buffers stay
 * until Stop.
 */
#include "camera/capture/V4l2Stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "camera/capture/CameraButton.h"
#include "camera/capture/CaptureLog.h"
#include "camera/capture/DeviceAccess.h"
#include "foundation/LogFile.h"

namespace camdev {
namespace {

constexpr unsigned kBufferCount = 4;
// Dequeue failures in a row (other than "nothing ready") after which the
// driver is taken to be gone rather than busy.
constexpr int kMaxDequeueFailures = 8;
// Floor of the poll timeout: a period of 1 ms would give 4 ms, which becomes 20.
constexpr int kMinWaitMs = 20;

} // namespace

struct V4l2Stream::Loop {
    struct Buffer {
        // MAP_FAILED marks a buffer not mapped yet, so ReleaseBuffers can clean up after a Start
        // that failed halfway.
        void* address = MAP_FAILED;
        std::size_t length = 0;
    };

    Loop(std::shared_ptr<DeviceAccess> d, int f, std::string n, StreamReceiver& r)
        : device(std::move(d)), fd(f), name(std::move(n)), receiver(r)
    {
    }

    bool Start(int periodMs, int button, StreamReceiver* buttonTarget, std::string* error);
    void Stop();
    void Run();
    bool DequeueHandOverRequeue(int& failures);
    void ReleaseBuffers();
    bool Fail(const char* step, std::string* error);

    const std::shared_ptr<DeviceAccess> device;
    const int fd;
    const std::string name;
    StreamReceiver& receiver;
    StreamReceiver* buttonReceiver = nullptr;

    // Owned by the owner's thread, except that the stream thread reads the
    // buffers and the fds while it runs (they do not change meanwhile).
    std::vector<Buffer> buffers;
    int stopFd = -1;
    int buttonFd = -1;
    int waitMs = 4 * 33;
    bool streaming = false;
    std::thread thread;

    std::atomic<bool> stopping{false};
    std::atomic<bool> lost{false};
    // A total over the object's life; Start does not reset it.
    std::atomic<long> dropped{0};
};

// Undoes a Start that got partway and returns false, so callers can return its result directly.
// errno is saved first, because the log and the cleanup ioctls may change it, and restored last
// for the caller.
bool V4l2Stream::Loop::Fail(const char* step, std::string* error)
{
    const int code = errno;
    if (error)
        *error = std::string(step) + ": " + std::strerror(code);
    CaptureLog().Write("%s: %s: %s", name.c_str(), step, std::strerror(code));
    if (streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        device->Ioctl(fd, VIDIOC_STREAMOFF, &type);
        streaming = false;
    }
    ReleaseBuffers();
    errno = code;
    return false;
}

bool V4l2Stream::Loop::Start(int periodMs, int button, StreamReceiver* buttonTarget, std::string* error)
{
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (device->Ioctl(fd, VIDIOC_REQBUFS, &request) < 0)
        return Fail("VIDIOC_REQBUFS", error);
    if (request.count == 0) {
        // The ioctl itself succeeded, so errno has to be set for Fail to report.
        errno = ENOMEM;
        return Fail("VIDIOC_REQBUFS", error);
    }
    // The driver may grant another number than was asked for; the count it wrote back is the one
    // that holds.
    buffers.resize(request.count);
    for (unsigned i = 0; i < request.count; ++i) {
        v4l2_buffer b{};
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (device->Ioctl(fd, VIDIOC_QUERYBUF, &b) < 0)
            return Fail("VIDIOC_QUERYBUF", error);
        void* address = device->Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
        if (address == MAP_FAILED)
            return Fail("mmap", error);
        // Recorded before the buffer is queued, so that a refused VIDIOC_QBUF still gets it
        // unmapped. Queuing all buffers ahead of VIDIOC_STREAMON gives the driver room for the
        // first frames.
        buffers[i] = {address, b.length};
        if (device->Ioctl(fd, VIDIOC_QBUF, &b) < 0)
            return Fail("VIDIOC_QBUF", error);
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (device->Ioctl(fd, VIDIOC_STREAMON, &type) < 0)
        return Fail("VIDIOC_STREAMON", error);
    // Set at once, so that a later failure of the eventfd or the thread makes Fail switch the
    // stream off again.
    streaming = true;
    stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd < 0)
        return Fail("eventfd", error);
    buttonFd = button;
    buttonReceiver = buttonTarget ? buttonTarget : &receiver;
    if (buttonFd >= 0)
        ReadButtonPresses(*device, buttonFd);  // presses made while nobody watched
    // A period of 33 ms gives a wait of 132 ms before a missing frame is logged.
    waitMs = std::max(kMinWaitMs, 4 * periodMs);
    // Cleared before the thread exists; otherwise Run could see the stop request of an earlier run
    // and end at once.
    stopping.store(false);
    lost.store(false);
    try {
        thread = std::thread(&Loop::Run, this);
    } catch (const std::system_error& e) {
        // std::thread reports failure by exception, so the code is moved to errno, where Fail
        // looks. Fail does not touch stopFd, hence the close here.
        errno = e.code().value();
        ::close(stopFd);
        stopFd = -1;
        return Fail("thread", error);
    }
    return true;
}

// The thread is joined before the buffers are unmapped, since it may be inside Frame reading one.
// Each step tests its own state, so a second call or one without a Start finds nothing to do. Not
// to be called from a receiver callback: the stream thread would be joining itself.
void V4l2Stream::Loop::Stop()
{
    if (thread.joinable()) {
        stopping.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        // Wakes a poll that could otherwise sleep for the rest of waitMs.
        [[maybe_unused]] const ssize_t n = ::write(stopFd, &one, sizeof(one));
        thread.join();
    }
    if (streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        device->Ioctl(fd, VIDIOC_STREAMOFF, &type);  // fails harmlessly on a vanished camera
        streaming = false;
    }
    ReleaseBuffers();
    if (stopFd >= 0)
        ::close(stopFd);
    stopFd = -1;
    buttonFd = -1;
}

void V4l2Stream::Loop::ReleaseBuffers()
{
    if (buffers.empty())
        return;
    for (const Buffer& b : buffers)
        if (b.address != MAP_FAILED)
            device->Munmap(b.address, b.length);
    buffers.clear();
    // A count of zero frees the driver's buffers. It follows the unmapping because a driver may
    // refuse while mappings exist.
    v4l2_requestbuffers request{};
    request.count = 0;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    device->Ioctl(fd, VIDIOC_REQBUFS, &request);
}

// After each wait the checks run in a fixed order: camera failure, stop, timeout, button, frame.
// With stop ahead of the frame, no frame is handed over once poll has reported the stop signal.
void V4l2Stream::Loop::Run()
{
    pollfd fds[] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}, {buttonFd, POLLIN, 0}};
    const nfds_t count = buttonFd >= 0 ? 3 : 2;
    int failures = 0;
    while (!stopping.load(std::memory_order_acquire)) {
        for (pollfd& p : fds)
            p.revents = 0;
        const int n = device->Poll(fds, count, waitMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            CaptureLog().Write("%s: the camera went away (%s)", name.c_str(),
                               n < 0 ? std::strerror(errno) : "poll error");
            lost.store(true, std::memory_order_release);  // the owner reads it and reports
            break;
        }
        if (fds[1].revents)
            break;
        // A silent camera is not taken for a lost one: the loop logs and waits again.
        if (n == 0) {
            CaptureLog().Write("%s: no frame for %d ms", name.c_str(), waitMs);
            continue;
        }
        if (count == 3 && fds[2].revents) {
            // An error without POLLIN counts as -1, so the loop below delivers nothing. Presses
            // read together with a hangup are still delivered.
            const int presses = (fds[2].revents & POLLIN) ? ReadButtonPresses(*device, fds[2].fd) : -1;
            if (presses < 0 || (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)))
                fds[2].fd = -1;  // the button node went; poll skips it from now on
            for (int i = 0; i < presses; ++i)
                buttonReceiver->ButtonPressed();
        }
        if ((fds[0].revents & POLLIN) && !DequeueHandOverRequeue(failures)) {
            lost.store(true, std::memory_order_release);
            break;
        }
    }
}

// False when the camera has gone.
bool V4l2Stream::Loop::DequeueHandOverRequeue(int& failures)
{
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (device->Ioctl(fd, VIDIOC_DQBUF, &b) < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return true;
        const int code = errno;
        CaptureLog().Write("%s: VIDIOC_DQBUF: %s", name.c_str(), std::strerror(code));
        // ENODEV ends the stream at once. Other errors are tolerated seven times in a row; the
        // eighth returns false.
        return code != ENODEV && ++failures < kMaxDequeueFailures;
    }
    failures = 0;
    if (b.index >= buffers.size())
        return true;  // not one of ours: nothing to give back
    const Buffer& buffer = buffers[b.index];
    // An empty buffer counts as dropped, like a flagged one.
    if ((b.flags & V4L2_BUF_FLAG_ERROR) || b.bytesused == 0)
        dropped.fetch_add(1, std::memory_order_relaxed);
    else
        receiver.Frame(static_cast<const unsigned char*>(buffer.address),
                       std::min<std::size_t>(b.bytesused, buffer.length));
    // A dropped frame's buffer goes back too.
    v4l2_buffer back{};
    // Queued only after Frame has returned, because from here on the driver may overwrite the
    // bytes.
    back.index = b.index;
    back.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    back.memory = V4L2_MEMORY_MMAP;
    if (device->Ioctl(fd, VIDIOC_QBUF, &back) < 0) {
        const int code = errno;
        CaptureLog().Write("%s: VIDIOC_QBUF: %s", name.c_str(), std::strerror(code));
        return code != ENODEV;
    }
    return true;
}

V4l2Stream::V4l2Stream(std::shared_ptr<DeviceAccess> device, int videoFd, std::string name, StreamReceiver& receiver)
    : m_loop(std::make_unique<Loop>(std::move(device), videoFd, std::move(name), receiver))
{
}

V4l2Stream::~V4l2Stream()
{
    // A std::thread destroyed while joinable ends the program, so it is joined before m_loop goes.
    m_loop->Stop();
}

bool V4l2Stream::Start(std::chrono::milliseconds framePeriod, int buttonFd, StreamReceiver* buttonReceiver,
                       std::string* error)
{
    // A thread that ended on a lost camera is still joinable and counts as started, so a restart
    // needs Stop first. Running answers by the same test.
    if (m_loop->thread.joinable())
        return true;
    return m_loop->Start(static_cast<int>(framePeriod.count()), buttonFd, buttonReceiver, error);
}

void V4l2Stream::Stop()
{
    m_loop->Stop();
}

bool V4l2Stream::Running() const
{
    return m_loop->thread.joinable();
}

bool V4l2Stream::Lost() const
{
    // Pairs with the release stores in Run.
    return m_loop->lost.load(std::memory_order_acquire);
}

long V4l2Stream::Dropped() const
{
    return m_loop->dropped.load(std::memory_order_relaxed);
}

} // namespace camdev
