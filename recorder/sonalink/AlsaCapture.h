#pragma once
// One ALSA PCM open for capture and the thread that reads it, a period of
// 1024 sample pairs at a time, into a SampleRing. The thread waits on the
// device at most 200 ms at a time, recovers from overruns and ends on a fatal
// error (an unplugged device, say); what it captured stays readable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sonalink {

class AlsaCapture {
public:
    // Opens the PCM of that name for capture in the library's sound format
    // (recorder/Sonalink.h; ALSA resamples when the device differs) with
    // 100 ms of latency, and starts the thread. nullptr when it does not
    // open, with ALSA's error code in code and its text in error.
    static std::unique_ptr<AlsaCapture> Open(const std::string& name, int& code, std::string& error);
    ~AlsaCapture();  // stops and joins the thread, then closes the PCM
    AlsaCapture(const AlsaCapture&) = delete;
    AlsaCapture& operator=(const AlsaCapture&) = delete;

    // SampleRing::Take; any thread.
    size_t Take(uint8_t* out, size_t size);

private:
    struct Loop;  // the PCM, the ring and its lock, the thread and its stop flag
    explicit AlsaCapture(std::unique_ptr<Loop> loop);
    std::unique_ptr<Loop> m_loop;
};

} // namespace sonalink
