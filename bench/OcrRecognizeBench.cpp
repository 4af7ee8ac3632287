// COCREngine::Recognize of one 48 x 48 glyph (the checked-in AR PL SungtiL GB
// character) against a synthetic MQDF template the size of the shipped one:
// 3,900 classes, a 128 x 512 transform after "LN" and "GRA", 10
// eigenvectors per class, "L2" coarse search. One core (OpenCV's threads
// off). Goal: at most 200 us per character.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"
#include "tests/ocr/OcrTestSupport.h"

namespace {

constexpr int kClasses = 3900;
constexpr int kDimensions = 128;
constexpr int kEigenvectors = 10;

std::string TemplatePath()
{
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "lumicor_bench_mqdf.tpl").string();
        cv::RNG rng(1);
        cv::Mat transform(kDimensions, 512, CV_64F);
        rng.fill(transform, cv::RNG::NORMAL, 0.0, 0.05);
        const cv::Mat glyphFeature = ocrtest::FeatureOf(ocrtest::GoldenGlyph(), "LN", "GRA", transform);
        std::vector<ocrtest::MqdfClass> classes(kClasses);
        for (int i = 0; i < kClasses; ++i) {
            ocrtest::MqdfClass& c = classes[size_t(i)];
            c.label = std::string{char(0xB0 + i / 94), char(0xA1 + i % 94)};
            c.mean = cv::Mat(kDimensions, 1, CV_64F);
            rng.fill(c.mean, cv::RNG::NORMAL, 0.0, cv::norm(glyphFeature) / std::sqrt(double(kDimensions)));
            if (i == kClasses / 2)
                c.mean = glyphFeature + c.mean * 0.05;
            c.eigenvectors = cv::Mat(kEigenvectors, kDimensions, CV_64F);
            rng.fill(c.eigenvectors, cv::RNG::NORMAL, 0.0, 0.1);
            c.weights.assign(kEigenvectors, -0.3);
            c.delta = 2.0;
            c.constant = rng.uniform(-1.0, 1.0);
        }
        ocrtest::WriteMqdfTemplate(p, "LN", "GRA", "L2", transform, classes);
        return p;
    }();
    return path;
}

void BM_OcrRecognizeGlyph(benchmark::State& state)
{
    cv::setNumThreads(1);
    COCREngine engine;
    if (!engine.Init(TemplatePath().c_str())) {
        state.SkipWithError(engine.LastError().c_str());
        return;
    }
    const cv::Mat glyph = ocrtest::GoldenGlyph();
    char text[2 * 5 + 1];
    double distances[5];
    for (auto _ : state) {
        const bool ok = engine.Recognize(glyph.data, glyph.cols, glyph.rows, text, 5, distances);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(distances);
    }
    engine.Release();
}
BENCHMARK(BM_OcrRecognizeGlyph)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
