// Our libSonalink.so over ALSA, without a sound card: ALSA's "null" PCM and
// names that open nothing.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "recorder/FakeAudio.h"
#include "recorder/RecorderTestSupport.h"
#include "recorder/Sonalink.h"
#include "recorder/sonalink/CaptureInputs.h"
#include "recorder/sonalink/SampleRing.h"

using recordertest::Library;
using recordertest::StderrCatch;
using sonalink::SampleRing;

namespace {

// The values wrap after 255: first = 250 gives 250 to 255, then 0, 1 and so on.
std::vector<uint8_t> Counting(size_t size, uint8_t first)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

bool SystemHasCard()
{
    // Starting from -1 asks ALSA for the first card. Without one the call still succeeds and
    // leaves -1, so both the result and the index are checked.
    int card = -1;
    return snd_card_next(&card) == 0 && card >= 0;
}

// library comes first because the other members are looked up in it as they are initialised. The
// end of the object closes its handle, which the unloading test relies on.
struct Entries {
    Library library{SONALINK_LIBRARY};
    decltype(&OpenAudioDevice) open = library.Get<decltype(&OpenAudioDevice)>("OpenAudioDevice");
    decltype(&CloseAudioDevice) close = library.Get<decltype(&CloseAudioDevice)>("CloseAudioDevice");
    decltype(&GetAudioBuffer) read = library.Get<decltype(&GetAudioBuffer)>("GetAudioBuffer");
    decltype(&GetAudioDeviceNameByIndex) name =
        library.Get<decltype(&GetAudioDeviceNameByIndex)>("GetAudioDeviceNameByIndex");
    decltype(&SetAudioDeviceName) select = library.Get<decltype(&SetAudioDeviceName)>("SetAudioDeviceName");
    bool All() const { return open && close && read && name && select; }
};

} // namespace

TEST(SampleRing, GivesWholeRequestsOnlyInCaptureOrder)
{
    SampleRing ring;
    const std::vector<uint8_t> sound = Counting(5000, 0);
    // The fill value shows whether a refused Take() wrote anything.
    std::vector<uint8_t> out(SONALINK_CHUNK_BYTES, 0xEE);

    // 3000 bytes are fewer than the 4096 asked for, so Take() gives 0 instead of a part.
    ring.Push(sound.data(), 3000);
    EXPECT_EQ(ring.Take(out.data(), SONALINK_CHUNK_BYTES), 0u);
    EXPECT_EQ(ring.Size(), 3000u) << "nothing is taken from a short ring";
    EXPECT_EQ(out[0], 0xEE);

    ring.Push(sound.data() + 3000, 2000);
    ASSERT_EQ(ring.Take(out.data(), SONALINK_CHUNK_BYTES), 4096u);
    EXPECT_EQ(out, std::vector<uint8_t>(sound.begin(), sound.begin() + 4096));
    // 5000 - 4096 = 904 bytes stay for the next request, which starts where the last one ended.
    EXPECT_EQ(ring.Size(), 904u);
    std::vector<uint8_t> rest(904);
    ASSERT_EQ(ring.Take(rest.data(), rest.size()), 904u);
    EXPECT_EQ(rest, std::vector<uint8_t>(sound.begin() + 4096, sound.end()));
}

TEST(SampleRing, FullRingDropsTheOldestChunk)
{
    struct Case {
        const char* name;
        std::vector<size_t> pushes;  // byte counts, each filled with the next bytes of one sequence
        size_t kept;                 // bytes held afterwards
    };
    const size_t chunk = SONALINK_CHUNK_BYTES;
    // The ring holds 12288 bytes and makes room by dropping whole chunks of 4096. For "a part
    // after a part", 12278 + 4000 = 16278 is too much, so 12182 remain. For "many times around",
    // 40000 bytes less seven chunks leave 11328.
    const Case cases[] = {
        {"one chunk too many", {chunk, chunk, chunk, chunk}, 3 * chunk},
        {"a part over", {3 * chunk, 100}, 2 * chunk + 100},
        {"a part after a part", {3 * chunk - 10, 4000}, 3 * chunk - 10 + 4000 - chunk},
        {"many times around", std::vector<size_t>(40, 1000), 11328},
    };
    for (const Case& c : cases) {
        SampleRing ring(3 * chunk);
        std::vector<uint8_t> all;
        for (size_t size : c.pushes) {
            // The start value moves with the position: four pushes of a chunk begin with 0, 80,
            // 160 and 240. Keeping the wrong chunk would therefore give other bytes, not just an
            // equal number of them.
            const std::vector<uint8_t> part = Counting(size, static_cast<uint8_t>(all.size() % 251));
            ring.Push(part.data(), part.size());
            all.insert(all.end(), part.begin(), part.end());
        }
        const size_t held = ring.Size();
        EXPECT_EQ(held, c.kept) << c.name;
        std::vector<uint8_t> out(held);
        ASSERT_EQ(ring.Take(out.data(), held), held) << c.name;
        EXPECT_EQ(out, std::vector<uint8_t>(all.end() - static_cast<long>(held), all.end()))
            << c.name << ": the newest sound is kept, in order";
    }
}

// "default" moves to the front although it is hinted second. "null", the empty name and the entry
// marked "Output" are left out, while entries without a direction stay, in their given order.
TEST(CaptureInputs, DefaultFirstThenWhatCanCapture)
{
    const std::vector<sonalink::PcmHint> hints = {
        {"null", false, ""},
        {"default", false, ""},
        {"sysdefault:CARD=USB", false, ""},
        {"front:CARD=PCH,DEV=0", true, "Output"},
        {"dsnoop:CARD=USB,DEV=0", true, "Input"},
        {"hw:CARD=USB,DEV=0", false, ""},
        {"", false, ""},
    };
    EXPECT_EQ(sonalink::CaptureInputs(hints),
              (std::vector<std::string>{"default", "sysdefault:CARD=USB", "dsnoop:CARD=USB,DEV=0", "hw:CARD=USB,DEV=0"}));
    // Even a system that hints at nothing offers one input.
    EXPECT_EQ(sonalink::CaptureInputs({}), std::vector<std::string>{"default"});
}

TEST(Sonalink, InputsThatDoNotOpenFailWithOneLine)
{
    Entries audio;
    ASSERT_TRUE(audio.All()) << audio.library.Error();
    // With a card present "default" may well open, so the three cases that expect it to fail run
    // only without one.
    const bool card = SystemHasCard();
    struct Case {
        const char* name;
        const wchar_t* selection;
        bool applies;
        std::string device;
    };
    const Case cases[] = {
        {"unknown PCM", L"lumicor_no_such_pcm", true, "lumicor_no_such_pcm"},
        {"default without a card", L"default", !card, "default"},
        {"null selects the default", nullptr, !card, "default"},
        {"empty selects the default", L"", !card, "default"},
    };
    for (const Case& c : cases) {
        if (!c.applies)
            continue;
        audio.select(c.selection);
        // Starts after the selection, so the text caught is that of open() alone. Text() puts
        // standard error back before the checks.
        StderrCatch caught;
        EXPECT_NE(audio.open(0), 0) << c.name;
        const std::string text = caught.Text();
        const std::string start = "libSonalink: cannot open capture device '" + c.device + "': ";
        EXPECT_EQ(text.rfind(start, 0), 0u) << c.name << ": " << text;
        // The 1 stands for the newline: at least one character of a reason must follow the prefix.
        EXPECT_GT(text.size(), start.size() + 1) << c.name << ": ALSA's reason follows";
        // The first newline has to be the last character, so a message that ALSA printed itself
        // would fail here too.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << c.name << ": one line only: " << text;
        unsigned char chunk[SONALINK_CHUNK_BYTES];
        EXPECT_EQ(audio.read(chunk, SONALINK_CHUNK_BYTES), -1) << c.name << ": no input is open";
    }
}

TEST(Sonalink, ListsDefaultFirstAndEndsCleanly)
{
    Entries audio;
    ASSERT_TRUE(audio.All()) << audio.library.Error();
    wchar_t name[SONALINK_NAME_CHARS] = L"unchanged";
    ASSERT_TRUE(audio.name(0, name));
    EXPECT_EQ(std::wstring(name), L"default");
    // Index 0 was checked above. The limit of 1000 makes a list that never ends fail instead of
    // hanging the test.
    int count = 1;
    while (count < 1000 && audio.name(count, name)) {
        // "null" is no real input, and "default" already stands at index 0, so neither may turn up
        // again.
        EXPECT_NE(std::wstring(name), L"null");
        EXPECT_NE(std::wstring(name), L"default");
        ++count;
    }
    EXPECT_LT(count, 1000);
    EXPECT_FALSE(audio.name(-1, name));
    EXPECT_FALSE(audio.name(0, nullptr));
}

TEST(Sonalink, NullPcmOpensGivesAChunkAndCloses)
{
    Entries audio;
    ASSERT_TRUE(audio.All()) << audio.library.Error();
    audio.select(L"null");
    ASSERT_EQ(audio.open(0), 0);
    unsigned char chunk[SONALINK_CHUNK_BYTES];
    EXPECT_EQ(recordertest::PollChunk(audio.read, chunk), SONALINK_CHUNK_BYTES);
    EXPECT_EQ(audio.read(nullptr, SONALINK_CHUNK_BYTES), -1);
    // A sample pair takes 4 bytes, so 3 cannot hold even one.
    EXPECT_EQ(audio.read(chunk, 3), -1) << "less than a sample pair";
    EXPECT_EQ(audio.close(0), 0);
    EXPECT_EQ(audio.read(chunk, SONALINK_CHUNK_BYTES), -1);
    EXPECT_EQ(audio.close(0), 0) << "closing twice is harmless";
}

// ALSA's "null" device answers every read at once. The library must still
// deliver sound in real time and leave the processor alone meanwhile.
TEST(Sonalink, ADeviceFasterThanRealTimeIsReadAtItsPace)
{
    using namespace std::chrono;
    Entries audio;
    ASSERT_TRUE(audio.All()) << audio.library.Error();
    audio.select(L"null");
    // Taken before open(), so the work of the capture thread is counted from its start.
    const double cpuBefore = recordertest::ProcessCpuSeconds();
    const auto opened = steady_clock::now();
    ASSERT_EQ(audio.open(0), 0);
    // Nothing is read meanwhile: a thread that took sound as fast as the device gives it would run
    // far ahead of the clock here.
    std::this_thread::sleep_for(1500ms);
    int64_t bytes = 0;
    unsigned char chunk[SONALINK_CHUNK_BYTES];
    // Empties what has gathered and stops at the first 0 or error.
    for (int n; (n = audio.read(chunk, SONALINK_CHUNK_BYTES)) > 0;)
        bytes += n;
    // Measured after the last read, so sound that came in while the loop was emptying the library
    // is covered by the time too.
    const double seconds = duration<double>(steady_clock::now() - opened).count();
    const double cpu = recordertest::ProcessCpuSeconds() - cpuBefore;
    EXPECT_EQ(audio.close(0), 0);
    // One second is 44100 * 4 = 176400 bytes, so 1.5 s of sound is 264600 bytes.
    const double sound = static_cast<double>(bytes) / (SONALINK_SAMPLE_RATE * SONALINK_FRAME_BYTES);
    EXPECT_GT(sound, 0.5) << "it delivers";
    // The 0.6 is the half second plus a tenth for timing.
    EXPECT_LT(sound, seconds + 0.6) << "no more than real time and the half second it may run ahead";
    // A thread that spins would use about one second of processor time for each second that
    // passes.
    EXPECT_LT(cpu, 0.3 * seconds) << "the capture thread does not spin";
}

TEST(Sonalink, UnloadingStopsTheCaptureThread)
{
    {
        Entries audio;
        ASSERT_TRUE(audio.All()) << audio.library.Error();
        audio.select(L"null");
        ASSERT_EQ(audio.open(0), 0);
        // Unloaded while capturing: the library's own clean-up must end its thread.
    }
    // Holds only if Entries had the last handle: any other one in the process would keep the
    // library mapped.
    EXPECT_FALSE(recordertest::IsMapped(SONALINK_LIBRARY));
    // A thread left in unmapped code would have brought the process down by now
    // or at the next ALSA call; ALSA's error handler must not point there either.
    snd_pcm_t* pcm = nullptr;
    // An unknown name makes ALSA report an error, and that is what calls the error handler.
    EXPECT_LT(snd_pcm_open(&pcm, "lumicor_no_such_pcm", SND_PCM_STREAM_CAPTURE, 0), 0);
}
