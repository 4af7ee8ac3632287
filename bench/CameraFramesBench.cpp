// Cost of one live frame on the display's threads, 1080p on one core: the
// MJPG decode, the document outline, and the two together (the 30 fps live
// view must stay well inside one core: 15 ms a frame). YUY2 decoding for the
// cameras that send it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/frames/BGR24Data.h"
#include "camera/frames/DocumentOutline.h"
#include "camera/frames/FrameDecoding.h"
#include "imaging/formats/JpegCodec.h"
#include "tests/imaging/DeskScene.h"

namespace {

const cv::Size kHd(1920, 1080);
constexpr float kRatio = 0.03f;  // the display's default
const cv::Scalar kBlue(255, 0, 0);

// A page lying askew on the desk, as the camera sends it at quality 85.
const std::vector<unsigned char>& DeskMjpg()
{
    static const std::vector<unsigned char> jpeg = [] {
        const float w = float(kHd.width), h = float(kHd.height);
        const cv::Mat scene = deskscene::Frame(kHd, deskscene::Quad{cv::Point2f(0.30f * w, 0.12f * h),
                                                                    {0.68f * w, 0.15f * h},
                                                                    {0.70f * w, 0.90f * h},
                                                                    {0.28f * w, 0.86f * h}});
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        std::vector<unsigned char> bytes;
        if (EncodeJpegToMemory(&buffer, &size, scene, 96, 96, 85))
            bytes.assign(buffer, buffer + size);
        std::free(buffer);
        return bytes;
    }();
    return jpeg;
}

bool Decode(std::vector<unsigned char>& pixels)
{
    const std::vector<unsigned char>& jpeg = DeskMjpg();
    int width = 0, height = 0, step = 0;
    return DecodeMjpgToBgr(jpeg.data(), jpeg.size(), pixels.data(), pixels.size(), width, height, step);
}

void BM_DecodeMjpgToBgr_1080p(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::vector<unsigned char> pixels(kHd.area() * 3);
    for (auto _ : state) {
        if (!Decode(pixels))
            state.SkipWithError("frame did not decode");
        benchmark::DoNotOptimize(pixels.data());
    }
}

// The codec alone, without the copy into the caller's buffer.
void BM_DecodeJpegToMat_1080p(benchmark::State& state)
{
    cv::setNumThreads(1);
    const std::vector<unsigned char>& jpeg = DeskMjpg();
    for (auto _ : state) {
        cv::Mat image = DecodeJpegToMat(jpeg.data(), jpeg.size());
        benchmark::DoNotOptimize(image.data);
    }
}

// Includes copying the decoded frame into the picture, as the display does.
void BM_DrawDocumentOutline_1080p(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::vector<unsigned char> pixels(kHd.area() * 3);
    if (!Decode(pixels)) {
        state.SkipWithError("frame did not decode");
        return;
    }
    qvcam::CBGR24Data frame;
    frame.SetData(pixels.data(), kHd.width, kHd.height);
    if (DrawDocumentOutline(frame, kRatio, kBlue).size == cv::Size2f(kHd)) {
        state.SkipWithError("no document found");
        return;
    }
    for (auto _ : state) {
        frame.SetData(pixels.data(), kHd.width, kHd.height);
        const cv::RotatedRect rect = DrawDocumentOutline(frame, kRatio, kBlue);
        benchmark::DoNotOptimize(rect);
    }
}

void BM_LiveFrame_Mjpg1080p(benchmark::State& state)
{
    cv::setNumThreads(1);
    std::vector<unsigned char> pixels(kHd.area() * 3);
    qvcam::CBGR24Data frame;
    for (auto _ : state) {
        if (!Decode(pixels))
            state.SkipWithError("frame did not decode");
        frame.SetData(pixels.data(), kHd.width, kHd.height);
        const cv::RotatedRect rect = DrawDocumentOutline(frame, kRatio, kBlue);
        benchmark::DoNotOptimize(rect);
    }
}

void BM_DecodeYuy2ToBgr_1080p(benchmark::State& state)
{
    std::vector<unsigned char> yuy2(kHd.area() * 2);
    cv::RNG rng(3);
    for (unsigned char& b : yuy2)
        b = static_cast<unsigned char>(rng.uniform(0, 256));
    std::vector<unsigned char> pixels(kHd.area() * 3);
    for (auto _ : state) {
        DecodeYuy2ToBgr(yuy2.data(), kHd.width, kHd.height, yuy2.size(), pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
}

} // namespace

BENCHMARK(BM_DecodeMjpgToBgr_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJpegToMat_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawDocumentOutline_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveFrame_Mjpg1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeYuy2ToBgr_1080p)->Unit(benchmark::kMillisecond);
