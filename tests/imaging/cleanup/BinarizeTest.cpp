/*
 * Tests turning document images into pure black and white, on a generated page whose right side
 * lies in shadow and on small flat images. The shadowed page comes with a mask of its drawn ink,
 * so results are scored against known text, separately in light and shadow. Other cases compare
 * colour with grey input and check that unusable input gives an empty result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "imaging/cleanup/Binarize.h"

namespace {

// A grey page of text lines under a strong shadow: the right half is lit at
// less than half the brightness of the left, and the light falls off smoothly.
struct ShadowedPage {
    cv::Mat image;
    cv::Mat ink;  // 255 where text was drawn
};

// The fixed seed gives the same letters and noise on each call, so every test sees one identical
// page.
ShadowedPage MakeShadowedPage()
{
    const cv::Size size(1200, 900);
    cv::Mat paper(size, CV_8U, cv::Scalar(235));
    cv::Mat ink = cv::Mat::zeros(size, CV_8U);
    cv::RNG rng(9);
    for (int y = 80; y < size.height - 60; y += 36) {
        std::string line;
        for (int i = 0; i < 48; ++i)
            line += rng.uniform(0, 5) == 0 ? ' ' : static_cast<char>('a' + rng.uniform(0, 26));
        cv::putText(ink, line, cv::Point(60, y), cv::FONT_HERSHEY_SIMPLEX, 0.8, cv::Scalar(255), 2, cv::LINE_8);
    }
    paper.setTo(40, ink);
    cv::Mat lit(size, CV_8U);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            // t is 0 up to x = 500 and 1 from x = 700. At x = 600 it is 0.5, so paper falls from
            // 235 to about 170; in full shadow the factor is 0.45, giving paper near 106 and ink
            // 18.
            const double t = std::clamp((x - 500.0) / 200.0, 0.0, 1.0);  // shadow edge 200 px wide
            lit.at<uchar>(y, x) = cv::saturate_cast<uchar>(paper.at<uchar>(y, x) * (1.0 - 0.55 * t));
        }
    cv::Mat noise(size, CV_8U);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    cv::Mat image;
    cv::add(lit, noise, image, cv::noArray(), CV_8U);
    return {image, ink};
}

// Share of the masked pixels that have the given value.
double ShareWith(const cv::Mat& image, const cv::Mat& mask, uchar value)
{
    cv::Mat equal;
    cv::compare(image, value, equal, cv::CMP_EQ);
    cv::bitwise_and(equal, mask, equal);
    // The mask must have set pixels: an empty one gives 0/0, a NaN that fails the EXPECT_GT
    // checks.
    return static_cast<double>(cv::countNonZero(equal)) / cv::countNonZero(mask);
}

} // namespace

TEST(BinarizeDocument, TextStaysBlackAndPaperTurnsWhiteInLightAndShadow)
{
    const ShadowedPage page = MakeShadowedPage();
    const cv::Mat bw = BinarizeDocument(301, 21, page.image, 0.5);
    ASSERT_EQ(bw.size(), page.image.size());
    ASSERT_EQ(bw.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero((bw != 0) & (bw != 255)), 0) << "only 0 and 255";

    // Stroke cores (ink eroded by one pixel) and paper clear of the text.
    cv::Mat core, nearInk, paper;
    // An empty kernel means 3 x 3, so this strips one pixel from the strokes, while the three
    // dilation rounds below keep paper samples clear of the edges, where either value is
    // acceptable.
    cv::erode(page.ink, core, cv::Mat());
    cv::dilate(page.ink, nearInk, cv::Mat(), cv::Point(-1, -1), 3);
    cv::bitwise_not(nearInk, paper);
    // The halves stop at x = 480 and start at x = 720, leaving out the ramp between 500 and 700,
    // so each is evenly lit.
    for (const auto& [name, half] : {std::pair{"lit", cv::Rect(0, 0, 480, 900)}, std::pair{"shadow", cv::Rect(720, 0, 480, 900)}}) {
        EXPECT_GT(ShareWith(bw(half), core(half), 0), 0.95) << name << " text";
        EXPECT_GT(ShareWith(bw(half), paper(half), 255), 0.99) << name << " paper";
    }
}

TEST(BinarizeDocument, ColourAndGreyGiveTheSameResult)
{
    const ShadowedPage page = MakeShadowedPage();
    cv::Mat colour;
    cv::cvtColor(page.image, colour, cv::COLOR_GRAY2BGR);
    const cv::Mat a = BinarizeDocument(301, 21, page.image, 0.4);
    const cv::Mat b = BinarizeDocument(301, 21, colour, 0.4);
    // Two failed calls would both be empty and prove nothing about equal pixels.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
}

TEST(BinarizeDocument, NoImageGivesNoResult)
{
    EXPECT_TRUE(BinarizeDocument(301, 21, cv::Mat(), 0.5).empty());
    EXPECT_TRUE(BinarizeDocument(301, 21, cv::Mat(4, 4, CV_8UC1, cv::Scalar(200)), 0.5).empty());  // below a tenth
    EXPECT_TRUE(BinarizeDocument(301, 21, cv::Mat(50, 50, CV_16UC1, cv::Scalar(200)), 0.5).empty());
    EXPECT_TRUE(BinarizeDocument(301, 0, cv::Mat(50, 50, CV_8UC1, cv::Scalar(200)), 0.5).empty());
}

TEST(AdaptiveBinarize, MarksPaperAboveTheLocalMean)
{
    cv::Mat page(200, 300, CV_8UC3, cv::Scalar(200, 210, 220));
    cv::rectangle(page, cv::Rect(100, 80, 40, 6), cv::Scalar(30, 30, 30), cv::FILLED);
    cv::Mat mask;
    AdaptiveBinarize(page, mask);
    ASSERT_EQ(mask.type(), CV_8UC1);
    ASSERT_EQ(mask.size(), page.size());
    // at() takes row, then column: (83, 120) lies inside the stroke, which covers rows 80 to 85
    // and columns 100 to 139.
    EXPECT_EQ(mask.at<uchar>(83, 120), 0);    // the stroke
    EXPECT_EQ(mask.at<uchar>(20, 20), 255);   // flat paper: above mean - 10
    EXPECT_EQ(mask.at<uchar>(150, 250), 255);

    // Starts with pixels so that being empty afterwards shows the call cleared it.
    cv::Mat kept(3, 3, CV_8UC1);
    AdaptiveBinarize(cv::Mat(), kept);
    EXPECT_TRUE(kept.empty());
}
