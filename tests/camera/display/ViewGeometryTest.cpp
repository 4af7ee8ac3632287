/*
 * Checks the free functions that decide which part of a zoomed picture is shown, where it goes in
 * the client area, and how its pixels are made. Source rectangles are in zoomed pixels, not
 * picture pixels: a scale is chosen first, ComputeViewRects turns it into a source and a
 * destination, and the rendering functions fill the view from that source. Rendering is judged
 * against a slower reference, such as a per-pixel lookup, a whole cv::resize or a complete redraw.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "camera/display/Pictures.h"
#include "camera/display/ViewGeometry.h"

using displaytest::Gradient;
using displaytest::Same;

// The scale is the smaller of the two side ratios, capped at 1: for 1600x1200 in 800x450 these are
// 0.5 and 0.375. A client without width or height gives 1, so that later divisions by the scale
// stay possible.
TEST(ViewGeometry, FitScaleNeverEnlargesAndNeverZero)
{
    struct Case {
        const char* name;
        int w, h, cw, ch;
        float scale;
    } const cases[] = {
        {"1600x1200 in 800x450", 1600, 1200, 800, 450, 0.375f},
        {"smaller than the client", 640, 480, 800, 600, 1.0f},
        {"wide picture", 2000, 500, 1000, 1000, 0.5f},
        {"no client width", 1600, 1200, 0, 450, 1.0f},
        {"no client height", 1600, 1200, 800, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FitScale(c.w, c.h, c.cw, c.ch), c.scale) << c.name;
}

TEST(ViewGeometry, FittedPictureIsCentred)
{
    // The picture shrinks to 1600 * 0.375 = 600 by 450, and the 200 spare client columns are split
    // into 100 on each side.
    const ViewRects v = ComputeViewRects(1600, 1200, 0.375f, {400, 225}, {800, 600}, RECT{0, 0, 800, 450});
    EXPECT_EQ(v.source, (RECT{0, 0, 600, 450}));
    EXPECT_EQ(v.destination, (RECT{100, 0, 700, 450}));
}

TEST(ViewGeometry, ZoomLadderBothWays)
{
    // In from the fit scale: the ladder, never past 8.
    float zoom = 0.375f;
    // Zoom and fit flag are both updated in place and carried through the loop. Exact comparison
    // works because these scales have exact float values.
    bool fit = true;
    for (float expected : {0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
        ASSERT_TRUE(ZoomStepIn(zoom, fit, 0.375f));
        EXPECT_EQ(zoom, expected);
        EXPECT_FALSE(fit);
    }
    EXPECT_FALSE(ZoomStepIn(zoom, fit, 0.375f));
    EXPECT_EQ(zoom, 8.0f);

    struct Out {
        const char* name;
        float from, fitScale, to;
        bool fitMode, changed;
    } const outs[] = {
        {"8 to 7", 8.0f, 0.1f, 7.0f, false, true},
        {"2 to 1", 2.0f, 0.1f, 1.0f, false, true},
        {"1 to 0.5", 1.0f, 0.1f, 0.5f, false, true},
        {"0.3 snaps to 0.5 and halves", 0.3f, 0.1f, 0.25f, false, true},
        {"0.5 back to the fit scale", 0.5f, 0.375f, 0.375f, true, true},
        {"0.125 is the bottom", 0.125f, 0.1f, 0.125f, false, false},
    };
    // Stepping out of 0.5 with a fit scale of 0.375 would give 0.25, below the fit scale, so the
    // step ends on 0.375 and turns fit mode on. At 0.125 nothing changes, even though the fit
    // scale of 0.1 is lower still.
    for (const Out& o : outs) {
        float z = o.from;
        bool f = false;
        EXPECT_EQ(ZoomStepOut(z, f, o.fitScale), o.changed) << o.name;
        EXPECT_EQ(z, o.to) << o.name;
        EXPECT_EQ(f, o.fitMode) << o.name;
    }
    // A picture smaller than the client sits at scale 1 in fit mode: no way out.
    float z = 1.0f;
    bool f = true;
    EXPECT_FALSE(ZoomStepOut(z, f, 1.0f));
    // Unlike ZoomStepIn, this one wraps round from the top of the ladder to the bottom.
    EXPECT_EQ(NextZoomStep(8.0f), 0.125f);
    EXPECT_EQ(NextZoomStep(0.3f), 0.5f);
    EXPECT_TRUE(IsZoomStep(3.0f));
    EXPECT_FALSE(IsZoomStep(0.375f));
}

TEST(ViewGeometry, RoundHalfAwayFromZero)
{
    // The negative halves matter: adding 0.5 and taking the floor would turn -2.5 into -2 instead
    // of -3.
    const std::pair<double, int> cases[] = {{2.5, 3}, {-2.5, -3}, {0.0, 0}, {0.49, 0}, {-0.5, -1}, {1.4999, 1}};
    for (const auto& [v, r] : cases)
        EXPECT_EQ(RoundHalfAway(v), r) << v;
}

// The source starts at the zoomed image anchor minus the client anchor: 800 - 400 = 400 and 600 -
// 225 = 375. It is then held inside the picture, so an anchor at 1600 gives 1200, cut back to 1600
// - 800 = 800. A side smaller than the client is shown whole and centred, as with (450 - 300) / 2
// = 75.
TEST(ViewGeometry, AnchoredViewsAreClampedToThePicture)
{
    const RECT client{0, 0, 800, 450};
    struct Case {
        const char* name;
        int w, h;
        float zoom;
        cv::Point clientAnchor, imageAnchor;
        RECT source, destination;
    } const cases[] = {
        {"larger both ways, centre", 1600, 1200, 1.0f, {400, 225}, {800, 600}, {400, 375, 1200, 825}, client},
        {"larger both ways, top-left corner clamps", 1600, 1200, 1.0f, {400, 225}, {10, 10}, {0, 0, 800, 450},
         client},
        {"larger both ways, bottom-right clamps", 1600, 1200, 1.0f, {400, 225}, {1600, 1200},
         {800, 750, 1600, 1200}, client},
        {"narrower and taller", 400, 1200, 1.0f, {400, 225}, {200, 600}, {0, 375, 400, 825}, {200, 0, 600, 450}},
        {"wider and lower", 1600, 300, 1.0f, {400, 225}, {800, 150}, {400, 0, 1200, 300}, {0, 75, 800, 375}},
        {"anchor outside counts as centre", 1600, 1200, 1.0f, {-5, 9000}, {-1, 5000}, {400, 375, 1200, 825},
         client},
    };
    for (const Case& c : cases) {
        const ViewRects v = ComputeViewRects(c.w, c.h, c.zoom, c.clientAnchor, c.imageAnchor, client);
        EXPECT_EQ(v.source, c.source) << c.name;
        EXPECT_EQ(v.destination, c.destination) << c.name;
    }
}

TEST(ViewGeometry, EnlargementIsExactBlocksAndReductionAveraged)
{
    const cv::Mat image = Gradient(64, 48);
    cv::Mat view(60, 80, CV_8UC3, cv::Scalar::all(9));
    const RECT s{5, 7, 55, 47};
    ASSERT_TRUE(RenderZoomed(image, 3.0f, view, s));
    // The integer division also covers blocks cut by the source edge: with top 7 at zoom 3, only
    // two view rows come from picture row 2 before row 3 begins.
    for (int v = 0; v < s.Height(); ++v)
        for (int u = 0; u < s.Width(); ++u)
            ASSERT_EQ(view.at<cv::Vec3b>(v, u), image.at<cv::Vec3b>((s.top + v) / 3, (s.left + u) / 3))
                << u << "," << v;
    EXPECT_EQ(view.at<cv::Vec3b>(s.Height(), 0), cv::Vec3b(9, 9, 9)) << "nothing below the source rectangle";

    ASSERT_TRUE(RenderZoomed(image, 0.5f, view, RECT{3, 2, 23, 22}));
    cv::Mat expected;
    // Doubling the source rectangle (3, 2, 23, 22) gives its area in picture pixels, here 40 x 40
    // from (6, 4).
    cv::resize(image(cv::Rect(6, 4, 40, 40)), expected, cv::Size(20, 20), 0, 0, cv::INTER_AREA);
    EXPECT_TRUE(Same(view(cv::Rect(0, 0, 20, 20)), expected));

    EXPECT_FALSE(RenderZoomed(image, 0.375f, view, s)) << "off the ladder";
    EXPECT_FALSE(RenderZoomed(cv::Mat(), 2.0f, view, s));
}

TEST(ViewGeometry, PannedRenderingEqualsAFullRendering)
{
    const cv::Mat image = Gradient(400, 300);
    const RECT start{40, 30, 160, 120};
    struct Case {
        const char* name;
        float zoom;
        int dx, dy;
    } const cases[] = {
        {"right at 1", 1.0f, 7, 0},       {"left and down at 3", 3.0f, -5, 3}, {"up at 0.5", 0.5f, 0, -9},
        {"further than the view", 2.0f, -200, -100},
    };
    for (const Case& c : cases) {
        cv::Mat view(90, 120, CV_8UC3), scratch(90, 120, CV_8UC3, cv::Scalar::all(0));
        ASSERT_TRUE(RenderZoomed(image, c.zoom, view, start));
        // A positive step drags the picture right or down, so the source moves the opposite way:
        // dx = 7 turns left 40 into 33.
        const RECT moved{start.left - c.dx, start.top - c.dy, start.right - c.dx, start.bottom - c.dy};
        // The view must hold the rendering for the start rectangle beforehand, and the result is
        // expected in the view, not in the scratch image. In the last case the step exceeds the
        // view's 120 x 90, so old and new source share no pixel.
        ASSERT_TRUE(RenderPanned(image, c.zoom, view, scratch, start, c.dx, c.dy));
        cv::Mat full(90, 120, CV_8UC3);
        RenderZoomed(image, c.zoom, full, moved);
        EXPECT_TRUE(Same(view, full)) << c.name;
    }
}

TEST(ViewGeometry, TurnsMovePixelsAsSaid)
{
    const cv::Mat image = Gradient(5, 3);
    const cv::Mat cw = RotateImage90(image), ccw = RotateImage270(image), half = RotateImage180(image);
    // The size is settled before the loop, as reading pixels from an image of another shape could
    // go out of bounds.
    ASSERT_EQ(cw.size(), cv::Size(3, 5));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(cw.at<cv::Vec3b>(x, 3 - 1 - y), image.at<cv::Vec3b>(y, x));
            EXPECT_EQ(ccw.at<cv::Vec3b>(5 - 1 - x, y), image.at<cv::Vec3b>(y, x));
            EXPECT_EQ(half.at<cv::Vec3b>(3 - 1 - y, 5 - 1 - x), image.at<cv::Vec3b>(y, x));
        }
    const cv::Mat copy = CopyCImage(image);
    // Assigning a cv::Mat shares its pixels, so the differing data pointers are what proves a real
    // copy.
    EXPECT_NE(copy.data, image.data);
    EXPECT_TRUE(Same(copy, image));
}

TEST(ViewGeometry, StretchIsClippedToTheTarget)
{
    const cv::Mat picture = Gradient(40, 20);
    cv::Mat target(80, 100, CV_8UC3, cv::Scalar::all(3));
    const RECT box{-30, -10, 50, 30};  // 80 x 40, partly outside
    StretchOnto(target, picture, box, true);
    cv::Mat full;
    cv::resize(picture, full, cv::Size(80, 40), 0, 0, cv::INTER_AREA);
    EXPECT_TRUE(Same(target(cv::Rect(0, 0, 50, 30)), full(cv::Rect(30, 10, 50, 30))));
    EXPECT_EQ(target.at<cv::Vec3b>(35, 55), cv::Vec3b(3, 3, 3));

    // Nearest pixel: each picture pixel a 2 x 2 block.
    cv::Mat blocks(40, 60, CV_8UC3, cv::Scalar::all(3));
    StretchOnto(blocks, picture, box, false);
    // Target (0, 0) lies 10 rows and 30 columns into the box; halved, that is picture row 5,
    // column 15.
    EXPECT_EQ(blocks.at<cv::Vec3b>(0, 0), picture.at<cv::Vec3b>(5, 15));
    EXPECT_EQ(blocks.at<cv::Vec3b>(29, 49), picture.at<cv::Vec3b>(19, 39));

    // A box far larger than the target costs the target's size and fills it.
    cv::Mat huge(40, 60, CV_8UC3, cv::Scalar::all(3));
    // Stretching the whole box would take 300000 x 300000 pixels, so only the visible part may be
    // computed. That part falls on a tiny spot near column 13, row 6 of the picture.
    StretchOnto(huge, picture, RECT{-100000, -100000, 200000, 200000}, true);
    EXPECT_EQ(cv::countNonZero(huge.reshape(1) == 3), 0);

    // A box beside the target, a box without width and an empty picture must each leave the target
    // as it was.
    cv::Mat untouched(10, 10, CV_8UC3, cv::Scalar::all(3));
    StretchOnto(untouched, picture, RECT{20, 20, 30, 30}, true);
    StretchOnto(untouched, picture, RECT{5, 5, 5, 9}, true);
    StretchOnto(untouched, cv::Mat(), RECT{0, 0, 5, 5}, true);
    EXPECT_EQ(cv::countNonZero(untouched.reshape(1) != 3), 0);
}
