#include "recorder/sonalink/AlsaCapture.h"

#include <alsa/asoundlib.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "recorder/Sonalink.h"
#include "recorder/sonalink/SampleRing.h"

namespace sonalink {
namespace {

constexpr snd_pcm_uframes_t kPeriodFrames = SONALINK_CHUNK_BYTES / SONALINK_FRAME_BYTES;
constexpr unsigned kLatencyUs = 100000;
constexpr int kWaitMs = 200;  // the longest the thread waits before it looks at its stop flag
// A device may run ahead of the steady clock by this much (its own clock
// drifts); beyond it the thread waits, so a device that answers as fast as it
// is read (ALSA's "null") gives sound in real time and the thread never spins.
constexpr auto kMostAhead = std::chrono::milliseconds(500);

// After an overrun or a suspend: prepared again and running. False when the
// error is not one ALSA recovers from.
bool Recover(snd_pcm_t* pcm, int error)
{
    if (snd_pcm_recover(pcm, error, 1) < 0)
        return false;
    return snd_pcm_state(pcm) == SND_PCM_STATE_RUNNING || snd_pcm_start(pcm) >= 0;
}

} // namespace

struct AlsaCapture::Loop {
    snd_pcm_t* pcm = nullptr;
    std::mutex lock;
    SampleRing ring;
    std::atomic<bool> stop{false};
    std::thread thread;

    // Waits while the sound read so far lies more than kMostAhead ahead of
    // the time since start; false when told to stop meanwhile.
    bool KeepPace(std::chrono::steady_clock::time_point start, int64_t frames) const
    {
        using namespace std::chrono;
        const auto soundTime = duration_cast<steady_clock::duration>(duration<double>(
            static_cast<double>(frames) / SONALINK_SAMPLE_RATE));
        const auto due = start + soundTime - kMostAhead;
        while (steady_clock::now() < due) {
            if (stop.load(std::memory_order_acquire))
                return false;
            std::this_thread::sleep_until(std::min(due, steady_clock::now() + milliseconds(kWaitMs)));
        }
        return true;
    }

    void Run()
    {
        std::vector<uint8_t> period(kPeriodFrames * SONALINK_FRAME_BYTES);
        const auto start = std::chrono::steady_clock::now();
        int64_t captured = 0;
        while (!stop.load(std::memory_order_acquire) && KeepPace(start, captured)) {
            const int ready = snd_pcm_wait(pcm, kWaitMs);
            if (ready == 0)
                continue;
            if (ready < 0) {
                if (!Recover(pcm, ready))
                    break;
                continue;
            }
            const snd_pcm_sframes_t frames = snd_pcm_readi(pcm, period.data(), kPeriodFrames);
            if (frames == -EAGAIN)
                continue;
            if (frames < 0) {
                if (!Recover(pcm, static_cast<int>(frames)))
                    break;
                continue;
            }
            captured += frames;
            std::lock_guard<std::mutex> guard(lock);
            ring.Push(period.data(), static_cast<size_t>(frames) * SONALINK_FRAME_BYTES);
        }
    }
};

AlsaCapture::AlsaCapture(std::unique_ptr<Loop> loop) : m_loop(std::move(loop)) {}

std::unique_ptr<AlsaCapture> AlsaCapture::Open(const std::string& name, int& code, std::string& error)
{
    auto loop = std::make_unique<Loop>();
    // Non-blocking, so a busy device answers at once instead of holding the caller.
    code = snd_pcm_open(&loop->pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (code < 0) {
        error = snd_strerror(code);
        return nullptr;
    }
    code = snd_pcm_set_params(loop->pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, SONALINK_CHANNELS,
                              SONALINK_SAMPLE_RATE, 1, kLatencyUs);
    if (code >= 0)
        code = snd_pcm_start(loop->pcm);
    if (code >= 0) {
        try {
            loop->thread = std::thread(&Loop::Run, loop.get());
        } catch (const std::system_error& e) {
            code = e.code().value() > 0 ? -e.code().value() : -EAGAIN;
        }
    }
    if (code < 0) {
        error = snd_strerror(code);
        snd_pcm_close(loop->pcm);
        return nullptr;
    }
    return std::unique_ptr<AlsaCapture>(new AlsaCapture(std::move(loop)));
}

AlsaCapture::~AlsaCapture()
{
    m_loop->stop.store(true, std::memory_order_release);
    m_loop->thread.join();
    snd_pcm_close(m_loop->pcm);
}

size_t AlsaCapture::Take(uint8_t* out, size_t size)
{
    std::lock_guard<std::mutex> guard(m_loop->lock);
    return m_loop->ring.Take(out, size);
}

} // namespace sonalink
