// One look of smart continuous shooting at a 4160 x 3120 camera frame: the
// copy GetFrame hands over, the reduction, the presence check and the two
// stillness checks, on one core. The thread looks every 800 ms, so a look
// must stay far below that at any camera size.
#include <string>

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/InspectPass.h"
#include "tests/imaging/DeskScene.h"

namespace {

const cv::Mat& StillFrame()
{
    static const cv::Mat frame = deskscene::Frame(
        cv::Size(4160, 3120), deskscene::RotatedQuad({2080, 1560}, {1700, 2300}, -7));
    return frame;
}

void BM_InspectPass(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat& frame = StillFrame();
    InspectPass pass;
    // Three looks fill the history; from then on the page is already scanned.
    for (int i = 0; i < 3; ++i)
        pass.Look(frame);
    int verdict = 0;
    for (auto _ : state) {
        const cv::Mat copy = frame.clone();  // what GetFrame returns
        verdict = pass.Look(copy);
        benchmark::DoNotOptimize(verdict);
    }
    if (verdict != InspectPass::AlreadyScanned)
        state.SkipWithError(("the still page was not recognised: " + std::to_string(verdict)).c_str());
}
BENCHMARK(BM_InspectPass)->Unit(benchmark::kMillisecond);

} // namespace
