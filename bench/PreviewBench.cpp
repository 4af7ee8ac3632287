// The preview surface on a live 1920 x 1080 frame in a 1280 x 720 client, with
// OpenCV's own threads as the program runs it (argument 0) and on one core
// (argument 1): handing it a frame (SetImage: copy and render the view) and
// composing the client area with the crop rectangle, the picture-in-picture
// box and a time watermark (DrawScene), fitted and at zoom 2 after a pan.
// The clock moves a second every frame, so the watermark is rendered again
// each time: every frame measured is the slowest kind. Goal: SetImage and
// DrawScene together under 16 ms, so the widget never holds the GUI thread
// (or the display's lock) for longer than a frame. max_ms is the slowest one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/BenchFonts.h"
#include "camera/display/ObjectContainer.h"
#include "platform/Clock.h"
#include "tests/imaging/DeskScene.h"

namespace {

constexpr int kClientWidth = 1280;
constexpr int kClientHeight = 720;

const cv::Mat& LiveFrame()
{
    static const cv::Mat frame =
        deskscene::Frame(cv::Size(1920, 1080), deskscene::RotatedQuad({960, 540}, {620, 860}, -8));
    return frame;
}

enum class View { Fit, Zoom2Panned };
enum class Part { SetImage, DrawScene, Both };

// The surface as the live view has it: three objects, and either fitted or
// zoomed to 2 and dragged off the centre.
void SetUp(CObjectContainer& surface, View view)
{
    const cv::Mat& frame = LiveFrame();
    surface.OnSize(kClientWidth, kClientHeight);
    surface.SetImage(frame);
    surface.SetTrackRect(RECT{300, 200, 900, 600}, false);
    surface.TrackRect()->Select(true);
    cv::Mat second;
    cv::resize(frame, second, cv::Size(480, 270), 0, 0, cv::INTER_AREA);
    surface.SetSubImageRect(1000, 600, 1480, 870);
    surface.SubImageBox()->SetPicture(second.data, second.cols, second.rows);
    surface.SubImageBox()->level = true;
    surface.SubImageBox()->levelAngle = 0.1;
    WaterMarkParams mark;
    mark.Color = 0x0000FF;
    mark.Mode = 3;
    mark.Right = frame.cols;
    mark.Bottom = frame.rows;
    mark.Text = L"Lumicor preview";
    mark.Transparency = 30;
    mark.Size = 64;
    surface.SetWaterMark(mark);
    if (view == View::Zoom2Panned) {
        while (surface.Zoom() < 2.0f)
            surface.ZoomIn();
        surface.OnLButtonDown(0, 640, 360);
        surface.OnMouseMove(0, 940, 460);
        surface.OnLButtonUp(0, 940, 460);
    }
    surface.TakeInvalidRects();
}

void PreviewFrame(benchmark::State& state, View view, Part part)
{
    bench::NeedFonts();
    const int threads = cv::getNumThreads();
    if (state.range(0) == 1)
        cv::setNumThreads(1);
    platform::LocalTime now;
    now.year = 2026;
    platform::FixedClock clock(now);
    platform::SetClock(&clock);

    CObjectContainer surface;
    SetUp(surface, view);
    const cv::Mat& frame = LiveFrame();
    double slowest = 0;
    for (auto _ : state) {
        now.second = (now.second + 1) % 60;
        clock.Set(now);
        const auto start = std::chrono::steady_clock::now();
        if (part != Part::DrawScene)
            surface.SetImage(frame);
        if (part != Part::SetImage)
            benchmark::DoNotOptimize(surface.DrawScene().data);
        surface.TakeInvalidRects();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        slowest = std::max(slowest, took.count());
    }
    state.counters["max_ms"] = slowest;
    platform::SetClock(nullptr);
    cv::setNumThreads(threads);
}

} // namespace

BENCHMARK_CAPTURE(PreviewFrame, SetImageFit, View::Fit, Part::SetImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PreviewFrame, SetImageZoom2Panned, View::Zoom2Panned, Part::SetImage)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PreviewFrame, DrawSceneFit, View::Fit, Part::DrawScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PreviewFrame, DrawSceneZoom2Panned, View::Zoom2Panned, Part::DrawScene)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PreviewFrame, BothFit, View::Fit, Part::Both)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PreviewFrame, BothZoom2Panned, View::Zoom2Panned, Part::Both)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
