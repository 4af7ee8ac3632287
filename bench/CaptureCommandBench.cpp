// The capture command on the window, end to end: a 12 MP desk frame from a
// fake document camera, prefix-and-counter naming, the document pipeline
// with automatic trimming, JPEG. Time from the request to the files on disk
// (the request's end), and the longest the GUI thread went without serving
// a 5 ms timer meanwhile ("gui_stall_ms", the largest over the run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "app/ui/FakeCameras.h"
#include "app/ui/window/LumicorDlg.h"
#include "imaging/DeskScene.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kTickMs = 5;
const cv::Size kFrame(4000, 3000);

QApplication& App()
{
    // The platform is chosen when QApplication is constructed, so the variable has to be set
    // first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "lumicor_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void BM_CaptureRequestToFiles12MP(benchmark::State& state)
{
    QApplication& app = App();
    QTemporaryDir root;
    const std::string r = root.path().toStdString();
    // Set before the window is created, so that its settings come from the temporary folder and
    // not from the user's own.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMP"})
        setenv(var, r.c_str(), 1);
    std::filesystem::create_directories(r + "/Lumicor");
    std::filesystem::create_directories(r + "/module");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // window starts. INDEX=1 starts the counter that is read at the end.
    std::ofstream(r + "/Lumicor/Sys.ini")
        << "[FILE]\nTypeofImageName=0\nPREFIX=IMG\nFOLDPATH=" << r << "/scans\n"
        << "[IMAGE]\nINDEX=1\nDATEFOLDER=0\nCUTPAGETYPE=1\nIMG_FORMAT=0\nDocCamWidth=" << kFrame.width
        << "\nDocCamHeight=" << kFrame.height << "\n[SOUND]\nPlay=false\n";
    std::filesystem::copy_file(QCoreApplication::applicationDirPath().toStdString() + "/data.dat",
                               r + "/module/data.dat");

    auto factory = std::make_shared<fakes::FakeFactory>();
    auto device = std::make_unique<fakes::FakeVideoDevice>();
    // The two ids joined form the key "3C4D:A514" below, and the first one alone is the key of the
    // camera script.
    device->doc = {2, L"3C4D", L"A514", L"", -1, -1, false, false};
    factory->devices[L"3C4D:A514"] = 1;
    fakes::CameraScript& camera = factory->scripts[L"3C4D"];
    camera.frame = deskscene::Frame(kFrame, deskscene::RotatedQuad({2000, 1500}, {2100, 2800}, 4));
    camera.width = kFrame.width;
    camera.height = kFrame.height;

    LumicorServices services;
    services.cameras = factory;
    services.videoDevice = std::move(device);
    services.moduleFolder = platform::Utf8ToWide(r + "/module/");
    services.serverBound = std::chrono::milliseconds(100);
    auto dlg = std::make_unique<CLumicorDlg>(std::move(services));
    dlg->OnInitDialog();
    // If startup ended inside OnInitDialog, startupFinished has already been sent and the loop
    // would wait forever.
    if (!dlg->StartupDone()) {
        QEventLoop loop;
        QObject::connect(dlg.get(), &CLumicorDlg::startupFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 stall = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // Ticks at 5, 10 and 52 ms give a stall of 42; an unhindered thread shows about 5.
        stall = std::max(stall, now - lastTick);
        lastTick = now;
    });
    ticker.start(kTickMs);
    qint64 worstStall = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(dlg.get(), &CLumicorDlg::captureEnded, &loop, &QEventLoop::quit);
        // Events left waiting are served first and the gap measurement restarts after them, so
        // that they are not charged to this capture.
        app.processEvents();
        lastTick = clock.elapsed();
        stall = 0;
        QElapsedTimer t;
        t.start();
        dlg->OnBnClickedCapture();
        // A capture that ended within the call has sent its signal already; entering the loop then
        // would never return.
        if (!dlg->CaptureIdle())
            loop.exec();
        // UseManualTime takes seconds: 250,000,000 ns becomes 0.25.
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        // The tick due right after the end counts too.
        stall = std::max(stall, clock.elapsed() - lastTick);
        worstStall = std::max(worstStall, stall);
    }
    ticker.stop();
    state.counters["gui_stall_ms"] = static_cast<double>(worstStall);
    // The counter began at 1, so after eight captures that each advance it by one it is 9 and the
    // figure is 8.
    state.counters["files"] = static_cast<double>(dlg->counter - 1);
    // The window goes before root deletes the folder it works in.
    dlg.reset();
}
BENCHMARK(BM_CaptureRequestToFiles12MP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
