// The ALSA player takes only what it can play: PCM WAV of 8 or 16 bits. A
// machine without an audio output still accepts the file; the device is
// found on the player's own thread and only logged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/SoundPlayer.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"

namespace {

std::string Le(std::uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A WAV file: format tag, channels, rate, bits, then data bytes.
std::string Wav(int format, int channels, int bits, std::uint32_t dataBytes, std::uint32_t declared)
{
    std::string fmt = Le(static_cast<std::uint32_t>(format), 2) + Le(static_cast<std::uint32_t>(channels), 2) +
                      Le(8000, 4) + Le(8000u * channels * bits / 8, 4) + Le(static_cast<std::uint32_t>(channels * bits / 8), 2) +
                      Le(static_cast<std::uint32_t>(bits), 2);
    std::string body = "WAVEfmt " + Le(16, 4) + fmt + "data" + Le(declared, 4) + std::string(dataBytes, '\0');
    return "RIFF" + Le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

TEST(SoundPlayer, AcceptsPlainPcmAndRefusesTheRest)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"mono16", Wav(1, 1, 16, 800, 800), true},
        {"stereo8", Wav(1, 2, 8, 800, 800), true},
        {"float", Wav(3, 1, 32, 800, 800), false},
        {"bits24", Wav(1, 1, 24, 600, 600), false},
        {"dataPastTheEnd", Wav(1, 1, 16, 100, 5000), false},
        {"noRiff", "hello, not a sound", false},
        {"empty", "", false},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".wav");
        testsupport::WriteFileBytes(path, c.bytes);
        EXPECT_EQ(platform::GetSoundPlayer().PlayAsync(platform::Utf8ToWide(path)), c.accepted) << c.name;
    }
    EXPECT_FALSE(platform::GetSoundPlayer().PlayAsync(platform::Utf8ToWide(dir.file("missing.wav"))));
}

} // namespace
