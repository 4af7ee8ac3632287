/*
 * Loads a whole WAV file into memory, checks it on the caller's thread and then plays it on a
 * thread of its own. PlayAsync stops and joins the previous thread before it starts the next, so
 * one player has at most one sound running. m_lock keeps concurrent PlayAsync calls apart, while
 * m_stop is the flag the playing thread polls between chunks. GetSoundPlayer picks the installed
 * player or a shared ALSA one.
 */
#include "platform/SoundPlayer.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TextCodec.h"

namespace platform {
namespace {

// A WAV file larger than this is no shutter sound.
constexpr std::size_t kMaxWavBytes = 16u << 20;
// Frames written per call, so a new sound stops the old one quickly.
constexpr snd_pcm_uframes_t kChunkFrames = 1024;
constexpr unsigned kLatencyUs = 100000;

struct Pcm {
    unsigned channels = 0;
    unsigned rate = 0;
    unsigned bits = 0;
    std::vector<char> samples;
};

std::uint32_t Le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // The top byte is cast first, since shifting a promoted int left by 24 could reach its sign
    // bit.
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}
std::uint16_t Le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

// Walks the chunks after the 12-byte RIFF header, skipping unknown ones, and ends at the first
// data chunk that follows a format chunk. The order matters: samples met before their format are
// passed over.
bool ParseWav(const std::vector<char>& file, Pcm& pcm)
{
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return false;
    bool haveFormat = false;
    std::size_t pos = 12;
    while (pos + 8 <= file.size()) {
        const char* chunk = file.data() + pos;
        const std::size_t size = Le32(chunk + 4);
        const std::size_t body = pos + 8;
        // The loop condition keeps body within the file, so the subtraction cannot wrap.
        if (size > file.size() - body)
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            if (Le16(chunk + 8) != 1)  // PCM only
                return false;
            pcm.channels = Le16(chunk + 10);
            pcm.rate = Le32(chunk + 12);
            pcm.bits = Le16(chunk + 22);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
            pcm.samples.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                               file.begin() + static_cast<std::ptrdiff_t>(body + size));
            // These bounds also keep Play's frame size from being zero, as the smallest is 1 * 8 /
            // 8 = 1 byte.
            return pcm.channels >= 1 && pcm.channels <= 8 && pcm.rate > 0 && (pcm.bits == 8 || pcm.bits == 16);
        }
        // Chunks are padded to an even length: a body of 5 bytes takes up 6.
        pos = body + size + (size & 1);
    }
    return false;
}

class AlsaPlayer final : public SoundPlayer {
public:
    ~AlsaPlayer() override { StopCurrent(); }

    bool PlayAsync(const std::wstring& path) override
    {
        std::ifstream in(WideToUtf8(path), std::ios::binary);
        if (!in)
            return false;
        std::vector<char> file;
        in.seekg(0, std::ios::end);
        const std::streamoff length = in.tellg();
        if (length <= 0 || static_cast<std::size_t>(length) > kMaxWavBytes)
            return false;
        file.resize(static_cast<std::size_t>(length));
        in.seekg(0);
        if (!in.read(file.data(), length))
            return false;
        Pcm pcm;
        if (!ParseWav(file, pcm))
            return false;
        std::lock_guard<std::mutex> guard(m_lock);
        // Reached only once the new file has parsed, so a refused file leaves the current sound
        // playing.
        StopCurrent();
        // Reset only after the join; earlier, the old thread could miss its stop.
        m_stop = false;
        m_thread = std::thread([this, pcm = std::move(pcm)] { Play(pcm); });
        return true;
    }

private:
    void StopCurrent()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    void Play(const Pcm& pcm)
    {
        snd_pcm_t* handle = nullptr;
        int rc = snd_pcm_open(&handle, "default", SND_PCM_STREAM_PLAYBACK, 0);
        if (rc < 0) {
            std::fprintf(stderr, "shutter sound: no audio output: %s\n", snd_strerror(rc));
            return;
        }
        rc = snd_pcm_set_params(handle, pcm.bits == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE,
                                SND_PCM_ACCESS_RW_INTERLEAVED, pcm.channels, pcm.rate, 1, kLatencyUs);
        if (rc < 0) {
            std::fprintf(stderr, "shutter sound: format refused: %s\n", snd_strerror(rc));
            snd_pcm_close(handle);
            return;
        }
        // 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame; a trailing part of a frame is dropped
        // by the division below.
        const std::size_t frameBytes = pcm.channels * pcm.bits / 8;
        const std::size_t frames = pcm.samples.size() / frameBytes;
        std::size_t done = 0;
        while (done < frames && !m_stop) {
            const snd_pcm_uframes_t n = std::min<std::size_t>(kChunkFrames, frames - done);
            snd_pcm_sframes_t w = snd_pcm_writei(handle, pcm.samples.data() + done * frameBytes, n);
            // After an underrun a successful recovery returns 0, so done stays put and the same
            // chunk is written again.
            if (w < 0)
                w = snd_pcm_recover(handle, static_cast<int>(w), 1);
            if (w < 0)
                break;
            done += static_cast<std::size_t>(w);
        }
        // A stopped sound drops what is still buffered, so the join is quick; one that ran out is
        // drained, or its end would be lost.
        if (m_stop)
            snd_pcm_drop(handle);
        else
            snd_pcm_drain(handle);
        snd_pcm_close(handle);
    }

    std::mutex m_lock;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::atomic<SoundPlayer*> g_installed{nullptr};

} // namespace

SoundPlayer& GetSoundPlayer()
{
    if (SoundPlayer* p = g_installed.load())
        return *p;
    // Built on first use and destroyed at exit, where its destructor joins a thread still playing.
    static AlsaPlayer alsa;
    return alsa;
}

void SetSoundPlayer(SoundPlayer* player)
{
    g_installed = player;
}

} // namespace platform
