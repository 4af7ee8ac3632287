// The costliest JPEG files the picture loader meets: a few hundred bytes
// that declare 100 megapixels in as many progressive scans as its limits
// take, and one scan repeated a thousand times, which it refuses at the
// limit. Goal: any picture file taken or refused within 3 s (the tests only
// check that it ends).
#include <benchmark/benchmark.h>

#include <string>

#include "imaging/formats/JpegCodec.h"
#include "tests/support/CraftedJpeg.h"

namespace {

constexpr int kSide = 10000;  // the most the loader takes

void HostileJpeg(benchmark::State& state, bool atTheLimit)
{
    const int blocksPerScan = (kSide / 8) * (kSide / 8);
    const std::string file = testsupport::ProgressiveArithmeticJpeg(
        kSide, kSide,
        atTheLimit ? testsupport::DistinctScans(static_cast<int>(kMaxJpegScanBlocks / blocksPerScan))
                   : testsupport::RepeatedScans(1000));
    for (auto _ : state) {
        const cv::Mat picture =
            DecodeJpegToMat(reinterpret_cast<const unsigned char*>(file.data()), file.size(), nullptr);
        benchmark::DoNotOptimize(picture.data);
    }
}

BENCHMARK_CAPTURE(HostileJpeg, ScansAtTheLimit, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(HostileJpeg, OneScanAThousandTimes, false)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
