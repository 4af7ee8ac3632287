/*
 * Drives CObjectContainer the way a window would, with sizes, pictures and mouse messages, and
 * checks the resulting view and drawn pixels. Three coordinate systems meet here: client pixels of
 * the 800 x 450 surface, canvas pixels of the zoomed picture (the source rectangle), and picture
 * pixels (the crop rectangle and the box). A Surface starts in fit mode, so a test that needs
 * panning has to zoom in first. Objects on the surface take part in the same mouse messages, which
 * is why several tests check the active object as well.
 */
#include <gtest/gtest.h>

#include "camera/display/ObjectContainer.h"
#include "camera/display/Pictures.h"
#include "camera/display/ViewGeometry.h"

using displaytest::Gradient;
using displaytest::Same;

namespace {

// A surface of 800 x 450 showing a 1600 x 1200 picture (fit scale 0.375).
struct Surface {
    CObjectContainer s;
    cv::Mat picture = Gradient(1600, 1200);

    Surface()
    {
        s.OnSize(800, 450);
        s.SetImage(picture);
    }
    void ZoomTo(float zoom)
    {
        // Stops at the first zoom step that is not below the target, so the zoom equals the target
        // only when that is itself a step, as 1 and 2 are.
        while (s.Zoom() < zoom)
            s.ZoomIn();
    }
    // The picture point under client point (x, y).
    cv::Point2f Under(int x, int y) const
    {
        // Client to canvas to picture: in fit mode client x 200 is canvas x 0 - 100 + 200 = 100,
        // and 100 / 0.375 = 266.7 in the picture.
        const RECT& src = s.SourceRect();
        const RECT& dst = s.DestinationRect();
        return cv::Point2f((src.left - dst.left + x) / s.Zoom(), (src.top - dst.top + y) / s.Zoom());
    }
    void Drag(cv::Point from, cv::Point to)
    {
        s.OnLButtonDown(0, from.x, from.y);
        s.OnMouseMove(0, to.x, to.y);
        s.OnLButtonUp(0, to.x, to.y);
    }
};

cv::Vec3b At(const cv::Mat& m, int x, int y)
{
    return m.at<cv::Vec3b>(y, x);
}

} // namespace

TEST(ObjectContainer, FirstPictureFitsAndSameSizeKeepsTheView)
{
    Surface t;
    EXPECT_EQ(t.s.Zoom(), 0.375f);
    EXPECT_TRUE(t.s.FitMode());
    // The height limits the fit: 450 / 1200 = 0.375 against 800 / 1600 = 0.5. The picture is 600
    // wide, which leaves 100 white columns on either side.
    EXPECT_EQ(t.s.DestinationRect(), (RECT{100, 0, 700, 450}));
    const cv::Mat& scene = t.s.DrawScene();
    EXPECT_EQ(At(scene, 50, 200), cv::Vec3b(255, 255, 255)) << "white beside the picture";

    t.ZoomTo(2.0f);
    t.Drag({400, 200}, {300, 150});
    // A copy, so that it still holds the old view after SetImage.
    const RECT panned = t.s.SourceRect();
    t.s.SetImage(Gradient(1600, 1200));
    EXPECT_EQ(t.s.Zoom(), 2.0f);
    EXPECT_EQ(t.s.SourceRect(), panned);

    t.s.SetImage(Gradient(800, 900));
    EXPECT_TRUE(t.s.FitMode());
    // A new size fits again: the smaller of 800 / 800 and 450 / 900 is 0.5, giving 400 x 450
    // pixels centred from x = 200.
    EXPECT_EQ(t.s.Zoom(), 0.5f);
    EXPECT_EQ(t.s.DestinationRect(), (RECT{200, 0, 600, 450}));
}

TEST(ObjectContainer, PicturesOfOtherKindsAreRefused)
{
    Surface t;
    const cv::Mat refused[] = {cv::Mat(), cv::Mat(10, 10, CV_16UC1), cv::Mat(10, 10, CV_8UC2),
                               cv::Mat(10, 10, CV_32FC3), cv::Mat(10, 10, CV_8UC4)};
    for (const cv::Mat& m : refused) {
        EXPECT_FALSE(t.s.SetImage(m)) << m.type();
        // A refused picture leaves the former one in place.
        EXPECT_EQ(t.s.ImageWidth(), 1600);
    }
    CObjectContainer grey;
    grey.OnSize(100, 100);
    ASSERT_TRUE(grey.SetImage(cv::Mat(50, 50, CV_8UC1, cv::Scalar(77))));
    EXPECT_EQ(At(grey.DrawScene(), 50, 50), cv::Vec3b(77, 77, 77));

    CObjectContainer blank;
    blank.OnSize(30, 20);
    // Comparing gives a mask that is nonzero wherever a channel is not 255; reshape(1) is needed
    // because countNonZero takes one channel.
    EXPECT_EQ(cv::countNonZero(blank.DrawScene().reshape(1) != 255), 0) << "white before a picture";
    CObjectContainer sizeless;
    EXPECT_TRUE(sizeless.DrawScene().empty());
    EXPECT_TRUE(sizeless.SetImage(Gradient(40, 30))) << "a picture before the first size is kept";
    sizeless.OnSize(20, 15);
    EXPECT_EQ(sizeless.Zoom(), 0.5f);
}

TEST(ObjectContainer, WheelKeepsThePicturePointUnderTheMouse)
{
    Surface t;
    t.ZoomTo(1.0f);
    t.s.OnMouseMove(0, 300, 200);
    const cv::Point2f before = t.Under(300, 200);
    // At a whole zoom of 2 or more a canvas pixel is at most half a picture pixel, so a tolerance
    // of one leaves room for rounding.
    for (int i = 0; i < 3; ++i) {  // 2, 3, 4
        t.s.OnMouseWheel(0, 120, 300, 200);
        const cv::Point2f now = t.Under(300, 200);
        EXPECT_NEAR(now.x, before.x, 1.0) << t.s.Zoom();
        EXPECT_NEAR(now.y, before.y, 1.0) << t.s.Zoom();
    }
    EXPECT_EQ(t.s.Zoom(), 4.0f);
    t.s.OnMouseWheel(0, -120, 300, 200);
    EXPECT_EQ(t.s.Zoom(), 3.0f);
    // Near the edge the view is clamped instead: the corner stays in view.
    t.s.OnMouseMove(0, 110, 10);
    t.s.FitToWindow();
    t.s.OnMouseWheel(0, 120, 110, 10);
    EXPECT_EQ(t.s.Zoom(), 0.5f);
    // Keeping x would need a negative left edge: picture x 26.7 is canvas x 13.3 at zoom 0.5, and
    // 13.3 - 110 is below 0.
    EXPECT_EQ(t.s.SourceRect().left, 0);
    // Vertically there is room, as 13.3 - 10 gives a top of about 3. One canvas pixel is two
    // picture pixels at zoom 0.5, hence the tolerance of 2.
    EXPECT_NEAR(t.Under(110, 10).y, 10 / 0.375, 2.0) << "up to a canvas pixel";

    t.s.EnableZoom(false);
    EXPECT_TRUE(t.s.FitMode());
    t.s.OnMouseWheel(0, 120, 300, 200);
    EXPECT_EQ(t.s.Zoom(), 0.375f) << "zoom switched off";
    t.s.EnableZoom(true);
    t.s.OnMouseWheel(0, 120, 900, 200);
    EXPECT_EQ(t.s.Zoom(), 0.375f) << "outside the client";
}

TEST(ObjectContainer, PanningClampsAndNeverHappensInFitMode)
{
    Surface t;
    t.Drag({400, 200}, {100, 50});
    EXPECT_EQ(t.s.SourceRect(), (RECT{0, 0, 600, 450})) << "fit mode does not pan";

    t.ZoomTo(2.0f);
    t.Drag({400, 200}, {4400, 4200});
    EXPECT_EQ(t.s.SourceRect(), (RECT{0, 0, 800, 450})) << "stops at the top-left edge";
    t.Drag({400, 200}, {-9600, -9800});
    // At zoom 2 the canvas is 3200 x 2400, so the source can start no further than 3200 - 800 =
    // 2400 and 2400 - 450 = 1950.
    EXPECT_EQ(t.s.SourceRect(), (RECT{2400, 1950, 3200, 2400})) << "stops at the bottom-right edge";

    // Moves 37 pixels back from the right edge to left = 2363; the upward part of the drag is
    // clamped, as the view is already at the bottom.
    t.Drag({400, 200}, {437, 181});
    cv::Mat fresh(450, 800, CV_8UC3);
    RenderZoomed(t.picture, 2.0f, fresh, t.s.SourceRect());
    EXPECT_TRUE(Same(t.s.ViewCanvas()(cv::Rect(0, 0, 800, 450)), fresh)) << "panned view renders as a full one";
}

TEST(ObjectContainer, ViewTurnKeepsTheCentredPoint)
{
    Surface t;
    t.ZoomTo(2.0f);
    t.Drag({400, 200}, {300, 300});
    const RECT& s = t.s.SourceRect();
    // The centre in picture pixels, worked out before the turn changes the source rectangle.
    const int ix = RoundHalfAway(((s.left + s.right) / 2) / 2.0), iy = RoundHalfAway(((s.top + s.bottom) / 2) / 2.0);
    t.s.SetTrackRect(RECT{10, 20, 110, 70}, false);
    ASSERT_TRUE(t.s.RotateView90());
    EXPECT_EQ(t.s.ImageWidth(), 1200);
    EXPECT_EQ(t.s.ImageHeight(), 1600);
    const cv::Point2f centre = t.Under(400, 225);
    // A clockwise turn takes (x, y) to (height - 1 - y, x), with the height of 1200 from before
    // the turn.
    EXPECT_NEAR(centre.x, 1200 - 1 - iy, 1.0);
    EXPECT_NEAR(centre.y, ix, 1.0);
    RECT crop;
    ASSERT_TRUE(t.s.GetTrackRect(crop));
    // The same mapping swaps the sides: left = 1199 - 70 = 1129, right = 1199 - 20 = 1179, and the
    // old x range 10 to 110 becomes the y range.
    EXPECT_EQ(crop, (RECT{1129, 10, 1179, 110}));

    EXPECT_TRUE(t.s.SetImage(RotateImage90(t.picture)));
    EXPECT_EQ(t.s.Zoom(), 2.0f) << "the turned frame keeps the view";
}

TEST(ObjectContainer, ClickOnEmptyAreaKeepsTheActiveObject)
{
    Surface t;
    t.s.CreateTrackRect();
    CDrawObject* pending = t.s.ActiveObject();
    ASSERT_EQ(pending, t.s.TrackRect());
    // The first drag draws the rectangle, in picture pixels.
    t.Drag({200, 100}, {300, 200});
    RECT crop;
    ASSERT_TRUE(t.s.GetTrackRect(crop));
    EXPECT_EQ(crop, (RECT{268, 268, 534, 534}));
    EXPECT_TRUE(t.s.TrackRect()->IsSelected());

    // This point lies on the picture but outside the rectangle, which spans client x 200 to 300
    // and y 100 to 200.
    t.s.OnLButtonDown(0, 650, 400);
    t.s.OnLButtonUp(0, 650, 400);
    EXPECT_EQ(t.s.ActiveObject(), pending);
    EXPECT_FALSE(t.s.TrackRect()->IsSelected());

    // The click above deselected it, so it is selected again to give the double click something to
    // undo.
    t.s.TrackRect()->Select(true);
    t.s.OnLButtonDblClk(0, 10, 10);
    EXPECT_FALSE(t.s.TrackRect()->IsSelected()) << "a double click deselects";
}

TEST(ObjectContainer, RightDragReplacesAnExistingCropRectangleOnly)
{
    Surface t;
    EXPECT_FALSE(t.s.OnRButtonDown(0, 200, 100));
    t.s.OnMouseMove(0, 300, 200);
    t.s.OnRButtonUp(0, 300, 200);
    EXPECT_EQ(t.s.TrackRect(), nullptr);
    EXPECT_EQ(t.s.ActiveObject(), nullptr);

    t.s.SetTrackRect(RECT{0, 0, 100, 100}, true);
    EXPECT_TRUE(t.s.OnRButtonDown(0, 200, 100));
    t.s.OnMouseMove(0, 300, 200);
    t.s.OnRButtonUp(0, 300, 200);
    RECT crop;
    ASSERT_TRUE(t.s.GetTrackRect(crop));
    // The same corners as a left drag gives between these two client points.
    EXPECT_EQ(crop, (RECT{268, 268, 534, 534}));
    EXPECT_EQ(t.s.SourceRect(), (RECT{0, 0, 600, 450})) << "the view does not pan";
}

TEST(ObjectContainer, RemovedActiveObjectsAreNotReached)
{
    Surface t;
    t.s.CreateTrackRect();
    t.s.RemoveTrackRect();
    EXPECT_EQ(t.s.ActiveObject(), nullptr);
    t.Drag({200, 100}, {300, 200});

    t.s.SetSubImageRect(0, 0, 400, 300);
    t.s.SubImageBox()->SetPicture(t.picture.data, 16, 12);
    // Client (150, 50) is picture (133, 133), inside the box, so the box is now being dragged.
    t.s.OnLButtonDown(0, 150, 50);
    ASSERT_EQ(t.s.ActiveObject(), t.s.SubImageBox());
    // Removed in mid-drag: the move and release that follow must not reach the deleted box.
    t.s.RemoveSubImageBox();
    t.s.OnMouseMove(0, 160, 60);
    t.s.OnLButtonUp(0, 160, 60);

    t.s.SetWaterMark(WaterMarkParams{});
    t.s.RemoveWaterMark();
    t.s.OnMouseMove(0, 170, 70);
    EXPECT_EQ(t.s.ActiveObject(), nullptr);
}

TEST(ObjectContainer, ObjectInfoAndMessages)
{
    Surface t;
    RECT r{1, 2, 3, 4};
    WaterMarkParams w;
    EXPECT_FALSE(t.s.GetObjectInfo(0, r));
    EXPECT_FALSE(t.s.GetObjectInfo(1, r));
    EXPECT_FALSE(t.s.GetObjectInfo(2, w));
    EXPECT_EQ(r, (RECT{1, 2, 3, 4})) << "untouched without the object";

    t.s.SetTrackRect(RECT{5, 6, 70, 80}, false);
    t.s.SetSubImageRect(10, 20, 30, 40);
    EXPECT_TRUE(t.s.GetObjectInfo(0, r));
    EXPECT_EQ(r, (RECT{5, 6, 70, 80}));
    EXPECT_TRUE(t.s.GetObjectInfo(1, r));
    EXPECT_EQ(r, (RECT{10, 20, 30, 40}));
    // The type of the second argument has to suit the object asked for, as well as the object
    // being there.
    EXPECT_FALSE(t.s.GetObjectInfo(2, r)) << "a watermark is no rectangle";
    EXPECT_FALSE(t.s.GetObjectInfo(0, w));

    EXPECT_EQ(t.s.OnSetImage(0, 0), 1);
    const cv::Mat second = Gradient(8, 6);
    // With a nonzero second argument the first points to pixels for the box, and the second packs
    // height above width: (6 << 16) | 8 is 8 wide and 6 high.
    EXPECT_EQ(t.s.OnSetImage(reinterpret_cast<WPARAM>(second.data), (6 << 16) | 8), 0);
    EXPECT_TRUE(Same(t.s.SubImageBox()->Picture(), second));
    const cv::Mat small = Gradient(40, 30);
    // With a zero second argument the first points to a cv::Mat that becomes the main picture.
    EXPECT_EQ(t.s.OnSetImage(reinterpret_cast<WPARAM>(&small), 0), 0);
    EXPECT_EQ(t.s.ImageWidth(), 40);

    EXPECT_EQ(t.s.OnDrawToImage(nullptr), 1);
    cv::Mat none;
    EXPECT_EQ(t.s.OnDrawToImage(&none), 1);
    cv::Mat grey(30, 40, CV_8UC1, cv::Scalar(0));
    EXPECT_EQ(t.s.OnDrawToImage(&grey), 1);
    EXPECT_EQ(cv::countNonZero(grey), 0) << "nothing drawn into a frame of another kind";
    cv::Mat frame(30, 40, CV_8UC3, cv::Scalar::all(0));
    EXPECT_EQ(t.s.OnDrawToImage(&frame), 0);
    // The box {10, 20, 30, 40} reaches below the 30-row frame, so only its rows 20 to 29 can be
    // drawn.
    EXPECT_NE(cv::countNonZero(frame(cv::Rect(10, 20, 20, 10)).reshape(1)), 0) << "the box is in the frame";
    EXPECT_EQ(cv::countNonZero(frame(cv::Rect(0, 0, 40, 20)).reshape(1)), 0) << "and nothing else";
}

TEST(ObjectContainer, RepaintsAreCollectedInClientPixels)
{
    Surface t;
    t.ZoomTo(2.0f);
    // Drops the repaints that zooming asked for, so that only the one below is counted.
    t.s.TakeInvalidRects();
    const RECT s = t.s.SourceRect(), d = t.s.DestinationRect();
    t.s.InvalidateImageRect(RECT{s.left + 10, s.top + 20, s.left + 30, s.top + 40});
    const std::vector<RECT> rects = t.s.TakeInvalidRects();
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], (RECT{d.left + 10, d.top + 20, d.left + 30, d.top + 40}));
    EXPECT_TRUE(t.s.TakeInvalidRects().empty());
    for (int i = 0; i < 1000; ++i)
        t.s.SetImage(t.picture);
    EXPECT_LE(t.s.TakeInvalidRects().size(), 32u) << "nobody painting keeps no growing list";
}

TEST(ObjectContainer, OverlayUsesItsRasterOperation)
{
    CObjectContainer s;
    s.OnSize(40, 30);
    s.SetImage(cv::Mat(30, 40, CV_8UC3, cv::Scalar(10, 20, 30)));
    struct Case {
        DWORD rop;
        cv::Vec3b expected;
    } const cases[] = {
        {SRCCOPY, {200, 100, 0}}, {SRCINVERT, {10 ^ 200, 20 ^ 100, 30}}, {SRCPAINT, {10 | 200, 20 | 100, 30}},
        {SRCAND, {10 & 200, 20 & 100, 0}},
    };
    // Each overlay replaces the one before and is combined with the picture itself: SRCINVERT
    // gives 10 ^ 200 = 194, untouched by the earlier SRCCOPY.
    for (const Case& c : cases) {
        ASSERT_TRUE(s.SetOverlayImage(c.rop, cv::Mat(3, 4, CV_8UC3, cv::Scalar(200, 100, 0))));
        EXPECT_EQ(At(s.DrawScene(), 20, 15), c.expected) << std::hex << c.rop;
    }
    EXPECT_FALSE(s.SetOverlayImage(SRCCOPY, cv::Mat(3, 4, CV_16UC3)));
    EXPECT_TRUE(s.SetOverlayImage(SRCCOPY, cv::Mat()));
    EXPECT_EQ(At(s.DrawScene(), 20, 15), cv::Vec3b(10, 20, 30)) << "an empty picture removes the overlay";
}
