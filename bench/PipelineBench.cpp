// The document pipeline on a full-size document-camera frame of a page on a
// desk (found, cut out, colour mode, shadow removal, date watermark), on one
// core. Goal: under 250 ms per capture.
#include <benchmark/benchmark.h>

#include <vector>

#include <opencv2/core.hpp>

#include "bench/BenchFonts.h"
#include "foundation/SettingsRecord.h"
#include "imaging/CaptureJob.h"
#include "imaging/Pipelines.h"
#include "tests/imaging/DeskScene.h"

namespace {

const cv::Mat& DeskFrame()
{
    // An A4 page turned a little, two thirds of the frame high.
    static const cv::Mat frame =
        deskscene::Frame(cv::Size(4160, 3120), deskscene::RotatedQuad({2080, 1560}, {1470, 2080}, -6));
    return frame;
}

void DocumentPipeline(benchmark::State& state, int colour)
{
    bench::NeedFonts();
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    SettingsRecord settings;
    settings.COLOR = colour;
    settings.CUTPAGETYPE = 1;
    settings.SHADOW = 1;
    settings.NoiseSize = 5;
    settings.DateMark = 1;
    settings.WaterMarkText = L"2024-05-01 09:30:15";
    settings.WaterMarkSize = 96;
    settings.WaterMarkPosition = 3;
    settings.WaterMarkTransparency = 30;
    settings.WaterMarkColor = 0x0000FF;

    for (auto _ : state) {
        state.PauseTiming();
        const cv::Mat frame = DeskFrame().clone();
        std::vector<cv::Mat> images;
        CCaptureJob job(settings.Language);
        job.Settings = settings;
        state.ResumeTiming();
        const int rc = ProcessDocumentImage(frame, images, &job);
        benchmark::DoNotOptimize(rc);
        if (rc != 0 || images.size() != 1 || images[0].size() == frame.size())
            state.SkipWithError("the page was not found and processed");
    }
    cv::setNumThreads(threads);
}

BENCHMARK_CAPTURE(DocumentPipeline, Colour, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DocumentPipeline, Grey, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DocumentPipeline, BlackAndWhite, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
