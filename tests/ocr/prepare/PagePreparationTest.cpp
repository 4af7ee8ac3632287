// The page preparation in front of the pipeline: uneven light evened out,
// the characters' height measured whatever the turn, small print scaled to
// the pipeline's size and rectangles mapped back, crops' contrast alike
// under any light; on pages rendered from a font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/prepare/CropContrast.h"
#include "ocr/prepare/Light.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/prepare/Size.h"
#include "ocr/prepare/TextHeight.h"

namespace {

const std::u32string kText = U"春天来了，山上的花都开了。我们在学校里学习语文和数学，老师说读书要认真。\n"
                             U"这台文档相机可以拍照、录像，还能识别文字；今天的天气很好，大家一起去公园散步吧！\n"
                             U"他每天早上7:30起床，电话010-6275 8041，8点到公司工作。";

class PagePreparation : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    }
    // The text at pixels per em, and where its ink is (coverage, 255 ink).
    cv::Mat Print(int pixels, cv::Mat* ink = nullptr) const
    {
        glyphs::Layout layout;
        layout.pixelSize = pixels;
        layout.margin = 2 * pixels;
        const cv::Mat page = glyphs::RenderText(song, kText, layout);
        if (ink)
            *ink = 255 - page;
        return page;
    }
    glyphs::Font song;
};

// Light from 235 on the left down to 110 on the right, and a corner darker
// by a further third: what a lamp beside the camera gives.
cv::Mat UnderLamp(const cv::Mat& print)
{
    cv::Mat out(print.size(), CV_8UC1);
    for (int r = 0; r < print.rows; ++r)
        for (int c = 0; c < print.cols; ++c) {
            const double across = double(c) / print.cols, down = double(r) / print.rows;
            const double light = (235.0 - 125.0 * across) * (1.0 - 0.33 * across * down);
            out.at<uint8_t>(r, c) = cv::saturate_cast<uint8_t>(light * (0.1 + 0.9 * print.at<uint8_t>(r, c) / 255.0));
        }
    return out;
}

} // namespace

TEST_F(PagePreparation, UnevenLightBecomesWhitePaperAndDarkInk)
{
    cv::Mat ink;
    const cv::Mat print = Print(31, &ink);
    cv::Mat page = UnderLamp(print);
    cv::RNG rng(3);
    glyphs::Blur(page, 0.8);
    glyphs::AddNoise(page, 4.0, rng);
    // Before: the paper on the dark side is darker than ink on the bright one.
    const cv::Mat paper = ink == 0, solidInk = ink > 230;
    double darkestPaper = 0, lightestInk = 0;
    cv::minMaxLoc(page, &darkestPaper, nullptr, nullptr, nullptr, paper);
    cv::minMaxLoc(page, nullptr, &lightestInk, nullptr, nullptr, solidInk);
    ASSERT_LT(darkestPaper, lightestInk);

    const cv::Mat even = EvenOutLight(page);
    ASSERT_EQ(even.size(), page.size());
    // Paper away from the ink (a stroke's blur reaches two pixels).
    cv::Mat farPaper;
    cv::erode(paper, farPaper, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
    EXPECT_GT(cv::mean(even, farPaper)[0], 235.0);
    cv::Mat darkPaper;
    cv::compare(even, 200, darkPaper, cv::CMP_LT);
    EXPECT_LT(cv::countNonZero(darkPaper & farPaper), int(0.001 * cv::countNonZero(farPaper)));
    EXPECT_LT(cv::mean(even, solidInk)[0], 60.0);
    // The same on either side of the page.
    const cv::Rect left(0, 0, page.cols / 4, page.rows), right(page.cols * 3 / 4, 0, page.cols / 4, page.rows);
    EXPECT_NEAR(cv::mean(even(left), farPaper(left))[0], cv::mean(even(right), farPaper(right))[0], 8.0);
    EXPECT_NEAR(cv::mean(even(left), solidInk(left))[0], cv::mean(even(right), solidInk(right))[0], 25.0);
}

TEST_F(PagePreparation, APageWithoutInkIsNotStretched)
{
    cv::Mat blank(300, 400, CV_8UC1, cv::Scalar(180));
    cv::RNG rng(5);
    glyphs::AddNoise(blank, 3.0, rng);
    const cv::Mat even = EvenOutLight(blank);
    cv::Scalar mean, deviation;
    cv::meanStdDev(even, mean, deviation);
    EXPECT_GT(mean[0], 240.0);
    EXPECT_LT(deviation[0], 8.0) << "noise on blank paper must not be stretched into ink";
    const PreparedPage page = PreparePage(blank);
    EXPECT_EQ(page.textHeight, 0);
    EXPECT_EQ(page.scale, 1.0);
    EXPECT_TRUE(PreparePage(cv::Mat()).grey.empty());
}

TEST_F(PagePreparation, CharacterHeightIsMeasuredAtAnyTurn)
{
    for (const int pixels : {18, 22, 31, 40, 64}) {
        const cv::Mat even = EvenOutLight(Print(pixels));
        const int upright = EstimateTextHeight(even);
        EXPECT_GE(upright, int(0.8 * pixels)) << pixels << " px";
        EXPECT_LE(upright, pixels) << pixels << " px";
        cv::Mat turned;
        cv::rotate(even, turned, cv::ROTATE_90_CLOCKWISE);
        EXPECT_EQ(EstimateTextHeight(turned), upright) << pixels << " px turned";
    }
}

TEST_F(PagePreparation, EveryPrintIsBroughtToOneSize)
{
    std::vector<int> heights;
    for (const int pixels : {18, 22, 28, 36, 48, 80}) {
        const cv::Mat print = Print(pixels);
        const PreparedPage page = PreparePage(UnderLamp(print));
        EXPECT_EQ(page.grey.cols, int(std::lround(print.cols * page.scale))) << pixels << " px";
        EXPECT_EQ(page.angle, 0.0) << pixels << " px";
        // Afterwards the characters measure what the template was trained on.
        heights.push_back(EstimateTextHeight(page.grey));
    }
    const auto [low, high] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_GE(*low, 27);
    EXPECT_LE(*high, 33);
    EXPECT_EQ(ScaleForTextHeight(0), 1.0);
    // The trainer sizes its samples by the height pages of their em measure.
    for (const int em : {22, 35, 50}) {
        const double scale = PreparePage(Print(em)).scale;
        EXPECT_NEAR(ScaleForTextHeight(TextHeightOfEm(em)), scale, 0.1 * scale) << em << " px";
    }
}

TEST(PagePreparationRects, MappedBackToThePageOutwardAndClipped)
{
    struct Case {
        const char* name;
        cv::Rect prepared;
        double scale;
        cv::Rect page;
    };
    const cv::Size size(100, 80);
    const Case cases[] = {
        {"unscaled", {10, 20, 30, 5}, 1.0, {10, 20, 30, 5}},
        {"enlarged twice", {10, 20, 30, 5}, 2.0, {5, 10, 15, 3}},
        {"odd edges go outward", {11, 21, 3, 3}, 2.0, {5, 10, 2, 2}},
        {"shrunk", {10, 20, 30, 5}, 0.5, {20, 40, 60, 10}},
        {"clipped at the page", {150, 100, 60, 80}, 1.6, {93, 62, 7, 18}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToPageRect(c.prepared, c.scale, size), c.page) << c.name;
}

TEST_F(PagePreparation, OneGlyphGivesOneCropUnderAnyLight)
{
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.margin = 10;
    const cv::Mat glyph = 255 - glyphs::RenderText(song, U"像", layout);  // ink bright
    struct Light {
        double paper, ink;  // grey levels
    };
    cv::Mat first;
    for (const Light light : {Light{250, 10}, Light{150, 70}, Light{200, 140}}) {
        // The raw crop the orientation detector cuts: paper at 255 - paper.
        cv::Mat crop;
        glyph.convertTo(crop, CV_8UC1, (light.paper - light.ink) / 255.0, 255 - light.paper);
        const cv::Mat normalised = NormalizeCropContrast(crop);
        if (first.empty()) {
            first = normalised;
            continue;
        }
        cv::Mat difference;
        cv::absdiff(first, normalised, difference);
        EXPECT_LT(cv::mean(difference)[0], 3.0) << light.paper << "/" << light.ink;
    }
    const cv::Mat flat(10, 10, CV_8UC1, cv::Scalar(40));
    EXPECT_EQ(cv::countNonZero(NormalizeCropContrast(flat) != flat), 0) << "no spread: left alone";
}

// A page on a dark desk is prepared as its paper and a margin only; its ink
// found on the prepared page maps back to where it stands in the picture.
TEST_F(PagePreparation, APageOnADeskIsCutToThePaperAndMapsBack)
{
    cv::Mat ink;
    const cv::Mat print = Print(28, &ink);
    cv::Mat frame(1080, 1920, CV_8UC1, cv::Scalar(60));
    const cv::Point at(300, 400);
    ASSERT_LE(print.cols + at.x, frame.cols);
    ASSERT_LE(print.rows + at.y, frame.rows);
    print.copyTo(frame(cv::Rect(at, print.size())));
    const PreparedPage page = PreparePage(frame);
    ASSERT_FALSE(page.grey.empty());
    EXPECT_LT(double(page.grey.total()), 0.5 * double(frame.total()) * page.scale * page.scale)
        << page.grey.cols << " x " << page.grey.rows << " at scale " << page.scale;
    // The characters' ink: pieces of a character's size (the paper's edge
    // leaves a long thin band).
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(page.grey < 128, labels, stats, centroids);
    cv::Rect characters;
    for (int i = 1; i < n; ++i) {
        const cv::Rect piece(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                             stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        if (piece.width < 60 && piece.height < 60)
            characters = characters.empty() ? piece : (characters | piece);
    }
    const cv::Rect found = ToPageRect(characters, page);
    const cv::Rect printed = cv::boundingRect(ink > 128) + at;
    EXPECT_LE(std::abs(found.x - printed.x), 3) << found << " against " << printed;
    EXPECT_LE(std::abs(found.y - printed.y), 3) << found << " against " << printed;
    EXPECT_LE(std::abs(found.br().x - printed.br().x), 3) << found << " against " << printed;
    EXPECT_LE(std::abs(found.br().y - printed.br().y), 3) << found << " against " << printed;
}
