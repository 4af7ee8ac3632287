// Cost of finding and straightening a page in live-size and still-size frames,
// measured on one core (OpenCV's own thread pool limited to one thread).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeLines.h"
#include "tests/imaging/DeskScene.h"

namespace {

// A page lying slightly askew in the middle of the desk, as the camera sees it.
cv::Mat PageOnDesk(cv::Size size)
{
    // Corners are fractions of the frame, so both sizes show the same page. At 1920 x 1080 the
    // first corner is at x = 576, y = 129.6.
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    return deskscene::Frame(size, deskscene::Quad{cv::Point2f(0.30f * w, 0.12f * h),
                                                  {0.68f * w, 0.15f * h},
                                                  {0.70f * w, 0.90f * h},
                                                  {0.28f * w, 0.86f * h}});
}

// Both scenes are drawn on the first call, whichever size is asked for, and kept. Callers fetch
// the frame before their timing loop, so the drawing is not measured. Width 1920 selects the live
// scene and any other width gets the still one.
const cv::Mat& Scene(cv::Size size)
{
    static const cv::Mat hd = PageOnDesk(cv::Size(1920, 1080));
    static const cv::Mat still = PageOnDesk(cv::Size(4160, 3120));
    return size.width == 1920 ? hd : still;
}

// Times DetectDocument alone, with the capture settings except for the scale, which the caller
// chooses.
void DetectOnOneCore(benchmark::State& state, cv::Size size, float scale)
{
    cv::setNumThreads(1);
    const cv::Mat& frame = Scene(size);
    cv::RotatedRect rect;
    for (auto _ : state) {
        if (!DetectDocument(rect, kCaptureDetection.medianAperture, kCaptureDetection.sobelAperture, scale,
                            kCaptureDetection.minAreaRatio, frame, kCaptureDetection.thresholdFactor))
            state.SkipWithError("no document found");
        benchmark::DoNotOptimize(rect);
    }
}

void BM_DetectDocument_1080p(benchmark::State& state)
{
    DetectOnOneCore(state, cv::Size(1920, 1080), kCaptureDetection.scale);
}

void BM_DetectDocument_12MP(benchmark::State& state)
{
    DetectOnOneCore(state, cv::Size(4160, 3120), kCaptureDetection.scale);
}

// The smallest working scale, which bounds the cost on large frames.
void BM_DetectDocument_12MP_Scale01(benchmark::State& state)
{
    DetectOnOneCore(state, cv::Size(4160, 3120), 0.1f);
}

// Times the steps after detection: finding the page's edge lines and warping the page straight.
// The rectangle is found once beforehand, outside the timing.
void BM_FindEdgeLinesAndWarp_12MP(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat& frame = Scene(cv::Size(4160, 3120));
    const DetectionArguments& d = kCaptureDetection;
    cv::RotatedRect rect;
    if (!DetectDocument(rect, d.medianAperture, d.sobelAperture, d.scale, d.minAreaRatio, frame, d.thresholdFactor)) {
        state.SkipWithError("no document found");
        return;
    }
    // Kept outside the loop so that warpPerspective can reuse its buffer while the size stays the
    // same.
    cv::Mat page;
    for (auto _ : state) {
        cv::Size size;
        // FindEdgeLines fills size as well as returning the transform, and warpPerspective needs
        // both; an empty transform ends the run with an error.
        const cv::Mat transform =
            FindEdgeLines(size, 0, rect, d.medianAperture, d.sobelAperture, d.scale, frame, d.thresholdFactor);
        if (transform.empty()) {
            state.SkipWithError("no transform");
            break;
        }
        cv::warpPerspective(frame, page, transform, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
        benchmark::DoNotOptimize(page.data);
    }
}

} // namespace

BENCHMARK(BM_DetectDocument_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDocument_12MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectDocument_12MP_Scale01)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEdgeLinesAndWarp_12MP)->Unit(benchmark::kMillisecond);
