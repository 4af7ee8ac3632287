/*
 * Checks page clean-up at two levels: first the separate steps that estimate uneven light and
 * divide it out, then whole RemoveShadow and WhitenBackground calls. The step tests use small
 * hand-made grids in which 0 means an unmeasured cell, and mostly read results back through
 * Column. The whole-call tests mainly darken a synthetic page by a known ramp in ShadowedPage and
 * judge the output by its mean brightness under ink and paper masks taken before the darkening.
 * The two calls take their arguments in opposite orders: RemoveShadow has the destination first,
 * WhitenBackground the source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/DeskScene.h"
#include "imaging/cleanup/ImageProcess.h"

namespace {

// Puts the values in grid column 0 and leaves the other columns unmeasured, so a test can state
// one column as a plain list. Values must lie in 0 to 255 to survive the cast.
cv::Mat GridFromColumn(const std::vector<int>& column)
{
    cv::Mat grid(static_cast<int>(column.size()), kShadowGridColumns, CV_8UC1, cv::Scalar(0));
    for (size_t i = 0; i < column.size(); ++i)
        grid.at<uchar>(static_cast<int>(i), 0) = static_cast<uchar>(column[i]);
    return grid;
}

std::vector<int> Column(const cv::Mat& grid, int j)
{
    std::vector<int> out;
    for (int i = 0; i < grid.rows; ++i)
        out.push_back(grid.at<uchar>(i, j));
    return out;
}

TEST(ShadowGridTest, EveryWidthFillsTheGrid)
{
    // Cells of side trunc(w / 200), at least one pixel: the widths include
    // those whose cells hold fewer pixels than half the pitch squared.
    for (int width : {5, 120, 150, 199, 200, 283, 300, 399, 400, 566, 580, 599, 600, 849}) {
        const cv::Mat value(width / 2, width, CV_8UC1, cv::Scalar(200));
        const cv::Mat mask(value.size(), CV_8UC1, cv::Scalar(255));
        const cv::Mat grid = SampleShadowGrid(value, mask, 0);
        EXPECT_EQ(grid.cols, kShadowGridColumns);
        // The grid keeps the page's aspect by truncating division: width 283 gives 141 pixel rows
        // and, with 200 columns, 141 * 200 / 283 = 99 grid rows.
        EXPECT_EQ(grid.rows, value.rows * kShadowGridColumns / width) << width;
        // A single cell left at 0 breaks this equality, so a width whose cells cannot reach their
        // pixel quota shows up here.
        EXPECT_EQ(cv::countNonZero(grid == 200), grid.total()) << width;
    }
}

TEST(ShadowGridTest, CellsAreJudgedByTheirOwnPixels)
{
    // A masked pixel at (0, 0), and at (1, 1) when `second`: the first cell
    // is measured when that is at least half of its pixels.
    struct Case {
        int width;
        bool second;
        bool measured;
    };
    // At width 580 a quota taken from the pitch would be 2.9 * 2.9 / 2 = 4.2 pixels, more than the
    // 4 a cell holds. Taken from the cell itself it is 2, so one masked pixel fails and two pass.
    const Case cases[] = {
        {150, false, true},  // pitch 0.75: one-pixel cells
        {300, false, true},  // pitch 1.5: one-pixel cells
        {580, false, false}, // pitch 2.9: 2 x 2 cells
        {580, true, true},
    };
    for (const Case& c : cases) {
        const cv::Mat value(8, c.width, CV_8UC1, cv::Scalar(200));
        cv::Mat mask(value.size(), CV_8UC1, cv::Scalar(0));
        mask.at<uchar>(0, 0) = 255;
        if (c.second)
            mask.at<uchar>(1, 1) = 255;
        const cv::Mat grid = SampleShadowGrid(value, mask, 0);
        EXPECT_EQ(grid.at<uchar>(0, 0), c.measured ? 200 : 0) << c.width << (c.second ? ", two pixels" : "");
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
    // 8 pixel rows at a pitch of 2 make 4 grid rows. The assertion ends the test before cells are
    // read from a grid of another shape.
    ASSERT_EQ(grid.rows, 4);
    EXPECT_EQ(grid.at<uchar>(0, 0), 201);
    EXPECT_EQ(grid.at<uchar>(0, 1), 0);
    EXPECT_EQ(grid.at<uchar>(0, 2), 0) << "mean 90 is below the floor 100";
    // Cells wholly outside the mask stay 0 although the image is 200 there: brightness alone does
    // not make a measurement.
    EXPECT_EQ(cv::countNonZero(grid), 1);
}

TEST(ShadowGridTest, ColumnOutliersAreTheCellsWellBelowBothEnds)
{
    struct Case {
        std::vector<int> in, out;
    };
    // The ends are the first and last measured cells, not the zeros around them. In the first case
    // the floor is 185, and a cell equal to it is dropped while 186 stays. In the third the floor
    // is min(100, 101) - 10 = 90, which no cell reaches.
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

TEST(ShadowGridTest, ColumnsWithEnoughSpreadMeasurementsBecomeTheirParabola)
{
    // 30 rows; light = 120 + 6 r - r^2 / 4, measured at some even rows only.
    auto light = [](int r) { return 120.0 + 6.0 * r - r * r / 4.0; };
    cv::Mat grid(30, kShadowGridColumns, CV_8UC1, cv::Scalar(0));
    for (int r : {2, 8, 14, 20, 26})
        grid.at<uchar>(r, 0) = static_cast<uchar>(light(r));        // 5 cells over 24 rows: fitted
    // Columns 1 and 2 each fail one condition only. Column 1 spans 18 rows, which is enough, but
    // has too few cells; column 2 has nine cells, but they lie too close together.
    for (int r : {2, 8, 14, 20})
        grid.at<uchar>(r, 1) = static_cast<uchar>(light(r));        // only 4 cells: kept
    for (int r : {10, 11, 12, 13, 14, 15, 16, 17, 18})
        grid.at<uchar>(r, 2) = 180;                                 // span 8 < 30 / 3: kept
    const cv::Mat before = grid.clone();
    FitGridColumns(grid);
    // The fit fills unmeasured rows too, including those outside the measured range 2 to 26. The
    // tolerance of 1 leaves room for rounding: row 29 is 83.75 on the curve.
    for (int r = 0; r < 30; ++r)
        EXPECT_NEAR(grid.at<uchar>(r, 0), light(r), 1.0) << "row " << r;
    EXPECT_EQ(cv::norm(grid.colRange(1, 3), before.colRange(1, 3), cv::NORM_INF), 0);
}

TEST(ShadowGridTest, GapsTakeTheWholeNearestColumnRightFirst)
{
    cv::Mat grid(3, kShadowGridColumns, CV_8UC1, cv::Scalar(0));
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
    // Nothing is measured to the right of column 199, so the nearest column on its left supplies
    // it, however far away that is.
    EXPECT_EQ(Column(grid, 199), (std::vector<int>{200, 0, 202}));
}

TEST(ShadowGridTest, FlatteningDividesByTheLightButNeverBelowSixty)
{
    // The expected values are value * 255 / light with the fraction cut off: 100 * 255 / 200 =
    // 127.5 gives 127, and 30 gives 38.25, so 38. A pixel as bright as the light becomes 255.
    cv::Mat value = (cv::Mat_<uchar>(1, 4) << 100, 200, 30, 0);
    // The light grid need not have the image's size: here 2 x 2 cells serve a row of 4 pixels.
    FlattenIllumination(value, cv::Mat(2, 2, CV_8UC1, cv::Scalar(200)));
    EXPECT_EQ(Column(value.t(), 0), (std::vector<int>{127, 255, 38, 0}));
    cv::Mat dark = (cv::Mat_<uchar>(1, 2) << 30, 59);
    // A light of 10 counts as 60: 30 * 255 / 60 gives 127 and 59 gives 250. Divided by 10, both
    // pixels would saturate to white and their difference would be lost.
    FlattenIllumination(dark, cv::Mat(1, 1, CV_8UC1, cv::Scalar(10)));
    EXPECT_EQ(dark.at<uchar>(0), 127);
    EXPECT_EQ(dark.at<uchar>(1), 250);
}

TEST(ShadowGridTest, SaturationAndMarginRules)
{
    cv::Mat s = (cv::Mat_<uchar>(1, 5) << 0, 100, 150, 151, 255);
    // Up to 150 the expected values fit s * s / 150, cut to a whole number: 100 gives 66 and 150
    // stays 150, so the curve meets the unchanged range above it without a jump.
    SoftenSaturation(s);
    EXPECT_EQ(Column(s.t(), 0), (std::vector<int>{0, 66, 150, 151, 255}));

    // 100 x 100: the band is 5 pixels wide.
    cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(220));
    grey.at<uchar>(0, 50) = 214;
    // An empty saturation image means there is no colour condition, as for a grey page; brightness
    // alone decides.
    WhitenMargins(grey, cv::Mat());
    // Rows and columns 0 to 4 and 95 to 99 form the band, so 5 and 94 are the first positions
    // inside it that must keep their value.
    EXPECT_EQ(grey.at<uchar>(4, 50), 255);
    EXPECT_EQ(grey.at<uchar>(95, 95), 255);
    EXPECT_EQ(grey.at<uchar>(5, 5), 220);
    EXPECT_EQ(grey.at<uchar>(94, 94), 220);
    // This pixel lies in the band but is too dark to count as paper, so it keeps its value while
    // its neighbours of 220 turn white.
    EXPECT_EQ(grey.at<uchar>(0, 50), 214);

    cv::Mat value(100, 100, CV_8UC1, cv::Scalar(220));
    cv::Mat saturation(100, 100, CV_8UC1, cv::Scalar(50));
    // Saturation 50 is still whitened and 51 is not, which pins the limit from both sides.
    saturation.at<uchar>(0, 0) = 51;
    WhitenMargins(value, saturation);
    EXPECT_EQ(value.at<uchar>(0, 1), 255);
    EXPECT_EQ(value.at<uchar>(0, 0), 220) << "too colourful to whiten";
}

} // namespace

namespace {

// A printed page filling the frame, lit from the right: the light falls from
// 1 at the right edge to `darkest` at the left. `ink` marks the printed pixels.
struct LitPage {
    cv::Mat image;
    cv::Mat ink;
    cv::Mat paper;
};

LitPage ShadowedPage(cv::Size size, bool colour, double darkest = 0.5)
{
    const cv::Mat surface = deskscene::PageSurface(size, 11); // float BGR
    LitPage page;
    cv::Mat grey;
    cv::Mat surface8;
    surface.convertTo(surface8, CV_8UC3);
    cv::cvtColor(surface8, grey, cv::COLOR_BGR2GRAY);
    // The masks come from the evenly lit surface, so they do not depend on the shadow added below.
    // Grey levels from 120 to 200, mostly blurred glyph edges, belong to neither mask.
    page.ink = grey < 120;
    page.paper = grey > 200;
    cv::erode(page.paper, page.paper, cv::Mat(), cv::Point(-1, -1), 2); // away from glyph edges
    cv::Mat lit = surface.clone();
    for (int y = 0; y < lit.rows; ++y) {
        auto* p = lit.ptr<cv::Vec3f>(y);
        // The factor is linear in x: with darkest 0.5 it is 0.5 at x = 0, about 0.75 in the middle
        // and 1 in the last column. The division by cols - 1 needs a page at least two pixels
        // wide.
        for (int x = 0; x < lit.cols; ++x)
            p[x] *= static_cast<float>(darkest + (1.0 - darkest) * x / (lit.cols - 1));
    }
    lit.convertTo(page.image, CV_8UC3);
    if (!colour)
        cv::cvtColor(page.image, page.image, cv::COLOR_BGR2GRAY);
    return page;
}

// A one-channel image comes back sharing its pixels with the argument, not as a copy. Clone it
// first when the original must outlive a later write.
cv::Mat Grey(const cv::Mat& image)
{
    cv::Mat grey = image;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// Mean brightness of the paper in a vertical strip.
double PaperIn(const cv::Mat& grey, const cv::Mat& paper, int x, int width)
{
    // The top and bottom tenths are left out, so page borders do not affect the mean. A strip
    // without any paper pixel gives 0, because cv::mean returns 0 for an empty mask.
    const cv::Rect strip(x, grey.rows / 10, width, grey.rows * 8 / 10);
    return cv::mean(grey(strip), paper(strip))[0];
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    // Size and type are compared first because cv::norm throws when they differ.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(RemoveShadowTest, SideLitPageComesOutFlatWithDarkInk)
{
    for (bool colour : {false, true}) {
        const LitPage page = ShadowedPage(cv::Size(1200, 1600), colour);
        const cv::Mat before = Grey(page.image);
        // Confirms that the input really is uneven. The strip centres are lit by about 0.56 and
        // 0.94, so paper of brightness 240 would differ by roughly 90.
        ASSERT_GT(PaperIn(before, page.paper, 1000, 100) - PaperIn(before, page.paper, 100, 100), 80);

        cv::Mat out;
        ASSERT_TRUE(CImageProcess().RemoveShadow(out, page.image)) << colour;
        ASSERT_EQ(out.channels(), page.image.channels());
        const cv::Mat after = Grey(out);
        const double left = PaperIn(after, page.paper, 100, 100);
        const double middle = PaperIn(after, page.paper, 550, 100);
        const double right = PaperIn(after, page.paper, 1000, 100);
        // High brightness and a small spread are both needed: an image that is only brightened can
        // pass the first check and fail the second. The ink check below rules out an all-white
        // result.
        EXPECT_GT(std::min({left, middle, right}), 240) << colour;
        EXPECT_LT(std::max({left, middle, right}) - std::min({left, middle, right}), 5) << colour;
        EXPECT_LT(cv::mean(after, page.ink)[0], 110) << "ink stays dark, " << colour;
    }
}

TEST(RemoveShadowTest, EveryPageWidthComesOutEven)
{
    // Widths around the steps of the sampling grid's cell size, where cells
    // once could never be measured; colour pages at even widths, grey at odd.
    for (int width : {120, 199, 200, 283, 300, 399, 566, 580, 599, 600, 1000, 2480}) {
        const LitPage page = ShadowedPage(cv::Size(width, width * 4 / 3), width % 2 == 0);
        const int strip = width / 10;
        // The strips scale with the page: for width 120 they are 12 pixels wide and start at 12,
        // 54 and 96.
        auto spread = [&](const cv::Mat& grey) {
            const double left = PaperIn(grey, page.paper, strip, strip);
            const double middle = PaperIn(grey, page.paper, 9 * strip / 2, strip);
            const double right = PaperIn(grey, page.paper, 8 * strip, strip);
            return std::max({left, middle, right}) - std::min({left, middle, right});
        };
        ASSERT_GT(spread(Grey(page.image)), 70) << width;

        cv::Mat out;
        ASSERT_TRUE(CImageProcess().RemoveShadow(out, page.image)) << width;
        const cv::Mat after = Grey(out);
        EXPECT_LT(spread(after), 8) << width;
        EXPECT_GT(cv::mean(after, page.paper)[0], 235) << width;
        EXPECT_LT(cv::mean(after, page.ink)[0], 110) << "ink stays dark, " << width;
    }
}

TEST(RemoveShadowTest, SixPixelsAreEnoughToScaleDown)
{
    // The threshold map is estimated on a tenth-size copy, which needs a
    // pixel each way: 6 pixels round to one, 5 (half a pixel, rounded to
    // even) to none, refused below.
    cv::Mat page(6, 6, CV_8UC1);
    // The columns run from 200 to 225, so a result above 245 everywhere means that the ramp was
    // removed as well as the page brightened.
    for (int x = 0; x < page.cols; ++x)
        page.col(x).setTo(200 + 5 * x);
    cv::Mat out;
    ASSERT_TRUE(CImageProcess().RemoveShadow(out, page.clone()));
    double lo = 0;
    cv::minMaxLoc(out, &lo);
    EXPECT_GT(lo, 245);
}

TEST(RemoveShadowTest, RefusesWithTheImageUnchanged)
{
    struct Case {
        const char* what;
        cv::Mat image;
    };
    std::vector<Case> cases;
    cases.push_back({"dark scene", cv::Mat(400, 600, CV_8UC3, cv::Scalar(60, 70, 80))});
    cases.push_back({"too small to reduce", cv::Mat(4, 4, CV_8UC1, cv::Scalar(200))});
    cases.push_back({"five pixels wide", cv::Mat(100, 5, CV_8UC1, cv::Scalar(200))});
    cases.push_back({"four channels", cv::Mat(300, 300, CV_8UC4, cv::Scalar::all(200))});
    cases.push_back({"no pixels", cv::Mat()});
    for (const Case& c : cases) {
        // A deep copy is needed here: assigning the Mat would share its pixels, and any damage
        // would show in both.
        const cv::Mat original = c.image.clone();
        cv::Mat out;
        EXPECT_FALSE(CImageProcess().RemoveShadow(out, c.image)) << c.what;
        EXPECT_TRUE(Same(c.image, original)) << c.what;
        // After a refusal the destination refers to the source's own buffer, so a caller that
        // draws on it also changes the source.
        EXPECT_EQ(out.data, c.image.data) << "destination shows the source, " << c.what;
    }
}

TEST(RemoveShadowTest, SameImageAsSourceAndDestinationIsFlattenedInPlace)
{
    LitPage page = ShadowedPage(cv::Size(800, 1000), true);
    cv::Mat image = page.image;
    // Both arguments are one Mat, so the source must not be needed again after the destination is
    // written. The strip checked below lies on the dark side, lit by only about 0.56.
    ASSERT_TRUE(CImageProcess().RemoveShadow(image, image));
    EXPECT_GT(PaperIn(Grey(image), page.paper, 50, 80), 235);
}

TEST(WhitenBackgroundTest, PaperTurnsWhiteInkStaysAndTheSourceIsKept)
{
    for (bool colour : {false, true}) {
        const LitPage page = ShadowedPage(cv::Size(900, 1200), colour, 0.6);
        const cv::Mat original = page.image.clone();
        cv::Mat out;
        ASSERT_TRUE(CImageProcess().WhitenBackground(page.image, out));
        EXPECT_TRUE(Same(page.image, original)) << "the source is never written, " << colour;
        ASSERT_EQ(out.size(), page.image.size());
        ASSERT_EQ(out.channels(), page.image.channels());
        const cv::Mat after = Grey(out);
        EXPECT_GT(PaperIn(after, page.paper, 100, 100), 235) << colour;
        EXPECT_GT(PaperIn(after, page.paper, 700, 100), 235) << colour;
        // Ink is compared with its own shadowed level, not a fixed limit, and may become at most
        // 10 levels brighter.
        EXPECT_LT(cv::mean(after, page.ink)[0], cv::mean(Grey(original), page.ink)[0] + 10) << colour;
    }
}

TEST(WhitenBackgroundTest, RefusesImagesItCannotTreatAndLeavesTheDestination)
{
    // An empty image, one of 2 x 2 pixels and one of 16 bits are refused; 3 x 3 pixels are
    // accepted further down.
    for (const cv::Mat& image : {cv::Mat(), cv::Mat(2, 2, CV_8UC1, cv::Scalar(9)), cv::Mat(9, 9, CV_16UC1)}) {
        cv::Mat out(1, 1, CV_8UC1, cv::Scalar(7));
        const uchar* kept = out.data;
        EXPECT_FALSE(CImageProcess().WhitenBackground(image, out));
        // The same data pointer shows that the destination was not reallocated. This differs from
        // RemoveShadow, which points the destination at the source when it refuses.
        EXPECT_EQ(out.data, kept);
    }
    cv::Mat tiny(3, 3, CV_8UC3, cv::Scalar(200, 200, 200)), out;
    EXPECT_TRUE(CImageProcess().WhitenBackground(tiny, out));
    EXPECT_EQ(out.size(), tiny.size());
}

} // namespace
