/*
 * Exercises the steps that even out the light on a page one at a time, on small pictures whose
 * results can be worked out by hand. SampleShadowGrid measures brightness in cells,
 * DropGridOutliers and FillGridGaps repair that grid, and FlattenIllumination divides the picture
 * by it; SoftenSaturation and WhitenMargins are checked on their own. A grid cell of 0 means not
 * measured. Apart from the sampling, these functions change the picture or grid passed to them.
 */
#include <gtest/gtest.h>

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/ImageProcess.h"

namespace {

// Puts the values into column 0 and leaves the others 0, that is unmeasured. The width is fixed,
// as the grid has kShadowGridColumns columns whatever the picture's width.
cv::Mat GridFromColumn(const std::vector<int>& column)
{
    cv::Mat grid(static_cast<int>(column.size()), kShadowGridColumns, CV_8UC1, cv::Scalar(0));
    for (size_t i = 0; i < column.size(); ++i)
        grid.at<uchar>(static_cast<int>(i), 0) = static_cast<uchar>(column[i]);
    return grid;
}

// Widens to int, as uchar values would be printed as characters in a failure message.
std::vector<int> Column(const cv::Mat& grid, int j)
{
    std::vector<int> out;
    for (int i = 0; i < grid.rows; ++i)
        out.push_back(grid.at<uchar>(i, j));
    return out;
}

TEST(ShadowGridTest, WidthsWhoseCellsCanNeverFillGiveAnEmptyGrid)
{
    // Cell side trunc(w / 200) holds too few pixels for half the pitch squared.
    for (int width : {150, 199, 300, 399, 580, 599}) {
        // At 599 the pitch is 2.995 and half its square about 4.5, but a cell of 2 by 2 has just 4
        // pixels. At 199 the side is 0.
        const cv::Mat value(width / 2, width, CV_8UC1, cv::Scalar(200));
        const cv::Mat mask(value.size(), CV_8UC1, cv::Scalar(255));
        const cv::Mat grid = SampleShadowGrid(value, mask, 0);
        EXPECT_EQ(grid.cols, kShadowGridColumns);
        EXPECT_EQ(cv::countNonZero(grid), 0) << width;
    }
    // 400 and 600 wide: cells of 2 and 3 pixels fill.
    for (int width : {400, 600}) {
        const cv::Mat value(width / 2, width, CV_8UC1, cv::Scalar(200));
        const cv::Mat grid = SampleShadowGrid(value, cv::Mat(value.size(), CV_8UC1, cv::Scalar(255)), 0);
        EXPECT_EQ(grid.rows, 100);
        EXPECT_EQ(cv::countNonZero(grid == 200), grid.total()) << width;
    }
}

TEST(ShadowGridTest, CellsNeedHalfTheirPixelsInTheMaskAndAMeanAtTheFloor)
{
    // 400 wide: 2 x 2 cells, so 2 masked pixels are enough and 1 is not.
    cv::Mat value(8, 400, CV_8UC1, cv::Scalar(200));
    cv::Mat mask(value.size(), CV_8UC1, cv::Scalar(0));
    mask.at<uchar>(0, 0) = mask.at<uchar>(1, 1) = 255;     // cell (0, 0): 2 pixels
    value.at<uchar>(1, 1) = 201;                           // mean 200.5 rounds up
    mask.at<uchar>(0, 2) = 255;                            // cell (0, 1): 1 pixel
    mask(cv::Rect(4, 0, 2, 2)).setTo(255);                 // cell (0, 2): dark
    value(cv::Rect(4, 0, 2, 2)).setTo(90);
    const cv::Mat grid = SampleShadowGrid(value, mask, 100);
    ASSERT_EQ(grid.rows, 4);
    EXPECT_EQ(grid.at<uchar>(0, 0), 201);
    EXPECT_EQ(grid.at<uchar>(0, 1), 0);
    EXPECT_EQ(grid.at<uchar>(0, 2), 0) << "mean 90 is below the floor 100";
    EXPECT_EQ(cv::countNonZero(grid), 1);
}

TEST(ShadowGridTest, ColumnOutliersAreTheCellsWellBelowBothEnds)
{
    struct Case {
        std::vector<int> in, out;
    };
    // The ends are the first and last cells that are not 0. In the first case the floor is 185,
    // and a cell equal to it is dropped, while 186 stays.
    const Case cases[] = {
        {{0, 200, 150, 185, 186, 195, 0}, {0, 200, 0, 0, 186, 195, 0}}, // floor min(200, 195) - 10
        {{180}, {180}},                                                 // one measurement: kept
        {{100, 250, 250, 101}, {100, 250, 250, 101}},                   // nothing below the ends
    };
    for (const Case& c : cases) {
        cv::Mat grid = GridFromColumn(c.in);
        DropGridOutliers(grid);
        EXPECT_EQ(Column(grid, 0), c.out);
    }
}

TEST(ShadowGridTest, GapsTakeTheWholeNearestColumnRightFirst)
{
    cv::Mat grid(3, kShadowGridColumns, CV_8UC1, cv::Scalar(0));
    // Row 1 is measured in column 3 alone and row 2 in column 7 alone, so filling cell by cell
    // would give column 5 as 200, 101, 202 and show up.
    grid.at<uchar>(0, 3) = 100;
    grid.at<uchar>(1, 3) = 101;
    grid.at<uchar>(0, 7) = 200;
    grid.at<uchar>(2, 7) = 202;
    FillGridGaps(grid);
    // Column 5 is 2 from both: the right one (7) wins, all its cells.
    EXPECT_EQ(Column(grid, 5), (std::vector<int>{200, 0, 202}));
    // Column 3 has a gap in row 2: column 7 (after its own fill) replaces it.
    EXPECT_EQ(Column(grid, 3), (std::vector<int>{200, 0, 202}));
    // Row 1 is measured nowhere any more once column 3 was replaced.
    EXPECT_EQ(cv::countNonZero(grid.row(1)), 0);
    // Nothing is measured to the right of the last column, so it takes the nearest on the left.
    EXPECT_EQ(Column(grid, 199), (std::vector<int>{200, 0, 202}));
}

TEST(ShadowGridTest, FlatteningDividesByTheLightButNeverBelowSixty)
{
    cv::Mat value = (cv::Mat_<uchar>(1, 4) << 100, 200, 30, 0);
    FlattenIllumination(value, cv::Mat(2, 2, CV_8UC1, cv::Scalar(200)));
    // value * 255 / light, cut to whole numbers: 100 * 255 / 200 = 127.5 gives 127.
    EXPECT_EQ(Column(value.t(), 0), (std::vector<int>{127, 255, 38, 0}));
    cv::Mat dark = (cv::Mat_<uchar>(1, 2) << 30, 59);
    FlattenIllumination(dark, cv::Mat(1, 1, CV_8UC1, cv::Scalar(10)));
    // A light of 10 counts as 60: 30 * 255 / 60 = 127.5, and 59 gives 250.75.
    EXPECT_EQ(dark.at<uchar>(0), 127);
    EXPECT_EQ(dark.at<uchar>(1), 250);
}

TEST(ShadowGridTest, SaturationAndMarginRules)
{
    cv::Mat s = (cv::Mat_<uchar>(1, 5) << 0, 100, 150, 151, 255);
    SoftenSaturation(s);
    // 100 drops to 66, while 150 and above keep their value.
    EXPECT_EQ(Column(s.t(), 0), (std::vector<int>{0, 66, 150, 151, 255}));

    // 100 x 100: the band is 5 pixels wide.
    cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(220));
    grey.at<uchar>(0, 50) = 214;
    WhitenMargins(grey, cv::Mat());
    EXPECT_EQ(grey.at<uchar>(4, 50), 255);
    EXPECT_EQ(grey.at<uchar>(95, 95), 255);
    EXPECT_EQ(grey.at<uchar>(5, 5), 220);
    EXPECT_EQ(grey.at<uchar>(94, 94), 220);
    // Inside the band, but too dark to be whitened.
    EXPECT_EQ(grey.at<uchar>(0, 50), 214);

    cv::Mat value(100, 100, CV_8UC1, cv::Scalar(220));
    cv::Mat saturation(100, 100, CV_8UC1, cv::Scalar(50));
    // A saturation of 50 still lets a pixel be whitened, 51 does not.
    saturation.at<uchar>(0, 0) = 51;
    WhitenMargins(value, saturation);
    EXPECT_EQ(value.at<uchar>(0, 1), 255);
    EXPECT_EQ(value.at<uchar>(0, 0), 220) << "too colourful to whiten";
}

} // namespace
