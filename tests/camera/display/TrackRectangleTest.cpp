/*
 * Checks the crop rectangle CTrackRectangle together with the point and blending helpers it is
 * tested beside. Rectangles are held as two corner points in picture coordinates, while mouse
 * events arrive in canvas pixels with a zoom, so many cases state both sides of that conversion. A
 * rectangle gets its points from a first drag or from SetRect; after that the hit part under the
 * mouse decides whether a drag moves or resizes it. Tests that touch grips select the rectangle
 * and draw it once beforehand, because drawing places the grips.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "camera/display/ObjectContainer.h"
#include "camera/display/TrackRectangle.h"

namespace {

const cv::Vec3b kBlue(255, 0, 0);
const cv::Vec3b kWhite(255, 255, 255);

// A crop rectangle drawn by a first drag from a to b (canvas pixels).
void FirstDrag(CTrackRectangle& r, cv::Point a, cv::Point b, float zoom = 1.0f)
{
    r.OnLButtonDown(0, a.x, a.y, zoom);
    r.OnMouseMove(0, b.x, b.y, zoom);
    r.OnLButtonUp(0, b.x, b.y, zoom);
}

std::vector<cv::Point2f> Box(float l, float t, float r, float b)
{
    return {{l, t}, {r, b}};
}

} // namespace

// Below zoom 1 a canvas pixel covers a block of picture pixels and the position is the middle of
// that block: at 0.5, 100 becomes 100 * 2 + 1 = 201, and at 0.125, 10 becomes 80 + 4 = 84. From
// zoom 1 up it is a plain division.
TEST(DrawObjects, CanvasPositionsBecomePicturePositions)
{
    struct Case {
        int x, y;
        float zoom;
        cv::Point2f image;
    } const cases[] = {
        {100, 40, 0.5f, {201, 81}}, {100, 40, 0.25f, {402, 162}}, {10, 10, 0.125f, {84, 84}},
        {100, 40, 1.0f, {100, 40}}, {100, 40, 2.0f, {50, 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanvasToImage(c.x, c.y, c.zoom), c.image) << c.zoom;
    }
    // The first drag of a crop rectangle is anchored there.
    CTrackRectangle r;
    r.OnLButtonDown(0, 100, 40, 0.5f);
    ASSERT_EQ(r.Points().size(), 1u);
    EXPECT_EQ(r.Points()[0], cv::Point2f(201, 81));
}

TEST(DrawObjects, PointsRectRoundsHalfAwayAndBoundsAreFloats)
{
    EXPECT_EQ(PointsRect({}, 1.0f), (RECT{}));
    EXPECT_EQ(PointsRect({{10.5f, 3.2f}, {2.4f, 7.5f}}, 1.0f), (RECT{2, 3, 11, 8}));
    // The zoom is applied before rounding: -3.5 * 0.5 = -1.75 gives -2, and 21 * 0.5 = 10.5 gives
    // 11. The corners may come in either order, and no points at all give an all-zero rectangle.
    EXPECT_EQ(PointsRect({{-10.5f, -3.5f}, {21, 7}}, 0.5f), (RECT{-5, -2, 11, 4}));
    const PointsExtent e = PointsBounds({{3, 9}, {-1.5f, 4}, {2, 12}});
    EXPECT_EQ(e.minX, -1.5f);
    EXPECT_EQ(e.maxX, 3.0f);
    EXPECT_EQ(e.minY, 4.0f);
    EXPECT_EQ(e.maxY, 12.0f);
}

TEST(DrawObjects, BlendKeyedLeavesKeyGreyOut)
{
    cv::Mat dst(1, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat src(1, 3, CV_8UC3);
    src.at<cv::Vec3b>(0, 0) = cv::Vec3b(kKeyGrey, kKeyGrey, kKeyGrey);
    src.at<cv::Vec3b>(0, 1) = cv::Vec3b(200, 0, 100);
    src.at<cv::Vec3b>(0, 2) = cv::Vec3b(200, 0, 101);
    cv::Mat opaque = dst.clone(), half = dst.clone();
    // The last argument is the share of the destination that is kept, so 0 copies the source
    // outright, except where all three channels hold the key grey.
    BlendKeyed(opaque, src, RECT{0, 0, 3, 1}, 0.0f);
    EXPECT_EQ(opaque.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(opaque.at<cv::Vec3b>(0, 1), cv::Vec3b(200, 0, 100));
    BlendKeyed(half, src, RECT{0, 0, 2, 1}, 0.5f);
    // Half of each side: (200 + 10) / 2 = 105, (0 + 20) / 2 = 10, (100 + 30) / 2 = 65.
    EXPECT_EQ(half.at<cv::Vec3b>(0, 1), cv::Vec3b(105, 10, 65));
    EXPECT_EQ(half.at<cv::Vec3b>(0, 2), cv::Vec3b(10, 20, 30)) << "outside the region";
}

TEST(TrackRectangle, ShortFirstDragsAreLengthened)
{
    // Each side shorter than 10 is stretched to 10 in the direction of the drag, and a side of
    // zero counts as going left or up. Releasing at (103, 100) therefore gives 10 to the right but
    // 10 upwards, from 100 to 90.
    struct Case {
        const char* name;
        cv::Point release;
        RECT rect;
    } const cases[] = {
        {"click and release: up and left", {100, 100}, {90, 90, 100, 100}},
        {"3 right, same height: right and up", {103, 100}, {100, 90, 110, 100}},
        {"long drag kept", {160, 140}, {100, 100, 160, 140}},
        {"short down-left", {96, 104}, {90, 100, 100, 110}},
    };
    for (const Case& c : cases) {
        CTrackRectangle r;
        FirstDrag(r, {100, 100}, c.release);
        EXPECT_EQ(r.GetRect(), c.rect) << c.name;
        EXPECT_TRUE(r.IsDefined() && r.IsSelected()) << c.name;
    }
}

TEST(TrackRectangle, FirstDragIsClampedToTheShownPicture)
{
    // The owner is declared ahead of the rectangles that receive its address, so it outlives them.
    CObjectContainer owner;
    owner.OnSize(800, 600);
    owner.SetImage(cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(0)));
    struct Case {
        const char* name;
        cv::Point release;
        RECT rect;
    } const cases[] = {
        {"past the left edge", {-20, 200}, {0, 100, 100, 200}},
        {"past the right edge", {700, 200}, {100, 100, 640, 200}},
        {"past the bottom", {200, 900}, {100, 100, 200, 480}},
    };
    for (const Case& c : cases) {
        CTrackRectangle r;
        r.SetOwner(&owner);
        FirstDrag(r, {100, 100}, c.release);
        EXPECT_EQ(r.GetRect(), c.rect) << c.name;
    }
    CTrackRectangle free;
    FirstDrag(free, {100, 100}, {700, 200});
    EXPECT_EQ(free.GetRect(), (RECT{100, 100, 700, 200})) << "no owner, no picture: not clamped";
}

TEST(TrackRectangle, GripResizeStopsAtTheMinimumAndRecovers)
{
    CTrackRectangle r;
    std::vector<cv::Point2f> p = Box(100, 100, 200, 200);
    // The arguments after the zoom are the previous and the new mouse position, then the hit part.
    // The step of -90 takes the right side from 200 to 110.
    r.MoveResize(p, 1.0f, 199, 150, 109, 150, 3);  // to width 10: allowed
    EXPECT_EQ(PointsRect(p, 1.0f), (RECT{100, 100, 110, 200}));
    r.MoveResize(p, 1.0f, 109, 150, 105, 150, 3);  // width 6: refused
    EXPECT_EQ(PointsRect(p, 1.0f), (RECT{100, 100, 110, 200}));
    // The refused step is dropped, not saved up: the right side goes from 110 by the full +20 to
    // 130, although the mouse is now 5 pixels away from it instead of 1.
    r.MoveResize(p, 1.0f, 105, 150, 125, 150, 3);  // back to the right
    EXPECT_EQ(PointsRect(p, 1.0f), (RECT{100, 100, 130, 200}));
    r.MoveResize(p, 2.0f, 0, 0, 40, 20, kHitBody);  // the body moves by the step / zoom
    EXPECT_EQ(PointsRect(p, 1.0f), (RECT{120, 110, 150, 210}));
    r.MoveResize(p, 1.0f, 0, 0, 40, 20, kHitNone);
    EXPECT_EQ(PointsRect(p, 1.0f), (RECT{120, 110, 150, 210}));
}

TEST(TrackRectangle, KeepAspectResizesByTheRatio)
{
    CTrackRectangle r;
    std::vector<cv::Point2f> p = Box(0, 0, 200, 100);
    // The box is twice as wide as high, so +20 in width brings +10 in height even though the mouse
    // did not move vertically.
    r.MoveResizeKeepAspect(p, 1.0f, 199, 99, 219, 99, 4);
    EXPECT_EQ(PointsRect(p, 1.0f), (RECT{0, 0, 220, 110}));

    struct Case {
        const char* name;
        std::vector<cv::Point2f> box;
        int hit;
        RECT rect;
    } const flat[] = {
        {"no width, grip 3", Box(50, 50, 50, 150), 3, {50, 50, 70, 150}},
        {"no height, grip 4", Box(50, 50, 150, 50), 4, {50, 50, 170, 60}},
        {"a point, grip 0 (grows, so allowed)", Box(50, 50, 50, 50), 0, {50, 50, 70, 60}},
    };
    // A box without width or height has no usable ratio, and dividing by it would put infinities
    // or NaN into the points. The expected rectangles show the plain mouse step applied instead:
    // grip 4 on the flat box adds 20 and 10. With grip 0 on a single point the first corner passes
    // the second, and PointsRect sorts them again.
    for (const Case& c : flat) {
        std::vector<cv::Point2f> q = c.box;
        r.MoveResizeKeepAspect(q, 1.0f, 0, 0, 20, 10, c.hit);
        for (const cv::Point2f& point : q)
            ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y)) << c.name;
        EXPECT_EQ(PointsRect(q, 1.0f), c.rect) << c.name;
    }
}

// The last two arguments are the picture's width and height before the turn. Clockwise, (x, y)
// becomes (480 - 1 - y, x), so (10, 20) goes to (459, 10). The - 1 keeps the points on the same
// pixels that the image turns move. Points keep their order, so the first one need not be the
// top-left corner afterwards.
TEST(TrackRectangle, ViewTurnsMapThePoints)
{
    struct Case {
        const char* name;
        void (CDrawObject::*turn)(int, int, int, int);
        cv::Point2f a, b;
    } const cases[] = {
        {"clockwise", &CDrawObject::Rotate90, {459, 10}, {409, 110}},
        {"counter-clockwise", &CDrawObject::Rotate270, {20, 629}, {70, 529}},
        {"half round", &CDrawObject::Rotate180, {629, 459}, {529, 409}},
    };
    for (const Case& c : cases) {
        CTrackRectangle r;
        r.SetRect(10, 20, 110, 70, false);
        r.Select(true);
        (r.*c.turn)(0, 0, 640, 480);
        ASSERT_EQ(r.Points().size(), 2u);
        EXPECT_EQ(r.Points()[0], c.a) << c.name;
        EXPECT_EQ(r.Points()[1], c.b) << c.name;
        EXPECT_TRUE(r.IsSelected()) << c.name;
    }
}

TEST(TrackRectangle, HitPartsAndTheirCursors)
{
    CTrackRectangle r;
    r.SetRect(100, 100, 300, 200, false);
    r.Select(true);
    cv::Mat canvas(300, 400, CV_8UC3, cv::Scalar::all(0));
    r.Draw(canvas, RECT{0, 0, 400, 300}, 1.0f);  // places the grips
    // Grips are numbered clockwise from the top-left corner: even numbers are corners, odd ones
    // the middles of sides. They reach beyond the box, so (200, 92) still hits grip 1 although the
    // top is at 100.
    struct Case {
        cv::Point at;
        int hit;
        std::optional<CursorKind> cursor;
        bool own;
    } const cases[] = {
        {{100, 100}, 0, CursorKind::SizeNWSE, true}, {{200, 92}, 1, CursorKind::SizeNS, true},
        {{299, 100}, 2, CursorKind::SizeNESW, true}, {{305, 150}, 3, CursorKind::SizeWE, true},
        {{299, 199}, 4, CursorKind::SizeNWSE, true}, {{200, 205}, 5, CursorKind::SizeNS, true},
        {{100, 199}, 6, CursorKind::SizeNESW, true}, {{95, 150}, 7, CursorKind::SizeWE, true},
        {{150, 120}, kHitBody, CursorKind::SizeAll, true}, {{350, 250}, kHitNone, std::nullopt, false},
    };
    for (const Case& c : cases) {
        r.OnMouseMove(0, c.at.x, c.at.y, 1.0f);
        EXPECT_EQ(r.Hit(), c.hit) << c.at.x << "," << c.at.y;
        EXPECT_EQ(r.TakeCursorRequest(), c.cursor) << c.at.x << "," << c.at.y;
        EXPECT_EQ(r.HasCursor(c.at.x, c.at.y, 1.0f), c.own) << c.at.x << "," << c.at.y;
    }

    r.Select(false);
    r.OnMouseMove(0, 100, 100, 1.0f);
    EXPECT_EQ(r.TakeCursorRequest(), std::nullopt) << "an unselected rectangle leaves the cursor";
    EXPECT_FALSE(r.HasCursor(100, 100, 1.0f));

    // Before a first drag there is nothing to hit, and the rectangle claims the cursor with a
    // cross.
    CTrackRectangle undefined;
    undefined.OnMouseMove(0, 5, 5, 1.0f);
    EXPECT_EQ(undefined.TakeCursorRequest(), CursorKind::Cross);
    EXPECT_TRUE(undefined.HasCursor(5, 5, 1.0f));
}

TEST(TrackRectangle, GripDragResizesThroughTheMouse)
{
    CTrackRectangle r;
    r.SetRect(100, 100, 300, 200, false);
    r.Select(true);
    // The canvas is left unfilled because its pixels are not read; the drawing is needed only for
    // the grips.
    cv::Mat canvas(300, 400, CV_8UC3);
    r.Draw(canvas, RECT{0, 0, 400, 300}, 1.0f);
    r.OnMouseMove(0, 299, 150, 1.0f);  // over grip 3
    EXPECT_TRUE(r.OnLButtonDown(0, 299, 150, 1.0f));
    r.OnMouseMove(0, 330, 170, 1.0f);
    r.OnLButtonUp(0, 330, 170, 1.0f);
    // The side moves by the mouse step and does not jump to the mouse: 300 + (330 - 299) = 331.
    // Grip 3 ignores the 20 pixels of vertical movement.
    EXPECT_EQ(r.GetRect(), (RECT{100, 100, 331, 200}));
    EXPECT_FALSE(r.OnLButtonDown(0, 20, 20, 1.0f)) << "a press elsewhere deselects";
}

TEST(TrackRectangle, ATallOutlineIsTheSameOnEveryRowBetweenItsCorners)
{
    // Painted in slices of rows: no seam, gap or doubled row where they meet,
    // whatever the top's offset from the slices.
    for (const int top : {20, 37, 51}) {
        CTrackRectangle r;
        r.SetRect(60, top, 260, top + 400, false);
        cv::Mat canvas(480, 320, CV_8UC3, cv::Scalar::all(0));
        r.Draw(canvas, RECT{0, 0, 320, 480}, 1.0f);
        // A row 10 below the top holds only the two vertical sides, so it can stand for the rows
        // down to 10 above the bottom. Column 59 is the left side, one pixel outside the box's 60.
        const cv::Mat reference = canvas.row(top + 10);
        EXPECT_EQ(reference.at<cv::Vec3b>(0, 59), kBlue) << "the left side lies on the row";
        for (int y = top + 10; y < top + 390; ++y)
            ASSERT_EQ(cv::norm(canvas.row(y), reference, cv::NORM_INF), 0.0) << "top " << top << ", row " << y;
        EXPECT_EQ(canvas.at<cv::Vec3b>(top - 1, 160), kBlue) << "top edge";
        // The bottom is exclusive: the last row inside is top + 399, so the outline one pixel
        // outside lies on top + 400.
        EXPECT_EQ(canvas.at<cv::Vec3b>(top + 400, 160), kBlue) << "bottom edge";
    }
}

TEST(TrackRectangle, DrawsTheOutlineAndGripsOnlyWhenSelected)
{
    CTrackRectangle r;
    r.SetRect(100, 100, 300, 200, false);
    cv::Mat plain(300, 400, CV_8UC3, cv::Scalar::all(0));
    r.Draw(plain, RECT{0, 0, 400, 300}, 1.0f);
    EXPECT_EQ(plain.at<cv::Vec3b>(99, 150), kBlue) << "outline one pixel outside the box";
    EXPECT_EQ(plain.at<cv::Vec3b>(150, 200), cv::Vec3b(0, 0, 0)) << "inside untouched";
    EXPECT_EQ(plain.at<cv::Vec3b>(150, 99 - 3), cv::Vec3b(0, 0, 0)) << "outside untouched";
    // The same pixel is read again after selecting, where it has to be white.
    EXPECT_EQ(plain.at<cv::Vec3b>(100 + 3, 100 + 3), cv::Vec3b(0, 0, 0)) << "no grip";

    r.Select(true);
    cv::Mat selected(300, 400, CV_8UC3, cv::Scalar::all(0));
    r.Draw(selected, RECT{0, 0, 400, 300}, 1.0f);
    EXPECT_EQ(selected.at<cv::Vec3b>(100 + 3, 100 + 3), kWhite) << "grip 0 filled white";
    EXPECT_EQ(selected.at<cv::Vec3b>(100 - 5, 100), kBlue) << "grip border";

    // With the view scrolled, everything moves by the source corner.
    cv::Mat scrolled(300, 400, CV_8UC3, cv::Scalar::all(0));
    r.Draw(scrolled, RECT{50, 40, 450, 340}, 1.0f);
    // Pixels are addressed row first, so the source's top of 40 is taken off the first index and
    // its left of 50 off the second: grip 0 shows at row 63, column 53.
    EXPECT_EQ(scrolled.at<cv::Vec3b>(100 + 3 - 40, 100 + 3 - 50), kWhite);

    CTrackRectangle pending;  // no drag yet: nothing to draw
    cv::Mat empty(50, 50, CV_8UC3, cv::Scalar::all(0));
    pending.Draw(empty, RECT{0, 0, 50, 50}, 1.0f);
    EXPECT_EQ(cv::countNonZero(empty.reshape(1)), 0);
}
