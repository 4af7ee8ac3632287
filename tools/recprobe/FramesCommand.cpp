// recprobe frames: the pictures "record" hands the engine, as raw BGR24 on
// standard output (fps x seconds of them), for an outside encoder to compare.
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "Recprobe.h"
#include "SyntheticFrames.h"

namespace recprobe {
namespace {

int Frames(const Args& words)
{
    Args args = words;
    const RecordOptions o = TakeRecordOptions(args);
    if (!args.empty() || !o.codec.empty())
        throw std::invalid_argument("unexpected arguments");
    std::vector<uint8_t> picture(static_cast<size_t>(o.width) * o.height * 3);
    const int64_t count = int64_t{o.fps} * o.seconds;
    for (int64_t n = 0; n < count; ++n) {
        probe::SyntheticFrame(o.width, o.height, n, picture.data());
        if (std::fwrite(picture.data(), 1, picture.size(), stdout) != picture.size()) {
            std::perror("recprobe: standard output");
            return 2;
        }
    }
    return std::fflush(stdout) == 0 ? 0 : 2;
}

const Register reg("frames", "[--size WxH] [--fps N] [--seconds N]", Frames);

} // namespace
} // namespace recprobe
