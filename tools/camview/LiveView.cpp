/*
 * Shows cameras as tiles of one window through their controllers, with overlays on each, and can
 * record, measure or save a screenshot. RunLive turns the options into targets, opens a controller
 * for each, then hands control to the Qt event loop, where a timer polls for the end of the run.
 * Take reads the counters at two moments, and Report prints rates from their differences beside
 * totals for the whole run. Targets, cameras, samples and fake devices share one index order,
 * which has to be kept.
 */
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "Camview.h"
#include "camera/CorvilClass.h"
#include "camera/capture/FakeDevice.h"
#include "camera/capture/USBCamra.h"
#include "camera/discovery/KoltScan.h"
#include "platform/TextCodec.h"

namespace camview {
namespace {

using Clock = std::chrono::steady_clock;

// What the fake cameras deliver, and the goals the report checks.
constexpr int kFrameWidth = 1920;
constexpr int kFrameHeight = 1080;
constexpr int kFramesPerSecond = 30;
constexpr double kCpuGoal = 1.0;              // seconds per second per camera
constexpr double kResidentGoalMb = 400;
constexpr double kFrameBlockGoalMs = 16;
constexpr double kWarmUpSeconds = 1;          // left out of the rates
constexpr int kScreenshotFrames = 5;          // frames each camera shows before a screenshot
constexpr std::chrono::seconds kScreenshotPatience{20};
// What --record asks of the recording.
constexpr int kRecordFps = 15;
constexpr int kRecordBitRate = 115200;

// A camera to show: its controller's source kind and set-up ids.
struct Target {
    // For a USB camera the two ids are VID and PID; for the network camera id1 is its address and
    // id2 stays empty.
    std::string name;  // "VID:PID", or the network camera's address
    int kind = kSourceUsbCamera;
    std::wstring id1, id2;
};

struct Camera {
    std::string name;
    std::shared_ptr<CCorvilClass> controller;
};

// What one camera did up to a moment.
struct Sample {
    // The counters are running totals, so a rate needs two samples and the time between them.
    DisplayStatistics display;
    long handOverDrops = 0;
    int warmUpDrops = 0;
    long delivered = -1;  // by the fake camera; -1 for a real one
};

// The samples stand in the order of the camera list given to Take; Report pairs them by index, so
// both moments must come from the same list.
struct Moment {
    Clock::time_point at;
    double processCpu = 0;
    std::vector<Sample> cameras;
};

// User plus system time of the whole process, all threads included, so it can grow by more than
// one second per second.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Peak resident memory (VmHWM) in MB; -1 when unknown.
double PeakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        // Each pass reads the first word of a line and skips the rest, up to 4096 characters. The
        // value is in kB, so 204800 becomes 200 MB. If the file cannot be opened, the loop does
        // not run and -1 is returned.
        if (key == "VmHWM:") {
            double kb = -1;
            status >> kb;
            return kb / 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// Cuts at fixed positions: "3C4D:A514" gives "3C4D" and "A514". The text must have the colon at
// index 4, which Parse checks for --device; a text shorter than five characters would make substr
// throw.
Target UsbTarget(const std::string& ids)
{
    return Target{ids, kSourceUsbCamera, platform::Utf8ToWide(ids.substr(0, 4)), platform::Utf8ToWide(ids.substr(5))};
}

// The network camera a scan through the camera module finds; false with the
// reason in error.
bool FindNetworkCamera(Target& target, std::string& error)
{
    wchar_t address[64] = L"";
    std::string failure;
    const int scanned = ScanKoltDevice(address, 64, {}, &failure);
    if (scanned != KOLT_SCAN_DONE) {
        error = "the camera module cannot be used: " + failure;
        return false;
    }
    // A finished scan can still have found nothing; the address buffer starts empty, so an empty
    // one after the scan tells the two cases apart.
    if (address[0] == L'\0') {
        error = "no network camera answers the scan (LUMICOR_FAKE_KOLT=1 switches the simulated one on)";
        return false;
    }
    target = Target{platform::WideToUtf8(address), kSourceCameraModule, address, L""};
    return true;
}

std::shared_ptr<camdev::FakeDevice> MakeFakeCameras(int count, std::vector<Target>& targets)
{
    std::vector<camdev::FakeCamera> cameras;
    for (int i = 0; i < count; ++i) {
        camdev::FakeCamera camera;
        char pid[8];
        // Each camera gets its own PID so that a target names exactly one of them: a514 for the
        // first, a515 for the second, up to a51c for the ninth.
        std::snprintf(pid, sizeof(pid), "%04x", 0xa514 + i);
        camera.vid = "3c4d";
        camera.pid = pid;
        camera.name = "Document Camera " + std::to_string(i + 1);
        camera.yuyvSizes = {{640, 480}};
        camera.mjpgSizes = {{kFrameWidth, kFrameHeight}};
        camera.button = false;
        camera.framesPerSecond = kFramesPerSecond;
        cameras.push_back(camera);
        std::string text = camera.vid + ":" + camera.pid;
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        // Camera and target are added in the same pass, so index i means the same camera in both
        // lists; Take relies on this when it asks for the frames delivered.
        targets.push_back(UsbTarget(text));
    }
    return std::make_shared<camdev::FakeDevice>(std::move(cameras));
}

// A crop rectangle in the lower right and the time and a text across the
// top, as a user sets them; automatic cut stays on.
void AddOverlays(CCorvilClass& controller)
{
    // The overlays are placed in frame coordinates, so without a known size there is nothing to
    // scale them to and they are left out.
    int w = 0, h = 0;
    controller.GetCurrentResolution(&w, &h);
    if (w <= 0 || h <= 0)
        return;
    const std::shared_ptr<CShowVideoPro> display = controller.Display();
    // For a 1920 x 1080 frame this is the rectangle from 1200,675 to 1680,945.
    display->SetTrackRect(w * 5 / 8, h * 5 / 8, w * 7 / 8, h * 7 / 8, false);
    WaterMarkParams mark;
    mark.Color = 0x0000FF;  // red
    mark.Mode = 3;
    mark.Right = w;
    mark.Bottom = h / 5;
    mark.Text = L"camview";
    mark.Transparency = 20;
    // A twentieth of the height, 54 for 1080 lines, but at least 12, which takes effect below 240
    // lines.
    mark.Size = std::max(12, h / 20);
    controller.SetWaterMark(mark);
}

Moment Take(const std::vector<Camera>& cameras, const camdev::FakeDevice* fake)
{
    Moment m;
    m.at = Clock::now();
    m.processCpu = ProcessCpuSeconds();
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        Sample s;
        if (const std::shared_ptr<CShowVideoPro> display = cameras[i].controller->Display())
            s.display = display->Statistics();
        // Hand-over and warm-up drops are counted by the USB source alone; for another kind of
        // source the cast gives null and both stay 0.
        if (const auto* usb = dynamic_cast<const CUSBCamra*>(cameras[i].controller->MainSource().get())) {
            s.handOverDrops = usb->HandOverDrops();
            s.warmUpDrops = usb->WarmUpDrops();
        }
        if (fake)
            s.delivered = fake->FramesDelivered(static_cast<int>(i));
        m.cameras.push_back(s);
    }
    return m;
}

const char* Verdict(bool met)
{
    return met ? "met" : "MISSED";
}

// Rates come from end minus start, while drops, paints and longest times are taken from the end
// sample and cover the whole run, warm-up included. The two moments must lie apart in time, since
// their distance is the divisor.
void Report(const std::vector<Camera>& cameras, const Moment& start, const Moment& end, const char* kind)
{
    const double seconds = std::chrono::duration<double>(end.at - start.at).count();
    const double n = static_cast<double>(cameras.size());
    std::printf("camview: %zu %s camera(s), automatic cut on, crop rectangle and watermark; rates over %.1f s\n",
                cameras.size(), kind, seconds);
    double worstCpu = 0, longestPaintCpu = 0;
    long ourDrops = 0, paints = 0, slowPaints = 0;
    DisplayStatistics slowest;  // the display whose window blocked longest
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        const Sample& a = start.cameras[i];
        const Sample& b = end.cameras[i];
        const DisplayStatistics& d = b.display;
        // With 270 more frames shown over 9 s this gives 30.0 frames/s.
        const double fps = (d.shown - a.display.shown) / seconds;
        const double decodedFps = (d.decoded[0] - a.display.decoded[0]) / seconds;
        const double cpu = (d.threadCpuSeconds - a.display.threadCpuSeconds) / seconds;
        const long decodeDrops = d.limitDrops + d.badDrops;
        worstCpu = std::max(worstCpu, cpu);
        // The whole record is copied, not just the longest time, so that the lock wait, CPU time
        // and page faults printed below belong to the same block.
        if (d.longestFrameBlockMs > slowest.longestFrameBlockMs)
            slowest = d;
        longestPaintCpu = std::max(longestPaintCpu, d.longestPaintCpuMs);
        slowPaints += d.slowPaints;
        paints += d.paints;
        // Warm-up drops are left out of this sum on purpose: the goal below asks for zero, and the
        // camera's first frames would break it.
        ourDrops += b.handOverDrops + decodeDrops + d.staleDrops + d.unpaintedDrops;
        std::printf("camera %s: %.1f frames/s shown (%.1f decoded), display threads %.2f CPU s/s\n",
                    cameras[i].name.c_str(), fps, decodedFps, cpu);
        std::printf("  frames over the whole run: ");
        if (b.delivered >= 0)
            std::printf("%ld delivered, ", b.delivered);
        std::printf("%ld shown; dropped: warm-up %d (the camera's first frames), hand-over %ld, decode %ld "
                    "(limit %ld, bad %ld), render %ld, window %ld\n",
                    d.shown, b.warmUpDrops, b.handOverDrops, decodeDrops, d.limitDrops, d.badDrops, d.staleDrops,
                    d.unpaintedDrops);
    }
    const double processCpu = (end.processCpu - start.processCpu) / seconds;
    const double peak = PeakResidentMb();
    const double longestBlock = slowest.longestFrameBlockMs;
    std::printf("process: %.2f CPU s/s (%.2f per camera), peak resident %.1f MB, "
                "longest GUI-thread block per frame %.1f ms (%ld paints)\n",
                processCpu, processCpu / n, peak, longestBlock, paints);
    // A block longer than its work and lock wait is time the scheduler gave
    // to other threads.
    std::printf("  longest block: lock wait %.1f ms, on the CPU %.1f ms, descheduled %.1f ms "
                "(%ld page faults, preempted %ld times, waited %ld times); longest on-CPU paint %.1f ms; %ld paint(s) over %.0f ms\n",
                slowest.longestBlockLockWaitMs, slowest.longestBlockCpuMs,
                std::max(0.0, longestBlock - slowest.longestBlockLockWaitMs - slowest.longestBlockCpuMs),
                slowest.longestBlockFaults, slowest.longestBlockPreemptions, slowest.longestBlockSleeps,
                longestPaintCpu, slowPaints, kFrameBlockGoalMs);
    std::printf("goals:\n");
    // The verdict rests on the process time shared out over the cameras; the highest
    // display-thread figure is printed for comparison only.
    std::printf("  under one core per camera: whole process %.2f, display threads at most %.2f s/s: %s\n",
                processCpu / n, worstCpu, Verdict(processCpu / n < kCpuGoal));
    std::printf("  no frame dropped by our code (warm-up aside): %ld: %s\n", ourDrops, Verdict(ourDrops == 0));
    // An unknown peak is -1 and counts as missed, although it is below the limit.
    std::printf("  peak resident at most %.0f MB: %.1f MB: %s\n", kResidentGoalMb, peak,
                Verdict(peak >= 0 && peak <= kResidentGoalMb));
    std::printf("  GUI-thread block per frame at most %.0f ms: %.1f ms: %s\n", kFrameBlockGoalMs, longestBlock,
                Verdict(longestBlock <= kFrameBlockGoalMs));
    std::fflush(stdout);
}

} // namespace

int RunLive(const Options& options)
{
    std::vector<Target> targets;
    std::shared_ptr<camdev::FakeDevice> fake;
    const char* kind = "system MJPG";
    if (options.fake) {
        fake = MakeFakeCameras(options.cameras, targets);
        // The fake devices become current before a controller is created, and stay so until the
        // controllers are gone.
        camdev::SetCurrentDevices(fake);
        kind = "fake 1920 x 1080 30 fps MJPG";
    } else if (options.kolt) {
        Target target;
        std::string error;
        if (!FindNetworkCamera(target, error))
            return Fail(error);
        targets.push_back(target);
        kind = "network";
    } else {
        targets.push_back(UsbTarget(options.device));
    }
    const int count = static_cast<int>(targets.size());
    // The grid is as near to square as the count allows. Five cameras give ceil(2.24) = 3 columns
    // and (5 + 2) / 3 = 2 rows, so a window of 1920 x 720.
    const int columns = static_cast<int>(std::ceil(std::sqrt(count)));
    const int rows = (count + columns - 1) / columns;
    const int tileWidth = count == 1 ? 1280 : 640, tileHeight = count == 1 ? 720 : 360;

    QWidget window;
    window.setWindowTitle(QStringLiteral("camview"));
    window.resize(columns * tileWidth, rows * tileHeight);
    window.show();

    std::vector<Camera> cameras;
    std::string error;
    // The first failure ends the loop, and its text in error also keeps the recording and the
    // event loop below from starting.
    for (int i = 0; i < count && error.empty(); ++i) {
        const Target& t = targets[i];
        Camera camera{t.name, std::make_shared<CCorvilClass>(1, t.kind)};
        CCorvilClass& c = *camera.controller;
        if (t.kind == kSourceUsbCamera) {
            c.SetMJPGMode(FORMAT_MJPG);
            c.SetResolution(kFrameWidth, kFrameHeight);
        }
        // In a grid of three columns, camera 4 goes to column 1, row 1, which is x 640, y 360.
        const int x = i % columns * tileWidth, y = i / columns * tileHeight;
        const HRESULT shown = c.ShowVideo(&window, t.id1.c_str(), t.id2.c_str(), false,
                                          RECT{x, y, x + tileWidth, y + tileHeight});
        // S_FALSE is a success code that FAILED does not catch, so it needs its own test to count
        // as not shown.
        if (FAILED(shown) || shown == S_FALSE) {
            char text[160];
            std::snprintf(text, sizeof(text), "camera %s cannot be shown (0x%08X)", t.name.c_str(),
                          static_cast<unsigned>(shown));
            error = text;
        } else {
            c.Display()->EnableAutoCut(true, false, kDefaultDetectRatio);
            c.autoCutOn = true;
            // After Run: a network camera knows its size once it streams.
            if (!c.Run())
                error = "camera " + t.name + " does not start";
            else
                AddOverlays(c);
        }
        // The camera is stored even when it failed to start, so cameras.clear() at the end
        // releases it along with the others.
        cameras.push_back(std::move(camera));
    }

    if (error.empty() && !options.record.empty()) {
        CCorvilClass& first = *cameras.front().controller;
        int w = 0, h = 0;
        first.GetCurrentResolution(&w, &h);
        // If the camera reports no size yet, the recording is started at 1920 x 1080.
        if (w <= 0 || h <= 0) {
            w = kFrameWidth;
            h = kFrameHeight;
        }
        const HRESULT started = first.StartRecord(platform::Utf8ToWide(options.record).c_str(), w, h, kRecordFps,
                                                  kRecordBitRate);
        if (FAILED(started))
            error = "cannot record into " + options.record;
    }

    int exitCode = 0;
    if (error.empty()) {
        const Clock::time_point began = Clock::now();
        // This first sample remains the baseline for short runs; longer ones replace it once the
        // warm-up is over.
        Moment start = Take(cameras, fake.get());
        QTimer poll;
        poll.setInterval(50);
        bool warmedUp = false;
        // The lambda holds references to locals of RunLive, which is sound because exec returns
        // before they go out of scope.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
            // With --seconds 10 the baseline is taken again after about 1 s, so the rates cover
            // about 9 s. With --seconds 2 the run is not longer than twice the warm-up, and the
            // rates cover all of it.
            if (!warmedUp && options.seconds > 2 * kWarmUpSeconds && elapsed >= kWarmUpSeconds) {
                start = Take(cameras, fake.get());
                warmedUp = true;
            }
            bool done = false;
            // A given time takes precedence over the screenshot's frame count. With neither, done
            // stays false and the run lasts until the window closes.
            if (options.seconds > 0) {
                done = elapsed >= options.seconds;
            } else if (!options.screenshot.empty()) {
                // A camera that delivers too few frames cannot hold up the screenshot for ever:
                // after 20 s the window is saved as it is.
                done = Clock::now() - began > kScreenshotPatience ||
                       std::all_of(cameras.begin(), cameras.end(), [](const Camera& c) {
                           return c.controller->Display()->Statistics().shown >= kScreenshotFrames;
                       });
            }
            if (!done)
                return;
            poll.stop();
            // The end sample is taken before the window is grabbed, so the cost of the screenshot
            // does not enter the figures.
            if (options.report)
                Report(cameras, start, Take(cameras, fake.get()), kind);
            if (!options.screenshot.empty() && !window.grab().save(QString::fromStdString(options.screenshot))) {
                Fail("cannot write " + options.screenshot);
                exitCode = 2;
            }
            QApplication::quit();
        });
        poll.start();
        QApplication::exec();
        // This runs after the event loop has ended, so a recording is closed both when the time is
        // up and when the user closes the window.
        if (!options.record.empty()) {
            CCorvilClass& recorder = *cameras.front().controller;
            // The reason is read while the recording is still open, and is added to the message
            // only if StopRecord fails.
            const std::string why = recorder.RecordFailure();
            // The recording has said what it kept.
            if (FAILED(recorder.StopRecord()))
                exitCode = Fail("the recording into " + options.record + " failed" + (why.empty() ? "" : ": " + why));
        }
    } else {
        exitCode = Fail(error);
    }
    cameras.clear();  // the controllers go on the GUI thread, before the devices
    camdev::SetCurrentDevices(nullptr);
    return exitCode;
}

} // namespace camview
