/*
 * Answers the audio library's calls by computing a tone from the steady clock, with no thread or
 * stored sound. OpenAudioDevice turns the environment's script into one Capture, and each
 * GetAudioBuffer compares what the clock says is captured with what was already handed out, then
 * synthesizes the difference on request. Opening again replaces the previous Capture and closing
 * drops it, after which reads fail. One mutex guards the Capture and the selected name, while the
 * call counters are atomics raised before any argument is checked, so refused calls count too.
 */
#include "recorder/fake_sonalink/FakeSonalink.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>
#include <numbers>
#include <iterator>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kInputs[] = {L"Fake Microphone", L"测试麦克风"};
constexpr int kChunkFrames = SONALINK_CHUNK_BYTES / SONALINK_FRAME_BYTES;
constexpr double kSampleRate = SONALINK_SAMPLE_RATE;
constexpr double kToneHz = 1000.0;
constexpr double kToneDbfs = -12.0;

// Limits are kept in sample pairs, the unit of delivered, so they compare directly: 3 chunks of
// 1024 pairs put endFrame or errorFrame at 3072. A negative stallAt means no stall.
struct Capture {
    Clock::time_point firstSound;
    std::optional<int64_t> endFrame;    // sound ends here when set
    std::optional<int64_t> errorFrame;  // from here on every read fails
    long speedPercent = 100;            // 0: as fast as it is read
    std::chrono::milliseconds stallAt{-1}, stallFor{0};
    int64_t delivered = 0;              // sample pairs handed out
};

std::mutex g_lock;
std::optional<Capture> g_capture;
std::wstring g_selected;
std::atomic<int> g_open{0}, g_close{0}, g_getBuffer{0}, g_getName{0}, g_setName{0};

// The variable's whole number from minimum on; fallback when unset, and when
// malformed, which is said on standard error.
long EnvNumber(const char* name, long minimum, long fallback)
{
    const char* value = std::getenv(name);
    if (!value)
        return fallback;
    char* end = nullptr;
    errno = 0;
    // strtol reports overflow only through errno, hence the reset before it. An end equal to value
    // catches text without digits, and a leftover character catches values such as 10ms.
    const long n = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && errno == 0 && n >= minimum && n <= INT_MAX)
        return n;
    std::fprintf(stderr, "libSonalink (fake): %s=\"%s\" is not a whole number from %ld; %ld applies\n", name, value,
                 minimum, fallback);
    return fallback;
}

// Sample pairs captured by now: whole ones since the first sound at the
// scripted speed, none during a stall, up to the end. Unlimited at speed 0.
int64_t CapturedFrames(const Capture& capture, int asked)
{
    // This case comes before the clock is looked at, so neither the delay nor a stall applies at
    // speed 0, but the end still does.
    if (capture.speedPercent == 0) {
        const int64_t frames = capture.delivered + asked;
        return capture.endFrame ? std::min(frames, *capture.endFrame) : frames;
    }
    const auto since = Clock::now() - capture.firstSound;
    if (since.count() < 0)
        return 0;
    // Returning delivered makes nothing new available, even sound captured before the stall but
    // not yet read. The clock runs on, so the backlog appears once the stall is over.
    if (capture.stallAt.count() >= 0 && since >= capture.stallAt && since < capture.stallAt + capture.stallFor)
        return capture.delivered;
    // Multiplying before dividing keeps the fraction of a second: 24 ms gives 1058 pairs at 100
    // percent, enough for one chunk of 1024, and 529 at 50 percent.
    const int64_t frames = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() *
                           SONALINK_SAMPLE_RATE / 1000000000 * capture.speedPercent / 100;
    return capture.endFrame ? std::min(frames, *capture.endFrame) : frames;
}

// "A:B" as two whole numbers from 0; false, said on standard error, otherwise.
bool EnvPair(const char* name, long& first, long& second)
{
    const char* value = std::getenv(name);
    if (!value)
        return false;
    char* end = nullptr;
    errno = 0;
    first = std::strtol(value, &end, 10);
    if (end != value && *end == ':' && errno == 0 && first >= 0) {
        const char* rest = end + 1;
        second = std::strtol(rest, &end, 10);
        if (end != rest && *end == '\0' && errno == 0 && second >= 0)
            return true;
    }
    std::fprintf(stderr, "libSonalink (fake): %s=\"%s\" is not two whole numbers from 0 as A:B; ignored\n", name,
                 value);
    return false;
}

void WriteTone(unsigned char* out, int64_t firstFrame, int frames)
{
    const double amplitude = 32767.0 * std::pow(10.0, kToneDbfs / 20.0);
    for (int i = 0; i < frames; ++i) {
        // Whole periods are dropped first, so the phase stays exact on long runs.
        const int64_t n = (firstFrame + i) % SONALINK_SAMPLE_RATE;
        // One second of 44100 samples holds exactly 1000 periods, so sample 44100 has the phase of
        // sample 0 and the wrap makes no click.
        const double phase = 2.0 * std::numbers::pi * kToneHz * static_cast<double>(n) / kSampleRate;
        // Going through int16_t to uint16_t keeps the two's complement bits, so the shifts below
        // work on an unsigned value: -8231 becomes 0xDFD9, written as D9 then DF.
        const auto sample = static_cast<uint16_t>(static_cast<int16_t>(std::lround(amplitude * std::sin(phase))));
        for (int channel = 0; channel < SONALINK_CHANNELS; ++channel) {
            *out++ = static_cast<unsigned char>(sample & 0xFF);
            *out++ = static_cast<unsigned char>(sample >> 8);
        }
    }
}

} // namespace

extern "C" {

int OpenAudioDevice(int)
{
    ++g_open;
    const Clock::time_point now = Clock::now();
    const long result = EnvNumber("LUMICOR_FAKE_AUDIO_OPEN", INT_MIN, 0);
    const long delayMs = EnvNumber("LUMICOR_FAKE_AUDIO_DELAY_MS", 0, 0);
    const long chunks = EnvNumber("LUMICOR_FAKE_AUDIO_CHUNKS", 0, -1);
    const long speed = EnvNumber("LUMICOR_FAKE_AUDIO_SPEED", 0, 100);
    const long errorAfter = EnvNumber("LUMICOR_FAKE_AUDIO_ERROR_AFTER", 0, -1);
    long stallAt = -1, stallFor = 0;
    // A malformed pair may already have filled the first number, as 5:x leaves 5, so the stall is
    // switched off again here.
    if (!EnvPair("LUMICOR_FAKE_AUDIO_STALL_MS", stallAt, stallFor))
        stallAt = -1;
    std::lock_guard<std::mutex> guard(g_lock);
    // The old input goes before the result is looked at, so a scripted failure also ends an input
    // that was open.
    g_capture.reset();
    if (result != 0)
        return static_cast<int>(result);
    Capture capture;
    capture.firstSound = now + std::chrono::milliseconds(delayMs);
    if (chunks >= 0)
        capture.endFrame = static_cast<int64_t>(chunks) * kChunkFrames;
    if (errorAfter >= 0)
        capture.errorFrame = static_cast<int64_t>(errorAfter) * kChunkFrames;
    capture.speedPercent = std::min(speed, 10000L);  // keeps the frame count in range
    capture.stallAt = std::chrono::milliseconds(stallAt);
    capture.stallFor = std::chrono::milliseconds(stallFor);
    g_capture = capture;
    return 0;
}

int CloseAudioDevice(int)
{
    ++g_close;
    std::lock_guard<std::mutex> guard(g_lock);
    g_capture.reset();
    return 0;
}

int GetAudioBuffer(unsigned char* buffer, int size)
{
    ++g_getBuffer;
    if (!buffer || size < SONALINK_FRAME_BYTES)
        return -1;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_capture)
        return -1;
    // Bytes beyond the last whole sample pair are left untouched: a size of 4098 yields 1024 pairs
    // and returns 4096.
    const int frames = size / SONALINK_FRAME_BYTES;
    // Checked before availability, so an error set at the same chunk as the end wins, and 0 makes
    // the first read fail.
    if (g_capture->errorFrame && g_capture->delivered >= *g_capture->errorFrame)
        return -1;
    // All or nothing: with 1024 pairs left before the end, a request for 2048 gets 0 rather than a
    // short read.
    if (CapturedFrames(*g_capture, frames) - g_capture->delivered < frames)
        return 0;
    WriteTone(buffer, g_capture->delivered, frames);
    g_capture->delivered += frames;
    return frames * SONALINK_FRAME_BYTES;
}

bool GetAudioDeviceNameByIndex(int index, wchar_t* name)
{
    ++g_getName;
    if (index < 0 || index >= static_cast<int>(std::size(kInputs)) || !name)
        return false;
    // The caller's array must hold SONALINK_NAME_CHARS characters, since wcsncpy pads a short name
    // with zeros up to its count.
    std::wcsncpy(name, kInputs[index], SONALINK_NAME_CHARS - 1);
    name[SONALINK_NAME_CHARS - 1] = L'\0';
    return true;
}

// The name is only remembered for FakeSonalinkCallCounts; it is not matched against the inputs and
// does not change the tone.
void SetAudioDeviceName(const wchar_t* name)
{
    ++g_setName;
    std::lock_guard<std::mutex> guard(g_lock);
    g_selected = name ? name : L"";
}

void FakeSonalinkCallCounts(FakeSonalinkCalls* calls)
{
    if (!calls)
        return;
    // Each counter is read on its own, so calls running meanwhile can show in one and not in
    // another.
    calls->open = g_open;
    calls->close = g_close;
    calls->getBuffer = g_getBuffer;
    calls->getName = g_getName;
    calls->setName = g_setName;
    std::lock_guard<std::mutex> guard(g_lock);
    std::wcsncpy(calls->selected, g_selected.c_str(), SONALINK_NAME_CHARS - 1);
    calls->selected[SONALINK_NAME_CHARS - 1] = L'\0';
}

} // extern "C"
