#pragma once
// The fake audio library as the tests see it: their own handle on the copy
// the fake-audio engine loads, so its counts outlive the engine's unload.
#include <chrono>
#include <string>
#include <thread>

#include "recorder/RecorderTestSupport.h"
#include "recorder/fake_sonalink/FakeSonalink.h"

namespace recordertest {

inline std::string FolderOf(const std::string& file)
{
    return file.substr(0, file.find_last_of('/'));
}

class FakeAudio {
public:
    FakeAudio() : m_library(FAKE_SONALINK_LIBRARY) {}
    bool Loaded() const { return m_library.Loaded(); }
    FakeSonalinkCalls Calls() const
    {
        FakeSonalinkCalls calls{};
        if (const auto counts = m_library.Get<decltype(&FakeSonalinkCallCounts)>("FakeSonalinkCallCounts"))
            counts(&calls);
        return calls;
    }
    template <typename Fn>
    Fn Get(const char* name) const
    {
        return m_library.Get<Fn>(name);
    }

private:
    Library m_library;
};

// Polls read (GetAudioBuffer's shape) for one chunk, 5 ms apart, as a
// recording does; its result once positive, 0 when none came within tries.
template <typename Read>
int PollChunk(Read read, unsigned char* chunk, int tries = 400)
{
    for (int i = 0; i < tries; ++i) {
        const int n = read(chunk, SONALINK_CHUNK_BYTES);
        if (n != 0)
            return n;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

} // namespace recordertest
