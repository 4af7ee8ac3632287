// appprobe startup [--seconds N] [--screenshot FILE] [--capture]
// Starts the main window as the program does, on the cameras discovery
// finds (the simulated network camera with LUMICOR_FAKE_KOLT=1), and prints
//   first_frame_ms    from the process's start to the first paint of a
//                     live frame in the document display
//   max_gui_stall_ms  the largest lateness of a 5 ms GUI-thread timer while
//                     frames are shown for N seconds (default 10)
// With --capture the capture command runs once after the first frame, and
//   capture_ms        from the request to its end
//   counter           the file counter afterwards
//   tile              the file the first thumbnail tile opens
// With --record S the record button is pressed after the first frame, the
// recording dialog's Start clicked, and its Stop S seconds later (the format
// and the rest as "Sys.ini" says; --engine-folder DIR loads the recording
// engine from DIR instead of beside the program), and
//   record_dialog     IDOK or IDCANCEL
//   recorded_ms       the least and the most the recording can cover: from
//                     Start's return to Stop's click, and from Start's click
//                     to Stop's return
//   recording         the recording's file
//   boxes             the message boxes shown meanwhile, one a line after it
// --dialog-screenshot FILE saves the recording dialog a second into it.
// Exit 1 when no live frame is painted within 20 s, 2 when start-up ends
// the program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

#include <unistd.h>

#include "app/CorvilController.h"
#include "app/ui/dialogs/CVideoToFile.h"
#include "app/ui/window/LumicorDlg.h"
#include "camera/ui/InstallCameraUi.h"
#include "imaging/ui/ThumbnailTile.h"
#include "platform/Notifier.h"
#include "ProbeCommands.h"

namespace {

using probe::Args;
using probe::Register;

// The timer whose lateness shows how long the GUI thread is kept.
constexpr int kStallTimerMs = 5;
constexpr int kFirstFrameLimitMs = 20000;

// Milliseconds since this process started, by the kernel's start time.
double MsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Field 22 (starttime, in clock ticks after boot) follows the command
    // name in parentheses, which may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const double startMs = std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6 - startMs;
}

// Message boxes, noted instead of shown.
struct BoxRecorder : platform::Notifier {
    std::vector<std::wstring> shown;
    int Show(const std::wstring& text, const std::wstring&, unsigned) override
    {
        shown.push_back(text);
        return IDOK;
    }
};

struct RecordRun {
    int result = IDCANCEL;
    std::string path;
    QElapsedTimer clock;  // from Start's click
    double started = -1, stopAsked = -1, stopped = -1;  // milliseconds on it
};

// Inside the record command's modal dialog: Start, then Stop after seconds.
void DriveRecording(CLumicorDlg& window, double seconds, const std::string& shot, RecordRun& run)
{
    auto* dialog = window.findChild<CCVideoToFile*>();
    if (!dialog) {
        std::fprintf(stderr, "appprobe: no recording dialog\n");
        return;
    }
    run.path = QString::fromStdWString(dialog->outputPath).toStdString();
    QObject::connect(dialog, &QDialog::finished, [&run](int code) {
        run.result = code == QDialog::Accepted ? IDOK : IDCANCEL;
    });
    const auto now = [&run] { return static_cast<double>(run.clock.nsecsElapsed()) / 1e6; };
    run.clock.start();
    dialog->OnBnClickedStart();
    run.started = now();
    if (!dialog->Recording())
        return dialog->OnBnClickedStop();
    // An MP4 start takes the dialog's settling time before Stop is heard.
    const auto settle = dialog->settings.VDO_FORMAT == 3 ? CCVideoToFile::kMp4Settle : std::chrono::milliseconds(0);
    if (!shot.empty())
        QTimer::singleShot(settle + std::chrono::milliseconds(1000), dialog, [dialog, shot] {
            if (!dialog->grab().toImage().save(QString::fromStdString(shot)))
                std::fprintf(stderr, "appprobe: cannot write %s\n", shot.c_str());
        });
    const auto stopAfter = std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    QTimer::singleShot(std::max(stopAfter, settle + std::chrono::milliseconds(100)), Qt::PreciseTimer, dialog,
                       [dialog, &run, now] {
                           run.stopAsked = now();
                           dialog->OnBnClickedStop();
                           run.stopped = now();
                       });
}

int Startup(const Args& input)
{
    Args args = input;
    std::vector<std::string> values;
    int seconds = 10;
    if (probe::TakeOption(args, "--seconds", 1, values))
        seconds = std::stoi(values[0]);
    std::string screenshot;
    if (probe::TakeOption(args, "--screenshot", 1, values))
        screenshot = values[0];
    const bool capture = probe::TakeOption(args, "--capture", 0, values);
    double recordSeconds = -1;
    if (probe::TakeOption(args, "--record", 1, values))
        recordSeconds = std::stod(values[0]);
    std::string engineFolder;
    if (probe::TakeOption(args, "--engine-folder", 1, values))
        engineFolder = values[0];
    std::string dialogShot;
    if (probe::TakeOption(args, "--dialog-screenshot", 1, values))
        dialogShot = values[0];
    if (!args.empty() || seconds < 1 || (recordSeconds >= 0 && recordSeconds < 0.5))
        throw std::invalid_argument("unexpected arguments");

    static int argc = 1;
    static char name[] = "appprobe";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstallCameraUi();

    LumicorServices services = SystemServices();
    if (!engineFolder.empty())
        services.recordEngineFolder = engineFolder;
    BoxRecorder boxes;
    if (recordSeconds > 0)
        platform::SetNotifier(&boxes);
    CLumicorDlg dlg(std::move(services));

    if (!dlg.OnInitDialog() || dlg.QuitRequested()) {
        std::fprintf(stderr, "appprobe: start-up ended the program\n");
        dlg.DestroyWindow();
        return 2;
    }
    dlg.show();

    double firstFrameMs = -1;
    double maxStallMs = 0;
    long paintsAtFirstFrame = -1;
    int result = 0;
    QElapsedTimer sinceShown;
    sinceShown.start();

    QTimer stall;
    stall.setTimerType(Qt::PreciseTimer);
    QElapsedTimer tick;
    QObject::connect(&stall, &QTimer::timeout, [&] {
        maxStallMs = std::max(maxStallMs, static_cast<double>(tick.nsecsElapsed()) / 1e6 - kStallTimerMs);
        tick.restart();
    });

    QElapsedTimer captureClock;
    double captureMs = -1;
    RecordRun record;

    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* camera = dynamic_cast<CorvilController*>(dlg.docCamera.get());
        auto display = camera ? camera->Controller().Display() : nullptr;
        if (firstFrameMs < 0) {
            if (display) {
                const DisplayStatistics s = display->Statistics();
                // A paint after the first frame was handed over shows it.
                if (paintsAtFirstFrame < 0 && s.shown > 0)
                    paintsAtFirstFrame = s.paints;
                if (paintsAtFirstFrame >= 0 && s.paints > paintsAtFirstFrame) {
                    firstFrameMs = MsSinceProcessStart();
                    watch.stop();
                    tick.start();
                    stall.start(kStallTimerMs);
                    if (capture) {
                        captureClock.start();
                        QObject::connect(&dlg, &CLumicorDlg::captureEnded, [&] {
                            captureMs = static_cast<double>(captureClock.nsecsElapsed()) / 1e6;
                        });
                        dlg.OnBnClickedCapture();
                    }
                    if (recordSeconds > 0) {
                        QTimer::singleShot(0, &dlg, [&] { DriveRecording(dlg, recordSeconds, dialogShot, record); });
                        dlg.OnBnClickedRecord();
                        app.quit();
                        return;
                    }
                    QTimer::singleShot(seconds * 1000, [&] {
                        stall.stop();
                        if (!screenshot.empty() && !dlg.grab().toImage().save(QString::fromStdString(screenshot))) {
                            std::fprintf(stderr, "appprobe: cannot write %s\n", screenshot.c_str());
                            result = 2;
                        }
                        app.quit();
                    });
                    return;
                }
            }
            if (sinceShown.elapsed() > kFirstFrameLimitMs) {
                std::fprintf(stderr, "appprobe: no live frame painted within %d ms\n", kFirstFrameLimitMs);
                result = 1;
                app.quit();
            }
        }
    });
    watch.start(1);
    app.exec();
    const std::string tile = dlg.tiles.empty() ? "" : QString::fromStdWString(dlg.tiles[0]->GetPath()).toStdString();
    dlg.DestroyWindow();
    if (capture) {
        std::printf("capture_ms %.0f\n", captureMs);
        std::printf("counter %u\n", dlg.counter);
        std::printf("tile %s\n", tile.c_str());
    }

    if (recordSeconds > 0) {
        platform::SetNotifier(nullptr);
        std::printf("record_dialog %s\n", record.result == IDOK ? "IDOK" : "IDCANCEL");
        if (record.stopped >= 0)
            std::printf("recorded_ms %.0f %.0f\n", record.stopAsked - record.started, record.stopped);
        std::printf("recording %s\n", record.path.c_str());
        std::printf("boxes\n");
        for (const std::wstring& box : boxes.shown)
            std::printf("%s\n", QString::fromStdWString(box).toStdString().c_str());
    }
    if (firstFrameMs >= 0) {
        std::printf("first_frame_ms %.0f\n", firstFrameMs);
        std::printf("max_gui_stall_ms %.1f\n", maxStallMs);
    }
    return result;
}

const Register reg("startup",
                   "[--seconds N] [--screenshot FILE] [--capture] [--record S [--engine-folder DIR] "
                   "[--dialog-screenshot FILE]]",
                   Startup);

} // namespace
