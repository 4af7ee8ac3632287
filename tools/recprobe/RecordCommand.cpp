// recprobe record OUT: records moving test pictures and the sound input into
// OUT as the program's host does (pictures through the engine's callbacks),
// stops half a second before the whole seconds asked for (counted from the
// start's return), so the engine's
// stop rule ends the file at exactly that many seconds, reads OUT back (or
// the file it was kept under beside an older OUT, which it did not replace)
// and prints its streams, then the recording's wall and CPU time.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "Recprobe.h"
#include "SyntheticFrames.h"
#include "platform/TempSiblingFile.h"
#include "recorder/Encodra.h"

namespace recprobe {
namespace {

using Clock = std::chrono::steady_clock;

// Where the stop falls before the whole seconds asked for.
constexpr auto kStopAhead = std::chrono::milliseconds(500);

std::atomic<int> g_width{0}, g_height{0};
std::atomic<int64_t> g_handed{0};

unsigned char* GetPicture(int* size)
{
    const int width = g_width, height = g_height;
    auto* picture = new unsigned char[static_cast<size_t>(width) * height * 3];
    probe::SyntheticFrame(width, height, g_handed++, picture);
    *size = width * height * 3;
    return picture;
}

void ReleasePicture(unsigned char* picture)
{
    delete[] picture;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The engine traces each packet on standard output; the probe's own lines
// stay apart from them.
class MuteStdout {
public:
    MuteStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~MuteStdout()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

int Record(const Args& words)
{
    Args args = words;
    const RecordOptions o = TakeRecordOptions(args);
    if (args.size() != 1)
        throw std::invalid_argument("one output file expected");
    const std::string out = args[0];

    platform::Module engine = LoadEngine();
    const auto init = engine.Function<decltype(&InitEncodeParams)>("InitEncodeParams");
    const auto codec = engine.Function<decltype(&SetVideoCodec)>("SetVideoCodec");
    const auto start = engine.Function<decltype(&StartEncode)>("StartEncode");
    const auto stop = engine.Function<decltype(&StopEncode)>("StopEncode");
    const auto kept = engine.Function<decltype(&GetKeptPart)>("GetKeptPart");
    if (!init || !codec || !start || !stop) {
        std::fprintf(stderr, "recprobe: %s\n", engine.Error().c_str());
        return 2;
    }
    g_width = o.width;
    g_height = o.height;
    if (!o.codec.empty())
        codec(o.codec.c_str());
    init(o.fps, o.width, o.height, o.bitRate, GetPicture, ReleasePicture, 1, nullptr, nullptr);

    const double cpuBefore = CpuSeconds();
    const Clock::time_point begin = Clock::now();
    int started = 0;
    int stopped = 0;
    {
        MuteStdout mute;
        started = start(out.c_str());
        // The file's time starts once the start has reported.
        const Clock::time_point recording = Clock::now();
        if (started == 0) {
            std::this_thread::sleep_until(recording + std::chrono::seconds(o.seconds) - kStopAhead);
            stopped = stop();
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - begin).count();
    const double cpu = CpuSeconds() - cpuBefore;
    if (started != 0) {
        std::printf("StartEncode: %d\n", started);
        return 2;
    }
    std::string recorded = out;
    platform::tempsibling::Target target;
    if (const int n = kept ? kept() : 0; n > 0 && platform::tempsibling::Resolve(out, target)) {
        recorded = platform::tempsibling::KeptPath(target, n);
        std::printf("kept beside the older file as: %s\n", recorded.c_str());
    }
    const int read = PrintMedia(recorded, probe::ReadMedia(recorded), int64_t{o.fps} * o.seconds);
    std::printf("pictures handed over: %lld\n", static_cast<long long>(g_handed.load()));
    std::printf("StopEncode: %d\n", stopped);
    std::printf("recording: wall %.2f s, CPU %.2f s, %.2f cores\n", wall, cpu, wall > 0 ? cpu / wall : 0.0);
    return stopped == 0 ? read : 2;
}

const Register reg("record",
                   "[--size WxH] [--fps N] [--seconds N] [--bitrate B] [--codec NAME] [--audio fake|alsa] OUT",
                   Record);

} // namespace
} // namespace recprobe
