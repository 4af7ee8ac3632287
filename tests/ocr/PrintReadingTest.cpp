// The tests' template (trained on Song, Kai and Zen Hei) against print in
// Micro Hei, which it never saw: single characters, a text line, a page in
// four orientations; and the trainer's own promises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "foundation/StringAndFilePro.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/prepare/TextOrientationDetector.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"
#include "tests/ocr/MicroHeiPrint.h"
#include "tests/ocr/OcrTestSupport.h"

namespace {

std::u32string TestTexts()
{
    return ocrtest::FixtureText("ocr-texts.txt");
}

std::u32string Line(size_t n)
{
    std::u32string text = TestTexts();
    size_t start = 0;
    for (size_t i = 0; i < n; ++i)
        start = text.find(U'\n', start) + 1;
    return text.substr(start, text.find(U'\n', start) - start);
}

class PrintReading : public MicroHeiPrint {};

using ocrtest::Utf32OfGbk;

// Light falling from 235 on the left to 110 on the right, the far bottom
// corner darker by a further third, then a camera's blur and noise.
cv::Mat UnderLamp(const cv::Mat& print, cv::RNG& rng)
{
    cv::Mat out(print.size(), CV_8UC1);
    for (int r = 0; r < print.rows; ++r)
        for (int c = 0; c < print.cols; ++c) {
            const double across = double(c) / print.cols, down = double(r) / print.rows;
            const double light = (235.0 - 125.0 * across) * (1.0 - 0.33 * across * down);
            out.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(light * print.at<uint8_t>(r, c) / 255.0);
        }
    glyphs::Blur(out, 0.8);
    glyphs::AddNoise(out, 4.0, rng);
    return out;
}

struct Percentiles {
    std::vector<double> v;
    double Median()
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
};

// The page of an open book falling toward its spine at the right edge:
// each column moved down by heights text heights times the cube of its
// share of the width, the lower lines a third further than the upper.
cv::Mat BentTowardTheSpine(const cv::Mat& flat, double heights, int textHeight)
{
    const double drop = heights * textHeight;
    const int rows = flat.rows + int(std::ceil(1.4 * drop)) + 2;
    cv::Mat mapX(rows, flat.cols, CV_32F), mapY(rows, flat.cols, CV_32F);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < flat.cols; ++x) {
            const double across = double(x) / (flat.cols - 1);
            const double down = 0.7 + 0.7 * std::min(1.0, double(y) / flat.rows);
            mapX.at<float>(y, x) = float(x);
            mapY.at<float>(y, x) = float(y - drop * down * across * across * across);
        }
    cv::Mat bent;
    cv::remap(flat, bent, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return bent;
}

} // namespace

TEST_F(PrintReading, UnseenCharactersAreReadAndMisCutsRejected)
{
    COCREngine engine;
    ASSERT_TRUE(engine.Init(LUMICOR_OCR_TEST_TEMPLATE)) << engine.LastError();
    // The Chinese characters: letters and marks share classes with their
    // look-alikes, which the line tells apart.
    std::u32string characters;
    for (const char32_t c : TestTexts())
        if (c >= 0x4E00 && c <= 0x9FFF && characters.find(c) == std::u32string::npos)
            characters.push_back(c);
    size_t crops = 0, right = 0;
    Percentiles correct, miscut;
    cv::RNG rng(2024);
    for (size_t i = 0; i < characters.size(); ++i) {
        glyphs::SampleStyle style = glyphs::RandomStyle(rng, 20, 56);
        const cv::Mat scene = glyphs::RenderScene(microHei, std::u32string(1, characters[i]), style, rng);
        const std::string truth = glyphs::Utf32ToGbk(std::u32string(1, characters[i]));
        // Through the engine as the recogniser's callers hand crops over.
        for (const cv::Mat& crop : {glyphs::MaskedInkCrop(scene, style), glyphs::RawInvertedCrop(scene, style)}) {
            std::string text;
            std::vector<double> g;
            ASSERT_TRUE(RecognizeWithEngine(&engine, crop, 1, text, g));
            ++crops;
            if (truth == text) {
                ++right;
                correct.v.push_back(g[0]);
            }
        }
        const cv::Mat half = glyphs::MaskedInkCrop(scene, style, i % 2 ? 0.5 : 0.0, i % 2 ? 1.0 : 0.5);
        std::string text;
        std::vector<double> g;
        if (!half.empty() && RecognizeWithEngine(&engine, half, 1, text, g))
            miscut.v.push_back(g[0]);
    }
    EXPECT_GE(double(right) / double(crops), 0.95) << right << " of " << crops;
    // Half characters lie beyond twice the whole ones; the line's lattice weighs
    // the rest.
    const double correctMedian = correct.Median();
    EXPECT_LT(correctMedian, 0.2);
    EXPECT_GT(miscut.Median(), 2.0 * correctMedian) << "whole characters' median " << correctMedian;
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
    // One character of the forty may go: the tests' template is small.
    EXPECT_LE(errors.Rate(), 0.03) << errors.edits << " edits in " << errors.truthLength << ": " << utf8;
}

// A line whose characters fall toward a book's spine is read along its
// bend: a paragraph bent by half and by one text height reads as its flat
// copy, within two points of its errors, every line kept.
TEST_F(PrintReading, ABentParagraphReadsAsItsFlatCopy)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    const std::u32string truth = Line(1) + U"\n" + Line(2) + U"\n" + Line(3);
    glyphs::Layout layout;
    layout.pixelSize = 36;
    layout.paper = 235;
    layout.ink = 25;
    const cv::Mat flat = glyphs::RenderText(microHei, truth, layout);
    const auto read = [&](const cv::Mat& page) {
        cv::Mat seen = page.clone();
        glyphs::Blur(seen, 0.6);
        std::string gbk;
        EXPECT_TRUE(ocr.Recognize(seen, nullptr, false, gbk));
        std::u32string text = Utf32OfGbk(gbk);
        std::erase_if(text, [](char32_t c) { return c == U' ' || c == U'\r'; });
        return text;
    };
    const auto lines = [](const std::u32string& text) { return std::count(text.begin(), text.end(), U'\n'); };
    const std::u32string flatRead = read(flat);
    const double flatErrors = glyphs::CharacterErrors(truth, flatRead).Rate();
    for (const double heights : {0.5, 1.0}) {
        const std::u32string bentRead = read(BentTowardTheSpine(flat, heights, layout.pixelSize));
        const glyphs::ErrorCount errors = glyphs::CharacterErrors(truth, bentRead);
        EXPECT_LE(errors.Rate(), flatErrors + 0.02)
            << heights << " heights: " << glyphs::Utf32ToUtf8(bentRead) << "\nflat: " << glyphs::Utf32ToUtf8(flatRead);
        EXPECT_EQ(lines(bentRead), lines(flatRead)) << heights << " heights: " << glyphs::Utf32ToUtf8(bentRead);
    }
}

TEST_F(PrintReading, CameraPagesAreReadWithinABound)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    std::u32string truth;
    for (size_t i = 0; i < 4; ++i)
        truth += Line(i) + U"\n";
    cv::RNG rng(11);
    glyphs::Layout layout;
    layout.pixelSize = 31;
    layout.width = 31 * 30;
    struct Case {
        const char* name;
        cv::Mat page;
        double bound;
    };
    const Case cases[] = {
        {"31 px under a lamp: paper from 235 down to 75", UnderLamp(glyphs::RenderText(microHei, truth, layout), rng),
         0.05},
        {"22 px camera page: blur, uneven light, noise, JPEG", glyphs::CameraLikePage(microHei, truth, 22), 0.10},
    };
    for (const Case& c : cases) {
        std::string gbk;
        ASSERT_TRUE(ocr.Recognize(c.page, nullptr, false, gbk)) << c.name;
        const std::u32string read = Utf32OfGbk(gbk);
        const glyphs::ErrorCount errors = glyphs::CharacterErrors(truth, read);
        EXPECT_LE(errors.Rate(), c.bound) << c.name << ": " << errors.edits << " edits in " << errors.truthLength
                                          << ": " << glyphs::Utf32ToUtf8(read);
    }
}

TEST_F(PrintReading, RegionsOfASmallPrintPageAreOnThePage)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    const std::u32string truth = Line(0) + U"\n" + Line(1);
    std::vector<cv::Rect> glyphBoxes;
    const cv::Mat page = glyphs::CameraLikePage(microHei, truth, 22, &glyphBoxes);
    ASSERT_GT(PreparePage(page).scale, 1.0) << "22 px print is enlarged before the pipeline";
    std::vector<OcrTextBlock> blocks;
    ASSERT_TRUE(ocr.RecognizeBlocks(page, nullptr, blocks, false));
    ASSERT_FALSE(blocks.empty());
    const cv::Rect whole(0, 0, page.cols, page.rows);
    for (const OcrTextBlock& b : blocks) {
        const cv::Rect r(b.x, b.y, b.width, b.height);
        EXPECT_EQ(r & whole, r) << "a region beyond the page";
        EXPECT_LT(r.height, 3 * 22) << "a region taller than a line of the page";
    }
    // Nearly every character lies inside a region, in page coordinates.
    size_t inside = 0, characters = 0;
    for (const cv::Rect& g : glyphBoxes) {
        if (g.empty())
            continue;
        ++characters;
        inside += std::any_of(blocks.begin(), blocks.end(), [&](const OcrTextBlock& b) {
            const cv::Rect grown(b.x - 2, b.y - 2, b.width + 4, b.height + 4);
            return (g & grown) == g;
        });
    }
    EXPECT_GE(inside, characters * 9 / 10) << inside << " of " << characters;
}

TEST_F(PrintReading, DatesPhoneNumbersAndLatinWordsInAChineseLine)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    const std::u32string truth = Line(4);
    glyphs::Layout layout;
    layout.pixelSize = 40;
    const cv::Mat page = glyphs::RenderText(microHei, truth, layout);
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
    const std::u32string read = Utf32OfGbk(gbk);
    const glyphs::ErrorCount errors = glyphs::CharacterErrors(truth, read);
    EXPECT_LE(errors.Rate(), 0.05) << errors.edits << " edits in " << errors.truthLength << ": "
                                   << glyphs::Utf32ToUtf8(read);
    // Zeros are digits, not full stops or letters; a hyphen is no yi; ones
    // are no letters or brackets.
    for (const std::u32string& part : {std::u32string(U"2026"), std::u32string(U"010-6275"),
                                       std::u32string(U"8041"), std::u32string(U"Bash")}) {
        std::u32string folded;
        for (const char32_t c : read)
            if (c != U' ')
                folded.push_back(glyphs::FoldFullWidth(c));
        EXPECT_NE(folded.find(part), std::u32string::npos) << glyphs::Utf32ToUtf8(part) << " in "
                                                            << glyphs::Utf32ToUtf8(read);
    }
}

// Micro Hei sets its dash lower than its yi: the page's yi tell it.
TEST_F(PrintReading, ADashAmongThePagesYi)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    glyphs::Layout layout;
    layout.pixelSize = 40;
    const cv::Mat page = glyphs::RenderText(microHei, U"大家一起去公园\n老师说——一起学习\n今天一起看书", layout);
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
    std::u32string read = Utf32OfGbk(gbk);
    std::erase_if(read, [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\r'; });
    EXPECT_EQ(glyphs::Utf32ToUtf8(read), "大家一起去公园老师说——一起学习今天一起看书");
}

// A speck of a pixel or two beside a line (a camera's grain, what is left
// of a band's edge), or a sliver of six, is read as nothing, though it
// reads nearest as a bar at the line's foot or a mark.
TEST_F(PrintReading, ASpeckBesideALineIsNoCharacter)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.margin = 80;
    const cv::Mat print = glyphs::RenderText(microHei, U"大家一起去公园", layout);
    std::vector<cv::Point> ink;
    cv::findNonZero(print < 128, ink);
    const cv::Rect line = cv::boundingRect(ink);
    for (const cv::Point at : {cv::Point(line.x - 30, line.br().y - 2), cv::Point(line.x - 30, line.y + line.height / 2),
                               cv::Point(line.br().x + 20, line.br().y - 2)})
        for (const cv::Size size : {cv::Size(2, 1), cv::Size(2, 3)}) {
            cv::Mat page = print.clone();
            page(cv::Rect(at, size)).setTo(0);
            std::string gbk;
            ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
            std::u32string read = Utf32OfGbk(gbk);
            std::erase_if(read, [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\r'; });
            EXPECT_EQ(glyphs::Utf32ToUtf8(read), "大家一起去公园") << "a speck of " << size << " at " << at;
        }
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
    ocrtest::WriteBytes(dir.file("classes.txt"), "天地人和一二三口日月山水Ag");
    const std::string classes = "--classes '" + dir.file("classes.txt") + "' --variants 2 ";
    const std::string song = "--fonts '" + std::string(LUMICOR_FONT_SONG) + "' ";
    const std::string common = song + "--ascii-fonts '" + std::string(LUMICOR_FONT_LATIN) + "' " + classes;
    const auto one = testsupport::RunTool("ocrtrain", common + "--threads 1 --out '" + dir.file("a.tpl") + "'");
    const auto three = testsupport::RunTool("ocrtrain", common + "--threads 3 --out '" + dir.file("b.tpl") + "'");
    ASSERT_EQ(one.exitCode, 0) << one.out;
    ASSERT_EQ(three.exitCode, 0) << three.out;
    EXPECT_NE(one.out.find("classes     14\n"), std::string::npos) << one.out;
    // The Latin face prints the letters and the class of the hyphen and the
    // underscore, and nothing Chinese.
    EXPECT_NE(one.out.find("face        DejaVuSans.ttf:0 (ASCII)  3 classes\n"), std::string::npos) << one.out;
    const std::string a = ocrtest::ReadBytes(dir.file("a.tpl"));
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == ocrtest::ReadBytes(dir.file("b.tpl")));
    COCREngine engine;
    EXPECT_TRUE(engine.Init(dir.file("a.tpl").c_str())) << engine.LastError();

    // A class gets its variants however many faces print it: two samples
    // (masked and raw) of each, from one face as from two.
    const auto alone = testsupport::RunTool("ocrtrain", song + classes + "--out '" + dir.file("d.tpl") + "'");
    ASSERT_EQ(alone.exitCode, 0) << alone.out;
    for (const auto* run : {&one, &alone})
        EXPECT_NE(run->out.find("samples     56 "), std::string::npos) << run->out;

    // A character in no class, or a font file that is not there: refused,
    // nothing written.
    ocrtest::WriteBytes(dir.file("foreign.txt"), "ア");
    for (const std::string& args : {song + "--classes '" + dir.file("foreign.txt") + "'",
                                    "--fonts '" + dir.file("gone.ttf") + "' " + classes}) {
        const auto refused = testsupport::RunTool("ocrtrain", args + " --out '" + dir.file("c.tpl") + "'");
        EXPECT_EQ(refused.exitCode, 2) << args;
        EXPECT_FALSE(std::filesystem::exists(dir.file("c.tpl")));
    }
}

// Latin print joins f and i (or l) in one glyph, which no single letter's
// class fits: the trainer learns it from a Latin face that prints it, as a
// class read as its two letters; without such a face it leaves it out.
TEST(TemplateTrainer, ALigatureIsLearntFromALatinFaceAndReadAsItsLetters)
{
    ASSERT_TRUE(testsupport::ToolBuilt("ocrtrain"));
    testsupport::TempDir dir;
    ocrtest::WriteBytes(dir.file("classes.txt"), "天地口日andg\uFB01\uFB02");
    const std::string classes = "--classes '" + dir.file("classes.txt") + "' --variants 24 ";
    const std::string song = "--fonts '" + std::string(LUMICOR_FONT_SONG) + "' ";
    const auto latin = testsupport::RunTool("ocrtrain", song + "--ascii-fonts '" + std::string(LUMICOR_FONT_LATIN) +
                                                            "' " + classes + "--out '" + dir.file("a.tpl") + "'");
    ASSERT_EQ(latin.exitCode, 0) << latin.out;
    EXPECT_NE(latin.out.find("classes     10\n"), std::string::npos) << latin.out;
    EXPECT_NE(latin.out.find("face        DejaVuSans.ttf:0 (ASCII)  6 classes\n"), std::string::npos) << latin.out;
    const auto songOnly = testsupport::RunTool("ocrtrain", song + classes + "--out '" + dir.file("b.tpl") + "'");
    ASSERT_EQ(songOnly.exitCode, 0) << songOnly.out;
    EXPECT_NE(songOnly.out.find("classes     8\n"), std::string::npos) << songOnly.out;

    glyphs::Font dejaVu;
    std::string error;
    ASSERT_TRUE(dejaVu.Open(LUMICOR_FONT_LATIN, 0, error)) << error;
    glyphs::Layout layout;
    layout.pixelSize = 40;
    const cv::Mat page = glyphs::RenderText(dejaVu, U"\uFB01nd a \uFB02ag", layout);
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(dir.file("a.tpl").c_str()));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
    std::u32string read = Utf32OfGbk(gbk);
    std::erase_if(read, [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\r'; });
    EXPECT_EQ(glyphs::Utf32ToUtf8(read), "findaflag");
}

// The shipped template's path through the trainer (every class, from one
// font and four samples per class and form; built by the test trees) reads a
// camera page of its font, Latin and digits included.
TEST(FullClassTemplate, ReadsACameraPageOfItsFont)
{
    if (!std::filesystem::exists(LUMICOR_OCR_FULL_CHECK_TEMPLATE))
        GTEST_SKIP() << "the full-class template was not built";
    glyphs::Font song;
    std::string error;
    ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_FULL_CHECK_TEMPLATE));
    const std::u32string truth = TestTexts();
    const cv::Mat page = glyphs::CameraLikePage(song, truth, 31);
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
    const std::u32string read = Utf32OfGbk(gbk);
    const glyphs::ErrorCount errors = glyphs::CharacterErrors(truth, read);
    // Four samples of one font per class read a third as well as the
    // shipped template: a break in full training reads far worse.
    EXPECT_LE(errors.Rate(), 0.15) << errors.edits << " edits in " << errors.truthLength << ": "
                                   << glyphs::Utf32ToUtf8(read);
}
