// Speed of the capture writers on a full-size document-camera frame.
// LUMICOR_BENCH_FRAME=/path/frame.ppm also saves the frame, to time other
// encoders on the very same picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "foundation/FileHelpers.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PdfWriter.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace {

constexpr int kWidth = 4160;
constexpr int kHeight = 3120;
constexpr int kQuality = 80;
constexpr int kPdfPages = 20;

// A page on a desk: lit unevenly, lines of dark "text", some sensor noise.
const cv::Mat& Frame()
{
    // Built on the first call and shared by the benchmarks after it. The fixed seed repeats the
    // same noise from run to run with the same standard library, so timings are taken on the same
    // pixels.
    static const cv::Mat frame = [] {
        cv::Mat image(kHeight, kWidth, CV_8UC3);
        std::mt19937 rng(42);
        std::normal_distribution<float> noise(0.0f, 3.0f);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = image.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kWidth; ++x) {
                // Both waves stay at or above zero over the frame (2.91 and 1.56 radians at the
                // far edges), so the light runs from 170 to 230. The page, 30 brighter, can
                // therefore reach 260, which saturate_cast holds at 255.
                const float light = 170.0f + 60.0f * std::sin(x * 0.0007f) * std::cos(y * 0.0005f);
                const bool onPage = x > 400 && x < 3760 && y > 200 && y < 2920;
                // Every other band of 40 rows carries text, from its row 11 down, in cells 13
                // pixels wide, one in five left blank as a gap. In band 6 (y 240 to 279) cell 32
                // gives 224 + 6 = 230, a multiple of 5, so it is blank; cell 33 gives 237 and is
                // inked.
                const bool ink = onPage && (y / 40) % 2 == 0 && ((x / 13) * 7 + y / 40) % 5 != 0 && (y % 40) > 10;
                const float base = ink ? 40.0f : (onPage ? light + 30.0f : light * 0.5f);
                // Noise is drawn for each channel, so grey areas get colour noise too. The desk is
                // also tinted by -15, 0 and +15 over blue, green and red.
                for (int c = 0; c < 3; ++c)
                    row[x][c] = cv::saturate_cast<uchar>(base + noise(rng) + (onPage ? 0.0f : 15.0f * (c - 1)));
            }
        }
        // Written once, while the frame is built. imwrite picks the format from the file name's
        // extension, so a lossless one such as .ppm keeps the pixels exact.
        if (const char* dump = std::getenv("LUMICOR_BENCH_FRAME"))
            cv::imwrite(dump, image);
        return image;
    }();
    return frame;
}

std::string BenchFolder()
{
    static const std::string folder = [] {
        std::string path = platform::TempFolder() + "/lumicor-bench-writers";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// The counter holds the work of the whole run, and kIsRate divides it by the measured time: 10
// iterations of 12.98 megapixels in one second show as 129.8. Call it after the timing loop.
void ReportMegapixels(benchmark::State& state, double pixelsPerIteration)
{
    state.counters["MPix/s"] = benchmark::Counter(pixelsPerIteration * static_cast<double>(state.iterations()) / 1e6,
                                                  benchmark::Counter::kIsRate);
}

void BM_SaveJpegWithDpi(benchmark::State& state)
{
    const cv::Mat& frame = Frame();
    // The frame and the path are ready before the loop, so the time is that of encoding and
    // writing alone.
    const std::wstring path = platform::Utf8ToWide(BenchFolder() + "/frame.jpg");
    for (auto _ : state) {
        if (!SaveJpegWithDpi(frame, path, 300, 300, kQuality))
            state.SkipWithError("write failed");
    }
    ReportMegapixels(state, static_cast<double>(frame.total()));
}
// Rates follow wall time, so waiting for the disk counts as well as processor time.
BENCHMARK(BM_SaveJpegWithDpi)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeJpegToMemory(benchmark::State& state)
{
    const cv::Mat& frame = Frame();
    for (auto _ : state) {
        // The caller owns the buffer and frees it with std::free. Starting from null each round
        // keeps the pointer freed in the last one from being handed in again.
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        if (!EncodeJpegToMemory(&buffer, &size, frame, 300, 300, kQuality))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
    ReportMegapixels(state, static_cast<double>(frame.total()));
}
BENCHMARK(BM_EncodeJpegToMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twenty JPEG pages of the frame, each its own file.
const std::vector<std::string>& PdfPages()
{
    // The files are written on the first call, which both users make before their timing loops, so
    // encoding them is not measured.
    static const std::vector<std::string> pages = [] {
        std::vector<std::string> paths;
        for (int i = 0; i < kPdfPages; ++i) {
            paths.push_back(BenchFolder() + "/page" + std::to_string(i) + ".jpg");
            SaveJpegWithDpi(Frame(), platform::Utf8ToWide(paths.back()), 300, 300, kQuality);
        }
        return paths;
    }();
    return pages;
}

void BM_MakePdfFromImages(benchmark::State& state)
{
    const auto& pages = PdfPages();
    const std::string pdf = BenchFolder() + "/pages.pdf";
    for (auto _ : state) {
        // Success is 0 here, whereas SaveJpegWithDpi returns true for it.
        if (MakePdfFromImages(pdf, pages) != 0)
            state.SkipWithError("pdf failed");
    }
    ReportMegapixels(state, static_cast<double>(Frame().total()) * kPdfPages);
    // Counts the bytes of the finished PDF, in units of 1e6. Each iteration writes the same path,
    // so the size found after the loop stands for one iteration's output.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(FileSize(pdf)) *
                                                    static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakePdfFromImages)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the PDF is measured against: reading the same pages and writing their
// bytes into one file with the program's own file writer.
void BM_CopyJpegBytes(benchmark::State& state)
{
    const auto& pages = PdfPages();
    const std::string out = BenchFolder() + "/pages.bin";
    std::int64_t total = 0;
    for (auto _ : state) {
        // A fresh vector each round keeps allocation and growth in the measured time. Each page's
        // bytes are appended at the old end.
        std::vector<char> bytes;
        for (const std::string& page : pages) {
            const std::int64_t size = FileSize(page);
            const size_t at = bytes.size();
            bytes.resize(at + static_cast<size_t>(size));
            ReadWholeFile(bytes.data() + at, static_cast<int>(size), page);
        }
        // Kept outside the loop for the rate below; it is one iteration's bytes, not a running
        // sum.
        total = static_cast<std::int64_t>(bytes.size());
        if (WriteWholeFile(bytes.data(), static_cast<int>(bytes.size()), out) != 0)
            state.SkipWithError("write failed");
    }
    ReportMegapixels(state, static_cast<double>(Frame().total()) * kPdfPages);
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(total) * static_cast<double>(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CopyJpegBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
