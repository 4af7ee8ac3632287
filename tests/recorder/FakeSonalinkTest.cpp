// The fake audio library the recording tests run on.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "recorder/FakeAudio.h"
#include "support/TempDir.h"

using recordertest::FakeAudio;
using recordertest::PollChunk;
using testsupport::EnvGuard;

namespace {

using Clock = std::chrono::steady_clock;

// One chunk's worth of time: 1024 sample pairs at 44100 Hz.
constexpr std::chrono::nanoseconds kChunkTime{1024LL * 1000000000 / SONALINK_SAMPLE_RATE};

// index counts 16-bit samples, not bytes or pairs. In interleaved stereo the left sample of pair i
// is at 2 * i and the right one at 2 * i + 1.
int16_t Sample(const unsigned char* chunk, size_t index)
{
    // Low byte first: the bytes 0x27 0x20 give 0x2027 = 8231. The cast turns 0x8000 and above into
    // negative samples.
    return static_cast<int16_t>(chunk[index * 2] | (chunk[index * 2 + 1] << 8));
}

// Members are initialised in the order they are declared, so library must stay first: the others
// look their symbols up in it. A missing symbol leaves a null pointer, which All() reports.
struct Fake {
    FakeAudio library;
    decltype(&OpenAudioDevice) open = library.Get<decltype(&OpenAudioDevice)>("OpenAudioDevice");
    decltype(&CloseAudioDevice) close = library.Get<decltype(&CloseAudioDevice)>("CloseAudioDevice");
    decltype(&GetAudioBuffer) read = library.Get<decltype(&GetAudioBuffer)>("GetAudioBuffer");
    decltype(&GetAudioDeviceNameByIndex) name =
        library.Get<decltype(&GetAudioDeviceNameByIndex)>("GetAudioDeviceNameByIndex");
    bool All() const { return open && close && read && name; }
};

} // namespace

TEST(FakeSonalink, NeverDeliversMoreThanTheElapsedTimeAllows)
{
    Fake fake;
    ASSERT_TRUE(fake.All());
    // Taken before the open, so the elapsed time compared below is never shorter than the time the
    // input has been open.
    const Clock::time_point before = Clock::now();
    ASSERT_EQ(fake.open(0), 0);
    unsigned char chunk[SONALINK_CHUNK_BYTES];
    int delivered = 0;
    // Asked every millisecond, and again after a pause that lets chunks pile up.
    for (int pass = 0; pass < 2; ++pass) {
        const int target = delivered + 8;
        // The poll limit keeps a library that stays silent from hanging the test: the pass ends
        // after 5000 sleeps of 1 ms and the count after the loops is wrong.
        for (int polls = 0; delivered < target && polls < 5000; ++polls) {
            const int n = fake.read(chunk, SONALINK_CHUNK_BYTES);
            if (n == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            ASSERT_EQ(n, SONALINK_CHUNK_BYTES);
            ++delivered;
            // A chunk lasts about 23.2 ms, so the eighth may not arrive before some 186 ms have
            // passed. In the second pass the bound still counts from the open, so piled-up chunks
            // may come at once but no extra ones.
            EXPECT_LE(delivered * kChunkTime, Clock::now() - before) << "chunk " << delivered;
        }
        std::this_thread::sleep_for(4 * kChunkTime);
    }
    EXPECT_EQ(delivered, 16);
    fake.close(0);
}

TEST(FakeSonalink, ToneIsOneKilohertzAtMinus12DbfsOnBothChannels)
{
    Fake fake;
    ASSERT_EQ(fake.open(0), 0);
    constexpr int kChunks = 4;
    std::vector<unsigned char> sound;
    for (int i = 0; i < kChunks; ++i) {
        unsigned char chunk[SONALINK_CHUNK_BYTES];
        ASSERT_EQ(PollChunk(fake.read, chunk), SONALINK_CHUNK_BYTES);
        sound.insert(sound.end(), chunk, chunk + SONALINK_CHUNK_BYTES);
    }
    fake.close(0);
    // Four chunks of 4096 bytes at 4 bytes a pair make 4096 pairs.
    const size_t pairs = sound.size() / SONALINK_FRAME_BYTES;
    int peak = 0, rises = 0;
    for (size_t i = 0; i < pairs; ++i) {
        const int left = Sample(sound.data(), 2 * i), right = Sample(sound.data(), 2 * i + 1);
        ASSERT_EQ(left, right) << "pair " << i;
        peak = std::max(peak, std::abs(left));
        // A rise is a left sample at or above zero straight after a negative one, which happens
        // once a period. The chunks are joined first, so a jump at a chunk border would disturb
        // the count.
        if (i > 0 && Sample(sound.data(), 2 * (i - 1)) < 0 && left >= 0)
            ++rises;
    }
    EXPECT_NEAR(peak, 8231, 2);  // 32767 * 10^(-12/20)
    // 4096 pairs at 44100 Hz hold 92.9 periods of 1 kHz, seamlessly across chunks.
    EXPECT_GE(rises, 92);
    EXPECT_LE(rises, 93);
}

TEST(FakeSonalink, EnvironmentScriptsTheOpen)
{
    Fake fake;
    ASSERT_TRUE(fake.All());
    struct Case {
        const char* name;
        const char* open;
        const char* delayMs;
        const char* chunks;
        int openResult;
        int chunksBeforeTheEnd;  // -1: the sound does not end here
    };
    const Case cases[] = {
        {"open fails", "-5", nullptr, nullptr, -5, 0},
        {"malformed open value", "yes", nullptr, nullptr, 0, -1},
        {"first sound a minute away", nullptr, "60000", nullptr, 0, 0},
        {"two chunks, then the end", nullptr, nullptr, "2", 0, 2},
        {"nothing at all", nullptr, nullptr, "0", 0, 0},
        {"malformed chunk count", nullptr, nullptr, "-3", 0, -1},
    };
    for (const Case& c : cases) {
        // One loaded library serves all the cases, so each script has to be in the environment
        // before its open().
        EnvGuard open("LUMICOR_FAKE_AUDIO_OPEN", c.open);
        EnvGuard delay("LUMICOR_FAKE_AUDIO_DELAY_MS", c.delayMs);
        EnvGuard chunks("LUMICOR_FAKE_AUDIO_CHUNKS", c.chunks);
        EXPECT_EQ(fake.open(0), c.openResult) << c.name;
        unsigned char chunk[SONALINK_CHUNK_BYTES];
        if (c.openResult != 0) {
            // A failed open leaves nothing to read or to close, so the case ends here.
            EXPECT_EQ(fake.read(chunk, SONALINK_CHUNK_BYTES), -1) << c.name << ": nothing is open";
            continue;
        }
        int got = 0;
        // With -1 the loop does not run and got stays 0, which is why the check below compares
        // with max(-1, 0) = 0.
        for (int i = 0; i < c.chunksBeforeTheEnd; ++i)
            got += PollChunk(fake.read, chunk) == SONALINK_CHUNK_BYTES;
        EXPECT_EQ(got, std::max(c.chunksBeforeTheEnd, 0)) << c.name;
        // Time enough for three more chunks.
        std::this_thread::sleep_for(3 * kChunkTime);
        // One read without polling: 0 and -1 both count as no more sound. The case that starts a
        // minute later therefore looks ended too, since only about 70 ms have been waited.
        const bool more = fake.read(chunk, SONALINK_CHUNK_BYTES) == SONALINK_CHUNK_BYTES;
        EXPECT_EQ(more, c.chunksBeforeTheEnd < 0) << c.name;
        fake.close(0);
    }
}

TEST(FakeSonalink, NamesTwoInputsAndCountsEveryCall)
{
    Fake fake;
    ASSERT_TRUE(fake.All());
    // The counts may already hold calls made earlier in this process, so the test compares
    // differences only.
    const FakeSonalinkCalls before = fake.library.Calls();
    wchar_t name[SONALINK_NAME_CHARS];
    ASSERT_TRUE(fake.name(0, name));
    EXPECT_EQ(std::wstring(name), L"Fake Microphone");
    ASSERT_TRUE(fake.name(1, name));
    EXPECT_EQ(std::wstring(name), L"测试麦克风");
    EXPECT_FALSE(fake.name(2, name));
    EXPECT_FALSE(fake.name(-1, name));
    EXPECT_FALSE(fake.name(0, nullptr));
    fake.open(0);
    unsigned char pair[SONALINK_FRAME_BYTES];
    // The result is not checked: straight after the open no sound may be due yet, and the call is
    // counted either way.
    fake.read(pair, SONALINK_FRAME_BYTES);
    fake.close(0);
    const FakeSonalinkCalls after = fake.library.Calls();
    // The three refused calls count as well as the two that gave a name.
    EXPECT_EQ(after.getName - before.getName, 5);
    EXPECT_EQ(after.open - before.open, 1);
    EXPECT_EQ(after.getBuffer - before.getBuffer, 1);
    EXPECT_EQ(after.close - before.close, 1);
}
