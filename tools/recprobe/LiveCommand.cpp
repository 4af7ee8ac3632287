// recprobe live OUT: the program's recording path as a whole. The simulated
// camera module serves a desk scene drawn at the asked size; its live view
// runs in an offscreen window; CRecordEngine records it through the engine
// copy beside the fake audio library (which paces the sound in real time),
// while the GUI thread keeps painting. Prints the file read back (codec,
// size, frames, pts gaps, duration, audio), the engine's skipped videoSlots, and
// the live view's rate and longest gap before and while recording.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "Recprobe.h"
#include "app/CorvilController.h"
#include "app/GuiThreadDelete.h"
#include "app/RecordEngine.h"
#include "camera/discovery/KoltScan.h"
#include "camera/ui/InstallCameraUi.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "tests/imaging/DeskScene.h"

namespace recprobe {
namespace {

using Clock = std::chrono::steady_clock;

// The simulated camera's frame rate, the live view's pace.
constexpr int kCameraFps = 30;
// Left out before measuring, then the live view alone for this long.
constexpr auto kWarmUp = std::chrono::seconds(2);
constexpr auto kBefore = std::chrono::seconds(5);
// As "record": the stop falls before the whole seconds, which the engine ends on.
constexpr auto kStopAhead = std::chrono::milliseconds(500);
// How often the window's paint count is looked at.
constexpr auto kPollPeriod = std::chrono::milliseconds(2);
// The goals.
constexpr double kLiveRateShare = 0.95;
constexpr int kLiveGapPeriods = 3;
// The window the live view fills.
constexpr int kViewWidth = 800;

void Pump(Clock::duration d)
{
    QEventLoop loop;
    // Precise: a coarse timer (Qt's default from 2 s on) may fire 5% early,
    // which cut a minute's recording a few seconds short.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(d), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

// Standard output into a file for a while (the engine traces there); what
// was written comes back as text.
class CaptureStdout {
public:
    explicit CaptureStdout(const std::string& file) : m_file(file)
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            close(fd);
        }
    }
    std::string End()
    {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        std::ifstream in(m_file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(m_file.c_str());
        return text;
    }
    ~CaptureStdout() { End(); }

private:
    std::string m_file;
    int m_saved = -1;
};

// The live view over [from, to): paints per second and the longest wait
// between two paints (from the window's start to its first paint too).
struct LiveRate {
    double perSecond = 0;
    double longestGapMs = 0;
};

LiveRate Rate(const std::vector<Clock::time_point>& paints, Clock::time_point from, Clock::time_point to)
{
    LiveRate r;
    Clock::time_point last = from;
    long n = 0;
    for (const Clock::time_point t : paints) {
        if (t < from || t >= to)
            continue;
        r.longestGapMs = std::max(r.longestGapMs, std::chrono::duration<double, std::milli>(t - last).count());
        last = t;
        ++n;
    }
    r.longestGapMs = std::max(r.longestGapMs, std::chrono::duration<double, std::milli>(to - last).count());
    r.perSecond = n / std::chrono::duration<double>(to - from).count();
    return r;
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

bool WriteDesk(const std::string& path, int width, int height)
{
    const cv::Size size(width, height);
    const auto page = deskscene::RotatedQuad(cv::Point2f(width * 0.5f, height * 0.52f),
                                             cv::Size2f(height * 0.62f, height * 0.62f * 1.414f * 0.9f), -6.0f);
    const cv::Mat frame = deskscene::Frame(size, page);
    const QImage image(frame.data, frame.cols, frame.rows, static_cast<qsizetype>(frame.step),
                       QImage::Format_BGR888);
    return image.save(QString::fromStdString(path), "JPEG", 85);
}

int Live(const Args& words)
{
    Args args = words;
    const RecordOptions o = TakeRecordOptions(args);
    if (args.size() != 1)
        throw std::invalid_argument("one output file expected");
    const std::string out = args[0];

    // The simulated camera module, serving the desk at the asked size.
    const std::string desk = platform::TempFolder() + "/recprobe-live-" + std::to_string(getpid()) + ".jpg";
    if (!WriteDesk(desk, o.width, o.height)) {
        std::fprintf(stderr, "recprobe: cannot write %s\n", desk.c_str());
        return 2;
    }
    setenv("LUMICOR_FAKE_KOLT", "1", 1);
    setenv("LUMICOR_FAKE_KOLT_JPEGS", desk.c_str(), 1);
    setenv("LUMICOR_FAKE_KOLT_FPS", std::to_string(kCameraFps).c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "recprobe";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstallCameraUi();

    wchar_t address[64] = L"";
    std::string failure;
    if (ScanKoltDevice(address, 64, {}, &failure) != KOLT_SCAN_DONE || address[0] == L'\0') {
        std::remove(desk.c_str());
        std::fprintf(stderr, "recprobe: the simulated camera module cannot be used: %s\n", failure.c_str());
        return 2;
    }

    const int viewHeight = kViewWidth * o.height / o.width;
    QWidget window;
    window.setWindowTitle(QStringLiteral("recprobe live"));
    window.resize(kViewWidth, viewHeight);
    window.show();
    std::shared_ptr<CorvilController> controller = MakeGuiOwned(new CorvilController(kSourceCameraModule));
    const HRESULT shown = controller->ShowVideo(&window, address, L"", false, RECT{0, 0, kViewWidth, viewHeight});
    if (FAILED(shown) || !controller->Run()) {
        std::remove(desk.c_str());
        std::fprintf(stderr, "recprobe: the simulated camera cannot be shown (0x%08X)\n",
                     static_cast<unsigned>(shown));
        return 2;
    }
    const std::shared_ptr<CShowVideoPro> display = controller->Controller().Display();

    // Every paint of the live view, stamped.
    std::vector<Clock::time_point> paints;
    long lastPaints = 0;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const long now = display->Statistics().paints;
        if (now != lastPaints)
            paints.push_back(Clock::now());
        lastPaints = now;
    });
    poll.start(kPollPeriod);

    Pump(kWarmUp);
    const Clock::time_point beforeFrom = Clock::now();
    Pump(kBefore);
    const Clock::time_point beforeTo = Clock::now();

    CRecordEngine engine(platform::ExecutableFolder() + "/fake-audio");
    wchar_t input[1024] = L"";
    if (!engine.IsBound() || !engine.GetAudioDeviceList(0, input)) {
        std::remove(desk.c_str());
        std::fprintf(stderr, "recprobe: the engine beside the fake audio cannot be used\n");
        return 2;
    }
    engine.SetAudioDevice(input);
    if (!o.codec.empty() && engine.SetVideoCodec)
        engine.SetVideoCodec(o.codec.c_str());
    int started = 0, stopped = 0;
    Clock::time_point whileFrom, whileTo;
    std::string traces;
    {
        CaptureStdout capture(out + ".traces");
        started = engine.Start(controller, platform::Utf8ToWide(out), o.fps, o.bitRate, o.width, o.height);
        whileFrom = Clock::now();
        if (started == 0) {
            Pump(whileFrom + std::chrono::seconds(o.seconds) - kStopAhead - Clock::now());
            whileTo = Clock::now();
            stopped = engine.Stop();
        }
        traces = capture.End();
    }
    poll.stop();
    controller.reset();
    std::remove(desk.c_str());
    if (started != 0) {
        std::printf("Start: %d\n", started);
        return 2;
    }

    // The file, its video timestamps in frame videoSlots.
    std::vector<int64_t> videoSlots;
    const probe::MediaReport media = probe::ReadMedia(out, [&](const probe::StreamReport& s, const AVFrame& f,
                                                               AVRational timeBase) {
        if (s.type == AVMEDIA_TYPE_VIDEO && f.best_effort_timestamp != AV_NOPTS_VALUE)
            videoSlots.push_back(static_cast<int64_t>(
                std::llround(static_cast<double>(f.best_effort_timestamp) * av_q2d(timeBase) * o.fps)));
    });
    const int64_t expected = int64_t{o.fps} * o.seconds;
    const int read = PrintMedia(out, media, expected);
    std::sort(videoSlots.begin(), videoSlots.end());
    int64_t gaps = 0, missing = 0;
    for (size_t i = 1; i < videoSlots.size(); ++i)
        if (videoSlots[i] - videoSlots[i - 1] != 1) {
            ++gaps;
            missing += std::max<int64_t>(0, videoSlots[i] - videoSlots[i - 1] - 1);
        }
    long skipped = 0;
    for (size_t at = 0; (at = traces.find("-Skip-", at)) != std::string::npos; at += 6)
        ++skipped;
    const LiveRate before = Rate(paints, beforeFrom, beforeTo);
    const LiveRate during = Rate(paints, whileFrom, whileTo);
    const double periodMs = 1000.0 / kCameraFps;
    std::printf("video pts: %zu frames, %lld gaps (%lld slots missing)\n", videoSlots.size(),
                static_cast<long long>(gaps), static_cast<long long>(missing));
    std::printf("engine: %ld skipped slots; Stop: %d\n", skipped, stopped);
    std::printf("live view before recording: %.1f paints/s, longest gap %.0f ms\n", before.perSecond,
                before.longestGapMs);
    std::printf("live view while recording:  %.1f paints/s, longest gap %.0f ms\n", during.perSecond,
                during.longestGapMs);
    std::printf("goals:\n");
    std::printf("  at least %lld video frames: %zu: %s\n", static_cast<long long>(expected), videoSlots.size(),
                Verdict(static_cast<int64_t>(videoSlots.size()) >= expected));
    std::printf("  no pts gap, no skipped slot: %s\n", Verdict(gaps == 0 && skipped == 0));
    std::printf("  live view while recording at least %.0f%% of before: %.1f%%: %s\n", kLiveRateShare * 100,
                before.perSecond > 0 ? 100.0 * during.perSecond / before.perSecond : 0.0,
                Verdict(during.perSecond >= kLiveRateShare * before.perSecond));
    std::printf("  no live-view gap over %d frame periods (%.0f ms): %.0f ms: %s\n", kLiveGapPeriods,
                kLiveGapPeriods * periodMs, during.longestGapMs,
                Verdict(during.longestGapMs <= kLiveGapPeriods * periodMs));
    return stopped == 0 ? read : 2;
}

const Register reg("live", "[--seconds N] [--size WxH] [--fps F] [--bitrate B] [--codec NAME] OUT.mp4", Live);

} // namespace
} // namespace recprobe
