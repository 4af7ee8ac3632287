// Whole pages through the recogniser, one core (OpenCV's threads off), with
// the template built beside the benchmark; pages are printed in AR PL UMing
// CN, a font the trainer never sees, from a fixed text of 1,066 characters.
//   - clean A4 page at 300 dpi (50 px characters): CER at most 1 %, at most
//     1 s per page;
//   - camera-like page (22 px characters, blur 0.8, uneven light, noise,
//     JPEG quality 70): CER at most 5 %;
//   - the camera-like page turned 0, 90, 180, 270, at 22 and at 31 px (the
//     size a document camera gives): all four right, read as the
//     orientation thread reads a frame (prepared first).
// scripts/ocrbench.sh puts pages of its own beside Tesseract.
// CER: edit distance without whitespace, full-width forms folded to ASCII,
// over the truth's length. The counters carry the figures.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>

#include "GlyphRender.h"
#include "foundation/StringAndFilePro.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/prepare/TextOrientationDetector.h"
#include "platform/Folders.h"

namespace {

// 22 px: a 5 MP camera viewing a whole A3 desk; its characters' boxes
// (about 19 x 20) stay under the orientation detector's smallest box, 484
// pixels, until the page is prepared.
constexpr int kCameraPixels = 22;
// 10 pt print (3.53 mm) on an A4 page that fills a 2592 x 1944 frame (297 mm
// over 2592 px, 8.7 px/mm) is 31 px; a 4160 x 3120 frame gives 49 px.
constexpr int kCameraFramePixels = 31;

std::string TemplatePath()
{
    return platform::ExecutableFolder() + "/OCR_RLDA_LN_Gra.tpl";
}

const std::u32string& Truth()
{
    static const std::u32string text = [] {
        std::ifstream in(std::string(LUMICOR_BENCH_FIXTURES) + "/page-text.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return glyphs::Utf8ToUtf32(s.str());
    }();
    return text;
}

const glyphs::Font& Uming()
{
    static glyphs::Font font;
    static const bool opened = [] {
        std::string error;
        return font.Open(LUMICOR_FONT_UMING, 0, error);
    }();
    (void)opened;
    return font;
}

cv::Mat CleanPage()
{
    return glyphs::CleanA4Page(Uming(), Truth());
}

cv::Mat CameraPage(int pixels)
{
    return glyphs::CameraLikePage(Uming(), Truth(), pixels);
}

glyphs::ErrorCount Errors(const std::string& gbk)
{
    std::vector<char> utf8(gbk.size() * 2 + 16);
    if (!CStringAndFilePro::GBK2UTF8(gbk.c_str(), utf8.data(), int(utf8.size())))
        utf8[0] = '\0';
    return glyphs::CharacterErrors(Truth(), glyphs::Utf8ToUtf32(utf8.data()));
}

void ReadPage(benchmark::State& state, const cv::Mat& page)
{
    cv::setNumThreads(1);
    CDocOCR ocr;
    if (!ocr.Initialize(TemplatePath().c_str())) {
        state.SkipWithError("no template beside the benchmark (build the release tree)");
        return;
    }
    std::string text;
    for (auto _ : state) {
        text.clear();
        benchmark::DoNotOptimize(ocr.Recognize(page, nullptr, false, text));
    }
    const glyphs::ErrorCount e = Errors(text);
    state.counters["CER_pct"] = 100.0 * e.Rate();
    state.counters["edits"] = double(e.edits);
    state.counters["chars"] = double(e.truthLength);
}

void BM_OcrCleanA4Page(benchmark::State& state)
{
    static const cv::Mat page = CleanPage();
    ReadPage(state, page);
}
BENCHMARK(BM_OcrCleanA4Page)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OcrCameraPage(benchmark::State& state)
{
    static const cv::Mat page = CameraPage(kCameraPixels);
    ReadPage(state, page);
}
BENCHMARK(BM_OcrCameraPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OcrCameraFramePage(benchmark::State& state)
{
    static const cv::Mat page = CameraPage(kCameraFramePixels);
    ReadPage(state, page);
}
BENCHMARK(BM_OcrCameraFramePage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OcrCameraPageOrientation(benchmark::State& state)
{
    const int pixels = int(state.range(0));
    cv::setNumThreads(1);
    CTextOrientationDetector detector;
    detector.thresholdC = kOrientationThresholdC;
    detector.minBoxArea = kOrientationMinBoxArea;
    detector.minSideRatio = kOrientationMinSideRatio;
    if (!detector.Initialize(TemplatePath().c_str())) {
        state.SkipWithError("no template beside the benchmark (build the release tree)");
        return;
    }
    const cv::Mat page = CameraPage(pixels);
    // The page turned clockwise by quarters wants the same counterclockwise turn back.
    const int codes[] = {-1, cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    cv::Mat turned[4];
    for (int k = 0; k < 4; ++k) {
        // Into an empty destination: one sharing the page's pixels would
        // turn the page itself in place for the half turn.
        if (codes[k] >= 0)
            cv::rotate(page, turned[k], codes[k]);
        else
            turned[k] = page;
    }
    int right = 0;
    for (auto _ : state) {
        right = 0;
        for (int k = 0; k < 4; ++k) {
            int angle = -1;
            right += DetectCameraOrientation(detector, turned[k], angle) && angle == 90 * k;
        }
    }
    state.counters["right_of_4"] = right;
    detector.Release();
}
BENCHMARK(BM_OcrCameraPageOrientation)
    ->Arg(kCameraPixels)
    ->Arg(kCameraFramePixels)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
