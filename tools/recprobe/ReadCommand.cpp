// recprobe read FILE: a recording (MP4, or the camera's ASF) read back and
// every packet decoded.
#include <stdexcept>

#include "Recprobe.h"

namespace recprobe {
namespace {

int Read(const Args& args)
{
    if (args.size() != 1)
        throw std::invalid_argument("one file expected");
    return PrintMedia(args[0], probe::ReadMedia(args[0]));
}

const Register reg("read", "FILE", Read);

} // namespace
} // namespace recprobe
