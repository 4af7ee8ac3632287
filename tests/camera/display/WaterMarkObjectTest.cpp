/*
 * Checks the watermark laid over the camera picture: the text a mode yields, where its box lands,
 * how mouse input turns and moves it, and which pixels it paints. Tests of the object itself build
 * parameters with Area, pass them to SetParams, then read the box back or draw onto a plain
 * cv::Mat and compare pixels. Geometry tests inject a fixed measured size, so their numbers do not
 * depend on fonts. Tests that print the time pin the clock first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/display/ObjectContainer.h"
#include "camera/display/WaterMarkObject.h"
#include "support/ClockScope.h"
#include "support/TempDir.h"
#include "support/GuiApplication.h"

namespace {

// Angles are in radians, and a positive one turns clockwise on screen, where y grows downward.
constexpr float kQuarter = static_cast<float>(std::numbers::pi / 2);

CWaterMarkObject::Measure Fixed(int w, int h)
{
    return [w, h](const WaterMarkParams&, const std::wstring&, cv::Mat*) { return cv::Size(w, h); };
}

// Left and Top keep their defaults, and the expected boxes centre on (Right / 2, Bottom / 2). The
// low byte of Color is red while OpenCV stores blue first, so opaque ink reads back as (0, 0,
// 255).
WaterMarkParams Area(int mode, std::wstring text, int right, int bottom)
{
    WaterMarkParams p;
    p.Color = 0x0000FF;  // red
    p.Mode = mode;
    p.Right = right;
    p.Bottom = bottom;
    p.Text = std::move(text);
    p.Size = 40;
    return p;
}

int Changed(const cv::Mat& a, const cv::Mat& b)
{
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    cv::Mat any;
    cv::cvtColor(diff, any, cv::COLOR_BGR2GRAY);
    return cv::countNonZero(any);
}

} // namespace

TEST(WaterMark, ModeTexts)
{
    testsupport::ClockScope clock(testsupport::SampleMoment());
    struct Case {
        int mode;
        std::wstring text;
    } const cases[] = {
        {2, L"2026/12/13-05:56:53"},
        {0, L"Lab copy"},
        {3, L"2026/12/13-05:56:53  Lab copy"},
        {1, L""},
        {7, L""},
    };
    for (const Case& c : cases) {
        WaterMarkParams p;
        p.Mode = c.mode;
        p.Text = L"Lab copy";
        EXPECT_EQ(ComposeWaterMarkText(p), c.text) << c.mode;
    }
}

TEST(WaterMark, BoxIsCentredInTheAreaWithItsMargin)
{
    // The content of 300 x 110 grows by 10 pixels on each side to 320 x 130. Centred on (960, 540)
    // it spans 960 - 160 = 800 to 1120 across and 540 - 65 = 475 to 605 down.
    CWaterMarkObject mark(Fixed(300, 110));
    WaterMarkParams p = Area(0, L"x", 1920, 1080);
    p.Size = 96;
    mark.SetParams(p);
    WaterMarkParams back;
    mark.GetParams(back);
    EXPECT_EQ((RECT{back.Left, back.Top, back.Right, back.Bottom}), (RECT{800, 475, 1120, 605}));
    EXPECT_EQ(back.Size, 96);
    ASSERT_EQ(mark.Points().size(), 4u);
    EXPECT_EQ(mark.Points()[1], cv::Point2f(1120, 475)) << "top-right second";

    // The turn swaps the half sizes to 65 across and 160 down, giving 895 to 1025 and 380 to 700.
    // GetParams reports the upright rectangle around the turned box.
    p.Angle = kQuarter;
    mark.SetParams(p);
    mark.GetParams(back);
    EXPECT_EQ((RECT{back.Left, back.Top, back.Right, back.Bottom}), (RECT{895, 380, 1025, 700}))
        << "turned a quarter about the centre";

    CWaterMarkObject empty(Fixed(0, 0));
    empty.SetParams(p);
    EXPECT_TRUE(empty.Points().empty()) << "nothing measured, nothing placed";
}

TEST(WaterMark, CornerDragTurnsAndTheNextRecordResets)
{
    CWaterMarkObject mark(Fixed(180, 80));  // box 200 x 100 centred on (500, 300)
    const WaterMarkParams p = Area(0, L"x", 1000, 600);
    mark.SetParams(p);
    // The gesture takes two presses: a click on the mark, a hover that reports grip 0, the corner
    // kept in Points()[0], and then the press that is held while dragging.
    ASSERT_TRUE(mark.OnLButtonDown(0, 400, 250, 1.0f)) << "the top-left corner grip";
    mark.OnLButtonUp(0, 400, 250, 1.0f);
    mark.OnMouseMove(0, 400, 250, 1.0f);
    EXPECT_EQ(mark.Hit(), 0);
    mark.OnLButtonDown(0, 400, 250, 1.0f);
    // A quarter turn clockwise about (500, 300): (400, 250) goes to (550, 200).
    mark.OnMouseMove(0, 475, 205, 1.0f);
    // Relative to the centre the corner goes from (-100, -50) to (50, -100). The angle must come
    // out as one quarter turn although the drag arrives in two moves.
    mark.OnMouseMove(0, 550, 200, 1.0f);
    mark.OnLButtonUp(0, 550, 200, 1.0f);
    EXPECT_NEAR(mark.Angle(), kQuarter, 1e-4);
    EXPECT_NEAR(mark.Points()[0].x, 550, 1e-3);
    EXPECT_NEAR(mark.Points()[0].y, 200, 1e-3);
    EXPECT_EQ(mark.GetRect(), (RECT{450, 200, 550, 400}));

    mark.SetParams(p);
    EXPECT_EQ(mark.Angle(), 0.0f);
    EXPECT_EQ(mark.GetRect(), (RECT{400, 250, 600, 350}));

    ASSERT_TRUE(mark.OnLButtonDown(0, 500, 300, 1.0f)) << "inside the box";
    mark.OnLButtonUp(0, 500, 300, 1.0f);
    mark.OnMouseMove(0, 500, 300, 1.0f);
    EXPECT_EQ(mark.TakeCursorRequest(), CursorKind::SizeAll);
    mark.OnLButtonDown(0, 500, 300, 1.0f);
    mark.OnMouseMove(0, 520, 310, 1.0f);
    mark.OnLButtonUp(0, 520, 310, 1.0f);
    EXPECT_EQ(mark.GetRect(), (RECT{420, 260, 620, 360})) << "the body moves";
}

TEST(WaterMark, TransparencyMixesTheColourIn)
{
    testsupport::NeedGuiApplication();
    const cv::Vec3b ground(50, 60, 70);
    struct Case {
        int transparency;
        bool drawn;
        cv::Vec3b ink;
    } const cases[] = {
        {0, true, {0, 0, 255}},
        {50, true, {25, 30, 163}},
        {100, false, {}},
        {150, false, {}},
        {-20, true, {0, 0, 255}},
    };
    // Transparency acts as a percentage limited to 0..100. At 50 each channel is the mean of
    // ground and ink: blue (50 + 0) / 2 = 25, green 30, red (70 + 255) / 2 = 162.5, stored as 163.
    // From 100 up nothing is painted.
    for (const Case& c : cases) {
        CWaterMarkObject mark;
        WaterMarkParams p = Area(0, L"HHHH", 400, 200);
        p.Transparency = c.transparency;
        mark.SetParams(p);
        const cv::Mat before(200, 400, CV_8UC3, cv::Scalar(ground[0], ground[1], ground[2]));
        cv::Mat canvas = before.clone();
        mark.Draw(canvas, RECT{0, 0, 400, 200}, 1.0f);
        const int changed = Changed(before, canvas);
        if (!c.drawn) {
            EXPECT_EQ(changed, 0) << c.transparency;
            continue;
        }
        EXPECT_GT(changed, 200) << c.transparency;
        // A pixel is either untouched ground or exactly the mixed ink; smoothed glyph edges would
        // give colours in between and fail here.
        for (int y = 0; y < canvas.rows; ++y)
            for (int x = 0; x < canvas.cols; ++x) {
                const cv::Vec3b px = canvas.at<cv::Vec3b>(y, x);
                if (px != ground) {
                    ASSERT_EQ(px, c.ink) << c.transparency << " at " << x << "," << y;
                }
            }
    }
}

TEST(WaterMark, ScrolledViewShowsTheSamePixelsAsAWholeOne)
{
    testsupport::NeedGuiApplication();
    WaterMarkParams p = Area(0, L"HHHH", 400, 200);
    p.Angle = 0.3f;
    p.Transparency = 40;
    CWaterMarkObject mark;
    mark.SetParams(p);
    // At zoom 2 the picture is 800 x 400 canvas pixels.
    cv::Mat whole(400, 800, CV_8UC3, cv::Scalar(50, 60, 70));
    mark.Draw(whole, RECT{0, 0, 800, 400}, 2.0f);
    // The views are in zoomed canvas pixels: one across the middle and two opposite corners.
    // Positions rounded per view instead of for the whole picture would make the turned glyphs
    // differ.
    const RECT views[] = {{250, 120, 550, 270}, {0, 0, 300, 150}, {500, 250, 800, 400}};
    for (const RECT& v : views) {
        cv::Mat part(v.Height(), v.Width(), CV_8UC3, cv::Scalar(50, 60, 70));
        mark.Draw(part, v, 2.0f);
        EXPECT_EQ(cv::norm(part, whole(cv::Rect(v.left, v.top, v.Width(), v.Height())), cv::NORM_INF), 0)
            << v.left << "," << v.top;
    }
}

TEST(WaterMark, PictureModeReadsShortPathsOnly)
{
    testsupport::NeedGuiApplication();
    testsupport::TempDir dir;
    const cv::Mat logo(30, 50, CV_8UC3, cv::Scalar(0, 180, 0));
    const std::string shortPath = dir.file("logo.png");
    // The name alone has 134 characters, so the path passes 127 bytes whatever the directory. The
    // file is a good PNG, which leaves length as the one reason to refuse it.
    const std::string longPath = dir.file(std::string(130, 'l') + ".png");
    ASSERT_TRUE(cv::imwrite(shortPath, logo));
    ASSERT_TRUE(cv::imwrite(longPath, logo));

    WaterMarkParams p = Area(1, std::wstring(shortPath.begin(), shortPath.end()), 200, 100);
    cv::Mat source;
    EXPECT_EQ(MeasureWaterMark(p, L"", &source), cv::Size(50, 30));
    EXPECT_EQ(source.size(), cv::Size(50, 30));
    CWaterMarkObject mark;
    mark.SetParams(p);
    EXPECT_EQ(mark.GetRect(), (RECT{75, 35, 125, 65})) << "a picture gets no margin";
    cv::Mat canvas(100, 200, CV_8UC3, cv::Scalar::all(0));
    mark.Draw(canvas, RECT{0, 0, 200, 100}, 1.0f);
    EXPECT_EQ(canvas.at<cv::Vec3b>(50, 100), cv::Vec3b(0, 180, 0));

    p.Text = std::wstring(longPath.begin(), longPath.end());
    EXPECT_EQ(MeasureWaterMark(p, L"", &source), cv::Size()) << "over 127 bytes";
    EXPECT_TRUE(source.empty());
    // This object held the logo a moment ago, so a failed load must also drop the old picture.
    mark.SetParams(p);
    cv::Mat after(100, 200, CV_8UC3, cv::Scalar::all(0));
    mark.Draw(after, RECT{0, 0, 200, 100}, 1.0f);
    EXPECT_EQ(cv::countNonZero(after.reshape(1)), 0) << "an unreadable file shows nothing";

    CWaterMarkObject fresh;
    p.Text = L"/no/such/file.png";
    fresh.SetParams(p);
    EXPECT_TRUE(fresh.Points().empty());
}

TEST(WaterMark, PointInPolygonEvenOdd)
{
    // The expected results are half-open: left and top edges count as inside, right and bottom
    // edges as outside. The diamond's (1, 1) lies within its bounding box but beyond the edge x +
    // y = 5, so a bounding-box test would not do.
    const std::vector<cv::Point> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<cv::Point> diamond{{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    struct Case {
        const std::vector<cv::Point>* polygon;
        int x, y;
        bool inside;
    } const cases[] = {
        {&square, 5, 5, true},   {&square, 0, 5, true},   {&square, 10, 5, false}, {&square, 5, 0, true},
        {&square, 5, 10, false}, {&square, -1, 5, false}, {&diamond, 5, 5, true},  {&diamond, 1, 1, false},
        {&diamond, 8, 5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PointInPolygon(c.x, c.y, *c.polygon), c.inside) << c.x << "," << c.y;
    EXPECT_FALSE(PointInPolygon(1, 1, {}));
}

TEST(WaterMark, SavedFrameHasNoSelectionMarks)
{
    testsupport::NeedGuiApplication();
    testsupport::ClockScope clock(testsupport::SampleMoment());
    CObjectContainer surface;
    surface.OnSize(640, 360);
    const cv::Mat frame(360, 640, CV_8UC3, cv::Scalar::all(0));
    surface.SetImage(frame);
    WaterMarkParams p = Area(3, L"Lab", 640, 360);
    surface.SetWaterMark(p);
    surface.WaterMark()->Select(true);

    // On screen the selection shows (blue outline, white grips).
    const cv::Mat& screen = surface.DrawScene();
    EXPECT_GT(cv::countNonZero(cv::Mat(screen == cv::Scalar(255, 255, 255)).reshape(1)), 0);

    cv::Mat saved = frame.clone();
    // The selection has to be hidden while the caller's picture is painted and brought back
    // afterwards; otherwise saving a frame would either store the grips or deselect the mark on
    // screen.
    EXPECT_EQ(surface.OnDrawToImage(&saved), 0);
    int text = 0;
    for (int y = 0; y < saved.rows; ++y)
        for (int x = 0; x < saved.cols; ++x) {
            const cv::Vec3b px = saved.at<cv::Vec3b>(y, x);
            if (px == cv::Vec3b(0, 0, 0))
                continue;
            ASSERT_EQ(px, cv::Vec3b(0, 0, 255)) << "only text pixels, at " << x << "," << y;
            ++text;
        }
    EXPECT_GT(text, 100);
    EXPECT_TRUE(surface.WaterMark()->IsSelected()) << "selection restored";
}
