// A line region whose characters follow a bend is straightened along the
// curve through their middles; a level line, whatever its characters'
// kinds, is left as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/LineCurve.h"

namespace {

constexpr int kTextHeight = 30;
constexpr int kPitch = 34;
constexpr int kCharacters = 30;

// A line of character-sized blocks (each with a hole, as a character's
// strokes leave) whose middles follow middle(x), as a region of its own:
// mask and ink alike. heights[k % size] gives each block's height and
// lift its middle's offset (Latin letters beside Chinese).
OcrRegion LineAlong(const std::function<double(double)>& middle, const std::vector<int>& heights = {kTextHeight},
                    const std::vector<int>& lifts = {0})
{
    const int width = kCharacters * kPitch;
    cv::Mat mask = cv::Mat::zeros(200, width, CV_8UC1);
    for (int k = 0; k < kCharacters; ++k) {
        const int x = k * kPitch + 3;
        const int height = heights[size_t(k) % heights.size()];
        const int y = int(std::lround(middle(x + 14) - height / 2.0)) + lifts[size_t(k) % lifts.size()];
        cv::rectangle(mask, cv::Rect(x, y, 28, height), cv::Scalar(255), cv::FILLED);
        cv::rectangle(mask, cv::Rect(x + 6, y + 6, 16, height - 12), cv::Scalar(0), cv::FILLED);
    }
    OcrRegion region;
    region.rect = cv::Rect(0, 0, mask.cols, mask.rows);
    region.mask = mask;
    region.ink = mask.clone();
    return region;
}

// The lowest and highest middle row of the region's blocks (columns of
// ink between empty columns).
std::pair<double, double> MiddlesRange(const cv::Mat& mask)
{
    double low = mask.rows, high = 0.0;
    for (int k = 0; k < kCharacters; ++k) {
        const cv::Rect block = cv::boundingRect(mask(cv::Rect(k * kPitch, 0, kPitch, mask.rows)));
        const double middle = block.y + block.height / 2.0;
        low = std::min(low, middle);
        high = std::max(high, middle);
    }
    return {low, high};
}

} // namespace

TEST(LineCurve, ABentLineIsStraightenedAndALevelOneLeft)
{
    const double width = kCharacters * kPitch;
    struct Case {
        const char* name;
        std::function<double(double)> middle;
        bool straightened;
    };
    const Case cases[] = {
        {"level", [](double) { return 100.0; }, false},
        {"tilted by a sixth of a character", [&](double x) { return 100.0 + 5.0 * x / width; }, false},
        {"falling a character's height toward the right edge",
         [&](double x) { return 80.0 + kTextHeight * std::pow(x / width, 3.0); }, true},
        {"sagging two characters' heights in the middle",
         [&](double x) { return 60.0 + 8.0 * kTextHeight * (x / width) * (1.0 - x / width); }, true},
        {"rising three characters' heights toward the left edge",
         [&](double x) { return 140.0 - 3.0 * kTextHeight * std::pow(1.0 - x / width, 2.5); }, true},
    };
    for (const Case& c : cases) {
        OcrRegion region = LineAlong(c.middle);
        const cv::Mat before = region.mask.clone();
        EXPECT_EQ(StraightenRegion(region, kTextHeight), c.straightened) << c.name;
        EXPECT_EQ(region.mask.size(), before.size()) << c.name;
        EXPECT_EQ(cv::countNonZero(region.mask), cv::countNonZero(before)) << c.name << ": ink was lost";
        EXPECT_EQ(cv::countNonZero(region.mask != region.ink), 0) << c.name << ": mask and ink apart";
        const auto [low, high] = MiddlesRange(region.mask);
        if (c.straightened)
            EXPECT_LE(high - low, 0.15 * kTextHeight) << c.name;
        else
            EXPECT_EQ(cv::countNonZero(region.mask != before), 0) << c.name;
    }
}

// Latin letters with and without ascenders and descenders among Chinese
// characters scatter a level line's middles; no curve is read into them.
TEST(LineCurve, ALevelLineOfMixedCharactersIsLeftAsItIs)
{
    const std::vector<int> heights = {30, 30, 22, 15, 30, 22, 22, 30, 15, 22};
    const std::vector<int> lifts = {0, 0, -3, 4, 0, 3, -3, 0, 4, 3};
    OcrRegion region = LineAlong([](double) { return 100.0; }, heights, lifts);
    const cv::Mat before = region.mask.clone();
    EXPECT_FALSE(StraightenRegion(region, kTextHeight));
    EXPECT_EQ(cv::countNonZero(region.mask != before), 0);
}

TEST(LineCurve, ARegionAloneOrTooShortIsLeftAsItIs)
{
    const double width = kCharacters * kPitch;
    OcrRegion alone = LineAlong([&](double x) { return 60.0 + 8.0 * kTextHeight * (x / width) * (1.0 - x / width); });
    alone.alone = true;
    EXPECT_FALSE(StraightenRegion(alone, kTextHeight));
    OcrRegion empty;
    EXPECT_FALSE(StraightenRegion(empty, kTextHeight));
    OcrRegion few = LineAlong([](double x) { return 60.0 + x; });
    few.mask(cv::Rect(4 * kPitch, 0, few.mask.cols - 4 * kPitch, few.mask.rows)).setTo(0);
    few.ink = few.mask.clone();
    EXPECT_FALSE(StraightenRegion(few, kTextHeight)) << "four characters tell no bend";
}
