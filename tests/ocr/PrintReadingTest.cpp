// The tests' template (trained on Song, Kai and Zen Hei) against print in
// Micro Hei, which it never saw: single characters, a text line, a page in
// four orientations; and the trainer's own promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>

#include "GlyphRender.h"
#include "foundation/StringAndFilePro.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/frontend/TextOrientationDetector.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tests/ocr/OcrTestSupport.h"

namespace {

std::u32string TestTexts()
{
    std::ifstream in(std::string(LUMICOR_OCR_FIXTURES) + "/ocr-texts.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return glyphs::Utf8ToUtf32(s.str());
}

std::u32string Line(size_t n)
{
    std::u32string text = TestTexts();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i)
        start = text.find(U'\n', start) + 1;
    return text.substr(start, text.find(U'\n', start) - start);
}

class PrintReading : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(LUMICOR_OCR_TEST_TEMPLATE))
            GTEST_SKIP() << "the tests' template was not built";
        std::string error;
        ASSERT_TRUE(microHei.Open(LUMICOR_FONT_MICROHEI, 0, error)) << error;
    }
    glyphs::Font microHei;
};

struct Percentiles {
    std::vector<double> v;
    double Median()
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
};

} // namespace

TEST_F(PrintReading, UnseenCharactersAreReadAndMisCutsRejected)
{
    COCREngine engine;
    ASSERT_TRUE(engine.Init(LUMICOR_OCR_TEST_TEMPLATE)) << engine.LastError();
    std::u32string characters;
    for (const char32_t c : TestTexts())
        if (c > U' ' && characters.find(c) == std::u32string::npos)
            characters.push_back(c);
    size_t crops = 0, right = 0;
    Percentiles correct, miscut;
    cv::RNG rng(2024);
    for (size_t i = 0; i < characters.size(); ++i) {
        glyphs::SampleStyle style = glyphs::RandomStyle(rng, 20, 56);
        const cv::Mat scene = glyphs::RenderScene(microHei, std::u32string(1, characters[i]), style, rng);
        const std::string truth = glyphs::Utf32ToGbk(std::u32string(1, characters[i]));
        for (const cv::Mat& crop : {glyphs::MaskedInkCrop(scene, style), glyphs::RawInvertedCrop(scene, style)}) {
            const cv::Mat packed = crop.clone();
            char text[3] = {};
            double g = 0;
            ASSERT_TRUE(engine.Recognize(packed.data, packed.cols, packed.rows, text, 1, &g));
            ++crops;
            if (truth == text) {
                ++right;
                correct.v.push_back(g);
            }
        }
        const cv::Mat half = glyphs::MaskedInkCrop(scene, style, i % 2 ? 0.5 : 0.0, i % 2 ? 1.0 : 0.5);
        const cv::Mat packed = half.clone();
        char text[3] = {};
        double g = 0;
        if (!packed.empty() && engine.Recognize(packed.data, packed.cols, packed.rows, text, 1, &g))
            miscut.v.push_back(g);
    }
    EXPECT_GE(double(right) / double(crops), 0.95) << right << " of " << crops;
    EXPECT_LT(correct.Median(), 0.2);
    EXPECT_GT(miscut.Median(), 0.32);
}

TEST_F(PrintReading, ATextLineInMicroHei)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    const std::u32string truth = Line(1);
    glyphs::Layout layout;
    layout.pixelSize = 36;
    layout.paper = 235;
    layout.ink = 25;
    cv::Mat page = glyphs::RenderText(microHei, truth, layout);
    glyphs::Blur(page, 0.6);
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
    char utf8[4096];
    ASSERT_TRUE(CStringAndFilePro::GBK2UTF8(gbk.c_str(), utf8, sizeof utf8));
    const glyphs::ErrorCount errors = glyphs::CharacterErrors(truth, glyphs::Utf8ToUtf32(utf8));
    EXPECT_LE(errors.Rate(), 0.02) << errors.edits << " edits in " << errors.truthLength << ": " << utf8;
}

TEST_F(PrintReading, APageTurnedByQuarters)
{
    CTextOrientationDetector detector;
    detector.thresholdC = kOrientationThresholdC;
    detector.minBoxArea = kOrientationMinBoxArea;
    detector.minSideRatio = kOrientationMinSideRatio;
    ASSERT_TRUE(detector.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.width = 1000;
    layout.paper = 230;
    layout.ink = 30;
    const cv::Mat page = glyphs::RenderText(microHei, TestTexts(), layout);
    struct Case {
        int rotateCode;  // -1: upright
        int angle;
    };
    const Case cases[] = {{-1, 0}, {cv::ROTATE_90_CLOCKWISE, 90}, {cv::ROTATE_180, 180},
                          {cv::ROTATE_90_COUNTERCLOCKWISE, 270}};
    for (const Case& c : cases) {
        // A fresh destination: one sharing the page's pixels would turn the
        // page itself in place for the half turn.
        cv::Mat turned;
        if (c.rotateCode >= 0)
            cv::rotate(page, turned, c.rotateCode);
        else
            turned = page;
        int angle = -1;
        EXPECT_TRUE(detector.Detect(turned, angle, false)) << c.angle;
        EXPECT_EQ(angle, c.angle);
    }
    detector.Release();
}

TEST(TemplateTrainer, SameInputsGiveTheSameBytesOnAnyNumberOfThreads)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrtrain"));
    testsupport::TempDir dir;
    ocrtest::WriteBytes(dir.file("classes.txt"), "天地人和一二三口日月山水");
    const std::string common = "--fonts '" + std::string(LUMICOR_FONT_SONG) + "' --classes '" +
                               dir.file("classes.txt") + "' --variants 2 ";
    const auto one = testsupport::RunTool("ocrtrain", common + "--threads 1 --out '" + dir.file("a.tpl") + "'");
    const auto three = testsupport::RunTool("ocrtrain", common + "--threads 3 --out '" + dir.file("b.tpl") + "'");
    ASSERT_EQ(one.exitCode, 0) << one.out;
    ASSERT_EQ(three.exitCode, 0) << three.out;
    EXPECT_NE(one.out.find("classes     12\n"), std::string::npos) << one.out;
    const std::string a = ocrtest::ReadBytes(dir.file("a.tpl"));
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == ocrtest::ReadBytes(dir.file("b.tpl")));
    COCREngine engine;
    EXPECT_TRUE(engine.Init(dir.file("a.tpl").c_str())) << engine.LastError();

    ocrtest::WriteBytes(dir.file("foreign.txt"), "ア");
    const auto refused = testsupport::RunTool("ocrtrain", "--fonts '" + std::string(LUMICOR_FONT_SONG) +
                                                              "' --classes '" + dir.file("foreign.txt") +
                                                              "' --out '" + dir.file("c.tpl") + "'");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.tpl")));
}
