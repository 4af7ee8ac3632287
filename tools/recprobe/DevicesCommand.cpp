// recprobe devices: the audio inputs the engine lists, one a line.
#include <cstdio>
#include <stdexcept>

#include "Recprobe.h"
#include "platform/TextCodec.h"
#include "recorder/Encodra.h"

namespace recprobe {
namespace {

constexpr int kNameChars = 1024;  // what the program's host gives the engine
constexpr int kMostInputs = 1000; // a library that never says "no more" still ends

int Devices(const Args& args)
{
    if (!args.empty())
        throw std::invalid_argument("no arguments expected");
    platform::Module engine = LoadEngine();
    const auto list = engine.Function<decltype(&GetAudioDeviceList)>("GetAudioDeviceList");
    if (!list) {
        std::fprintf(stderr, "recprobe: %s\n", engine.Error().c_str());
        return 2;
    }
    int count = 0;
    wchar_t name[kNameChars];
    for (; count < kMostInputs && list(count, name); ++count)
        std::printf("%s\n", platform::WideToUtf8(name).c_str());
    if (count == 0)
        std::printf("no audio input\n");
    return count == 0 ? 1 : 0;
}

const Register reg("devices", "[--audio fake]", Devices);

} // namespace
} // namespace recprobe
