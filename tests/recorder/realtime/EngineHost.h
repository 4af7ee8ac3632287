#pragma once
// A host of the engine copy over the fake audio library, as the program
// loads it: its own log folder, the exports by plain name, and picture
// callbacks that hand over the moving test pictures with scripted faults.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "SyntheticFrames.h"
#include "recorder/Encodra.h"
#include "recorder/FakeAudio.h"
#include "recorder/RecorderTestSupport.h"
#include "support/TempDir.h"

namespace hosttest {

// What the picture callback does; pictures are numbered from 0 per recording.
struct PictureScript {
    int width = 320;
    int height = 240;
    // From this long after the first picture on: null.
    std::chrono::milliseconds nullAfter{-1};
    int64_t shortAt = -1;   // this picture is 1000 bytes short, and says so
    // Each picture takes this long to hand over, as on a busy machine: the
    // engine gives up the slots that pass meanwhile.
    std::chrono::milliseconds takes{0};
};
inline constexpr int kShortBy = 1000;

inline PictureScript g_script;
inline std::atomic<int64_t> g_asked{0};
inline std::atomic<int64_t> g_released{0};
inline std::atomic<int64_t> g_null{0};
inline std::chrono::steady_clock::time_point g_first;  // of the recording's first picture

inline unsigned char* GetPicture(int* size)
{
    const int64_t n = g_asked++;
    const PictureScript s = g_script;
    if (n == 0)
        g_first = std::chrono::steady_clock::now();
    if (s.nullAfter.count() >= 0 && std::chrono::steady_clock::now() - g_first >= s.nullAfter) {
        ++g_null;
        return nullptr;
    }
    if (s.takes.count() > 0)
        std::this_thread::sleep_for(s.takes);
    const int bytes = s.width * s.height * 3;
    auto* picture = new unsigned char[bytes];
    probe::SyntheticFrame(s.width, s.height, n, picture);
    if (n == s.shortAt) {
        // A picture of another size: only its first bytes are there.
        auto* cut = new unsigned char[bytes - kShortBy];
        std::copy(picture, picture + bytes - kShortBy, cut);
        delete[] picture;
        *size = bytes - kShortBy;
        return cut;
    }
    *size = bytes;
    return picture;
}

inline void ReleasePicture(unsigned char* picture)
{
    ++g_released;
    delete[] picture;
}

// Callback-mode sound: silence, 4096 bytes a call.
inline unsigned char* GetSilence(int*)
{
    return new unsigned char[SONALINK_CHUNK_BYTES]();
}
inline void ReleaseSilence(unsigned char* chunk)
{
    delete[] chunk;
}

struct Exports {
    decltype(&InitEncodeParams) init = nullptr;
    decltype(&SetVideoCodec) setCodec = nullptr;
    decltype(&CheckHWSupport) check = nullptr;
    decltype(&StartEncode) start = nullptr;
    decltype(&StopEncode) stop = nullptr;
    decltype(&SetAudioDevice) setDevice = nullptr;
    decltype(&GetEncodeState) state = nullptr;
    decltype(&GetKeptPart) kept = nullptr;
};

class EngineHost : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_fake.Loaded());
        ASSERT_TRUE(m_engine.Loaded()) << m_engine.Error();
        e.init = m_engine.Get<decltype(e.init)>("InitEncodeParams");
        e.setCodec = m_engine.Get<decltype(e.setCodec)>("SetVideoCodec");
        e.check = m_engine.Get<decltype(e.check)>("CheckHWSupport");
        e.start = m_engine.Get<decltype(e.start)>("StartEncode");
        e.stop = m_engine.Get<decltype(e.stop)>("StopEncode");
        e.setDevice = m_engine.Get<decltype(e.setDevice)>("SetAudioDevice");
        e.state = m_engine.Get<decltype(e.state)>("GetEncodeState");
        e.kept = m_engine.Get<decltype(e.kept)>("GetKeptPart");
        ASSERT_TRUE(e.init && e.setCodec && e.check && e.start && e.stop && e.setDevice && e.state && e.kept);
        Reset();
    }
    void TearDown() override
    {
        if (e.stop)
            e.stop();  // a failed test leaves nothing running
        EXPECT_EQ(g_asked - g_null, g_released.load()) << "every picture is released once";
    }

    static void Reset(const PictureScript& script = {})
    {
        g_script = script;
        g_asked = 0;
        g_released = 0;
        g_null = 0;
    }

    void Init(int fps, int useAudioLibrary = 1)
    {
        e.init(fps, g_script.width, g_script.height, 400000, GetPicture, ReleasePicture, useAudioLibrary, nullptr,
               nullptr);
    }

    // Starts, stops stopAfter after the start returned and returns StopEncode's result; the start's
    // result in *started.
    int Record(const std::string& path, std::chrono::milliseconds stopAfter, int* started)
    {
        *started = e.start(path.c_str());
        if (*started != 0)
            return 0;
        // The file's time starts once the start has reported.
        const auto begin = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(begin + stopAfter);
        return e.stop();
    }

    std::string Log() const { return recordertest::ReadOnlyLog(m_folder.str()); }

    testsupport::TempDir m_folder;
    testsupport::EnvGuard m_data{"XDG_DATA_HOME", m_folder.str().c_str()};
    recordertest::FakeAudio m_fake;  // loaded first: its counts outlive the engine's unload
    recordertest::Library m_engine{ENCODRA_FAKE_AUDIO_LIBRARY};
    Exports e;
};

} // namespace hosttest
