/*
 * Turns command-line options into a RecordOptions; an option that is absent keeps its default, and
 * whatever stays in args is for the caller to judge.
 */
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "Recprobe.h"

namespace recprobe {
namespace {

int Positive(const std::string& option, const std::string& value)
{
    size_t used = 0;
    int n = 0;
    try {
        n = std::stoi(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // "12a" is refused because stoi stops after 2 of 3 characters. An empty value passes the
    // length test, 0 against 0, but n is still 0 and fails the second.
    if (used != value.size() || n < 1)
        throw std::invalid_argument(option + " takes a positive whole number, not \"" + value + "\"");
    return n;
}

} // namespace

RecordOptions TakeRecordOptions(Args& args)
{
    RecordOptions o;
    std::vector<std::string> v;
    if (probe::TakeOption(args, "--size", 1, v)) {
        // Splits at the first x: "640x480x2" leaves "480x2" as the height, which Positive refuses.
        const size_t x = v[0].find('x');
        if (x == std::string::npos)
            throw std::invalid_argument("--size takes WxH, not \"" + v[0] + "\"");
        o.width = Positive("--size", v[0].substr(0, x));
        o.height = Positive("--size", v[0].substr(x + 1));
    }
    if (probe::TakeOption(args, "--fps", 1, v))
        o.fps = Positive("--fps", v[0]);
    if (probe::TakeOption(args, "--seconds", 1, v))
        o.seconds = Positive("--seconds", v[0]);
    if (probe::TakeOption(args, "--bitrate", 1, v))
        o.bitRate = Positive("--bitrate", v[0]);
    if (probe::TakeOption(args, "--codec", 1, v))
        o.codec = v[0];
    return o;
}

} // namespace recprobe
