// Cost of the barcode readings the saver makes per captured image, and of the
// ".zei" scrambling, on still-size captures (one core).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "foundation/Scrambler.h"
#include "imaging/CaptureSaver.h"
#include "imaging/barcodes/BarcodeReader.h"

namespace {

// A printed page without codes under light falling off to one side: the saver
// reads it twice (levelled, then binarised) before giving up.
const cv::Mat& PageWithoutCodes()
{
    static const cv::Mat page = [] {
        cv::Mat p(3120, 4160, CV_8UC3, cv::Scalar::all(235));
        for (int y = 200; y < 2900; y += 60)
            cv::line(p, {300, y}, {3800, y}, cv::Scalar::all(30), 6);
        cv::Mat light(p.size(), CV_32FC3);
        for (int x = 0; x < p.cols; ++x)
            light.col(x).setTo(cv::Scalar::all(1.0 - 0.6 * x / p.cols));
        cv::Mat lit;
        p.convertTo(lit, CV_32FC3);
        cv::multiply(lit, light, lit);
        lit.convertTo(p, CV_8UC3);
        return p;
    }();
    return page;
}

void BM_ReadBarcodesLevelled12MP(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat& page = PageWithoutCodes();
    BarcodeList codes;
    for (auto _ : state) {
        ReadBarcodes(codes, kBarcodeBackgroundSize, kBarcodeOffset, false, page);
        benchmark::DoNotOptimize(codes);
    }
}
BENCHMARK(BM_ReadBarcodesLevelled12MP)->Unit(benchmark::kMillisecond);

void BM_ReadCaptureBarcodesBothReadings12MP(benchmark::State& state)
{
    cv::setNumThreads(1);
    const cv::Mat& page = PageWithoutCodes();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadCaptureBarcodes(page, false));
}
BENCHMARK(BM_ReadCaptureBarcodesBothReadings12MP)->Unit(benchmark::kMillisecond);

void BM_ScrambleBytes(benchmark::State& state)
{
    std::vector<std::uint8_t> in(static_cast<size_t>(state.range(0))), out(in.size());
    std::mt19937 rng(1);
    for (auto& b : in)
        b = static_cast<std::uint8_t>(rng());
    for (auto _ : state) {
        ScrambleBytes(in.data(), out.data(), static_cast<std::uint32_t>(in.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScrambleBytes)->Arg(4 << 20);

} // namespace
