// Grabbing for captures: fitting each camera's picture, the crop rectangle
// through the fitting, joining the cameras' pictures, and what a missing
// camera or picture gives.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/CaptureGrab.h"
#include "app/ui/FakeCameras.h"

namespace {

using fakes::CameraScript;
using fakes::FakeController;

const cv::Vec3b kWhite(255, 255, 255);

// Cameras by slot, set up as the window would, answering their scripts.
struct Rig {
    // The fake cameras get this map's address, so a test can fill or change a script after Make.
    // It is declared before the cameras and therefore destroyed after them.
    std::map<std::wstring, CameraScript> scripts;
    std::shared_ptr<ICameraController> doc, por, adv;
    SettingsRecord settings;

    // The id given to ShowVideo is also the key under which the tests store this camera's script.
    std::shared_ptr<ICameraController> Make(const std::wstring& id)
    {
        auto c = std::make_shared<FakeController>(0, &scripts, nullptr);
        c->ShowVideo(nullptr, id, L"", false, {});
        return c;
    }
    // Fixes these settings for all tests, so each test sets only the ones it varies.
    Rig()
    {
        settings.CUTPAGETYPE = 0;
        settings.COLOR = 0;
        settings.WaterMarkText.clear();
    }
    // Runs both stages in order: FetchGrab collects what the mode needs from the cameras, then
    // FinishGrab makes the output pictures from it. A camera that a test has not made is passed as
    // a null pointer.
    std::vector<cv::Mat> Grab(int mode)
    {
        settings.DeviceMode = mode;
        GrabInput in = FetchGrab(settings, doc, por, adv);
        return FinishGrab(in).images;
    }
};

cv::Mat Solid(int w, int h, cv::Scalar colour = cv::Scalar(90, 140, 200))
{
    // cv::Mat takes rows before columns, so height comes first here. Colours are in blue, green,
    // red order.
    return cv::Mat(h, w, CV_8UC3, colour);
}

TEST(CombineImages, ThreeCamerasTopRowBottomAlignedAboveTheDocument)
{
    // The upper row is 300 + 400 = 700 wide and 400 high, the taller of the two. With the 800 x
    // 500 document below, the result is 800 wide and 400 + 500 = 900 high. The additional picture
    // is 300 high, so it starts at row 400 - 300 = 100.
    cv::Mat document = Solid(800, 500, cv::Scalar(10, 10, 10));
    cv::Mat portrait = Solid(300, 400, cv::Scalar(0, 0, 200));
    cv::Mat additional = Solid(400, 300, cv::Scalar(0, 200, 0));
    const cv::Mat joined = CombineThreeImages(document, additional, portrait, CV_8UC3);
    ASSERT_EQ(joined.cols, 800);
    ASSERT_EQ(joined.rows, 900);
    // at() takes the row first, then the column.
    EXPECT_EQ(joined.at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 200));        // portrait from row 0
    EXPECT_EQ(joined.at<cv::Vec3b>(99, 300), kWhite);                   // above the additional
    EXPECT_EQ(joined.at<cv::Vec3b>(100, 300), cv::Vec3b(0, 200, 0));    // additional from row 100
    EXPECT_EQ(joined.at<cv::Vec3b>(399, 699), cv::Vec3b(0, 200, 0));
    EXPECT_EQ(joined.at<cv::Vec3b>(200, 750), kWhite);                  // right of the band
    EXPECT_EQ(joined.at<cv::Vec3b>(400, 0), cv::Vec3b(10, 10, 10));     // document from row 400
}

TEST(CombineImages, GreyDocumentMakesTheJoinGreyAndPadsWhite)
{
    // The document is 200 wide and 100 high, the upper picture 120 x 50, so the join is 200 x 150.
    // Column 150 lies right of the upper picture in row 10, but inside the document in row 120.
    cv::Mat document(100, 200, CV_8UC1, cv::Scalar(40));
    cv::Mat upper = Solid(120, 50);
    const cv::Mat joined = CombineTwoImages(document, upper, CV_8UC1);
    ASSERT_EQ(joined.type(), CV_8UC1);
    ASSERT_EQ(joined.size(), cv::Size(200, 150));
    EXPECT_EQ(upper.channels(), 1);  // converted in place
    EXPECT_EQ(joined.at<uchar>(10, 150), 255);
    EXPECT_EQ(joined.at<uchar>(120, 150), 40);

    // One empty picture makes the whole result empty; the pictures that do exist are not returned
    // in its place.
    cv::Mat none;
    EXPECT_TRUE(CombineTwoImages(none, upper, CV_8UC1).empty());
    EXPECT_TRUE(CombineThreeImages(document, none, upper, CV_8UC1).empty());
}

TEST(ScaleRect, TruncatesEachSideByItsAxis)
{
    // The first factor is the vertical one: top and bottom are 10 * 1.5 = 15 and 15 * 1.5 = 22.5,
    // cut to 22. Left and right are 10 * 0.5 = 5 and 15 * 0.5 = 7.5, cut to 7.
    EXPECT_EQ(ScaleRect({10, 10, 15, 15}, 1.5, 0.5), (RECT{5, 15, 7, 22}));
}

// The document camera alone, whole frame kept: the output size is the fitted one.
struct FitCase {
    const char* name;
    // Width of both the preview and the served frame; their height is 1000 in each row.
    int previewWidth;
    int configured;
    // Zero or less switches the DPI step off: 150 and 300 dpi then still give 2000 x 2000.
    float refDpi;
    int xDpi, yDpi;
    cv::Size expected;
};
// Tables print as their case names, not as bytes.
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class DocumentFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(DocumentFit, SizeFollowsRatioWindowAndDpi)
{
    const FitCase& c = GetParam();
    Rig rig;
    rig.doc = rig.Make(L"DOC");
    rig.scripts[L"DOC"].width = c.previewWidth;
    rig.scripts[L"DOC"].height = 1000;
    rig.scripts[L"DOC"].frame = Solid(c.previewWidth, 1000);
    rig.settings.DocCamera.FrameWidth = c.configured;
    rig.settings.REFDPI = c.refDpi;
    rig.settings.XDPI = c.xDpi;
    rig.settings.YDPI = c.yDpi;
    const std::vector<cv::Mat> images = rig.Grab(0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size(), c.expected);
}

// A configured 2048 against 2046 is close enough to leave the picture alone, but against 2040 the
// ratio 2048 / 2040 makes the height 1003.9, rounded to 1004. In the last row the ratio 2 gives
// 2000 x 2000 and 150 / 300 dpi halves the width. The row names become part of the test names, so
// they must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, DocumentFit,
    ::testing::Values(FitCase{"InsideTheWindowKept", 2046, 2048, 0, 96, 96, {2046, 1000}},
                      FitCase{"OutsideTheWindowResized", 2040, 2048, 0, 96, 96, {2048, 1004}},
                      FitCase{"NoReferenceNoDpi", 1000, 2000, 0, 150, 300, {2000, 2000}},
                      FitCase{"NegativeReferenceNoDpi", 1000, 2000, -5, 150, 300, {2000, 2000}},
                      FitCase{"HalfDpiHalvesTheWidth", 1000, 2000, 300, 150, 300, {1000, 2000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SideCameraFit, PortraitShapedPictureSwapsTheFactors)
{
    Rig rig;
    rig.por = rig.Make(L"POR");
    CameraScript& s = rig.scripts[L"POR"];
    s.width = 400;
    s.height = 500;
    // The factors come from the preview size, 400 x 500, not from this picture. As the picture is
    // taller than wide, its width takes the vertical factor and its height the horizontal one: 400
    // * 1.2 = 480 and 600 * 1.5 = 900.
    s.cuts = {Solid(400, 600)};
    rig.settings.PortraitCamera.FrameWidth = 600;   // rx 1.5
    rig.settings.PortraitCamera.FrameHeight = 600;  // ry 1.2
    rig.settings.REFDPI = 300;                      // modes 1 and 2 ignore it
    rig.settings.XDPI = 150;
    const std::vector<cv::Mat> images = rig.Grab(1);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size(), cv::Size(480, 900));  // fx 1.2, fy 1.5
}

// A red square in a grey frame, the crop rectangle drawn around it on the
// preview: after fitting (with DPI) the cut holds the square alone.
cv::Mat SquareFrame(cv::Size size, cv::Rect square)
{
    cv::Mat m = Solid(size.width, size.height, cv::Scalar(128, 128, 128));
    m(square).setTo(cv::Scalar(0, 0, 255));
    return m;
}

// Counts the pixels that are clearly red. The loose thresholds still accept slight blending from
// resizing, while the grey of 128 fails the first one. The image must have pixels, or the division
// is 0 / 0.
double RedShare(const cv::Mat& image)
{
    int red = 0;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
            red += p[2] > 200 && p[1] < 60;
        }
    return static_cast<double>(red) / static_cast<double>(image.total());
}

TEST(CropRectangle, KeepsItsContentThroughFittingWithDpi)
{
    const cv::Rect square(100, 300, 200, 100);
    for (int mode : {0, 3}) {
        SCOPED_TRACE(mode);
        Rig rig;
        rig.doc = rig.Make(L"DOC");
        CameraScript& s = rig.scripts[L"DOC"];
        // Taller than wide, so the picture-in-picture rule's axes matter.
        s.width = 400;
        s.height = 600;
        s.frame = SquareFrame({400, 600}, square);
        s.selection = true;
        // A RECT holds the right and bottom edges, not a width and height: the square becomes 100,
        // 300, 300, 400.
        s.selectionRect = {square.x, square.y, square.x + square.width, square.y + square.height};
        rig.settings.CUTPAGETYPE = 2;
        rig.settings.TwoImagesInOne = 1;
        rig.settings.DocCamera.FrameWidth = 800;    // rx 2
        rig.settings.DocCamera.FrameHeight = 900;   // ry 1.5
        // The DPI factors are 100 / 200 = 0.5 across and 300 / 200 = 1.5 down. As they differ, a
        // crop rectangle scaled by the wrong axis would miss the square and take in grey.
        rig.settings.REFDPI = 200;
        rig.settings.XDPI = 100;
        rig.settings.YDPI = 300;
        const std::vector<cv::Mat> images = rig.Grab(mode);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_GT(RedShare(images[0]), 0.97);
        // Guards against a tiny cut from inside the square, which would be all red too: more than
        // 10000 pixels must remain.
        EXPECT_GT(images[0].total(), square.area() / 2u);
    }
}

TEST(GrabNothing, MissingCameraOrEmptyPictureGivesNoImage)
{
    for (int mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(mode);
        // All three camera pointers are null here, and each mode must answer with an empty list.
        Rig none;
        EXPECT_TRUE(none.Grab(mode).empty());

        // Every camera there, none with a picture.
        Rig empty;
        empty.doc = empty.Make(L"DOC");
        empty.por = empty.Make(L"POR");
        empty.adv = empty.Make(L"ADV");
        empty.settings.TwoImagesInOne = 0;
        EXPECT_TRUE(empty.Grab(mode).empty());
    }
}

TEST(GrabJoin, DocumentAndPortraitJoinedAboveWithoutPictureInPicture)
{
    Rig rig;
    rig.doc = rig.Make(L"DOC");
    rig.por = rig.Make(L"POR");
    // The portrait's 100 rows go above the document's 480, which gives 580. Row 50, column 400
    // lies beside the 200 wide portrait, in the white padding.
    rig.scripts[L"DOC"].frame = Solid(640, 480, cv::Scalar(20, 20, 20));
    rig.scripts[L"POR"].cuts = {Solid(200, 100, cv::Scalar(0, 0, 250))};
    rig.scripts[L"POR"].width = 200;
    rig.scripts[L"POR"].height = 100;
    rig.settings.TwoImagesInOne = 0;
    const std::vector<cv::Mat> images = rig.Grab(3);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].size(), cv::Size(640, 580));
    EXPECT_EQ(images[0].at<cv::Vec3b>(50, 400), kWhite);

    // Without a portrait picture the document comes alone.
    rig.scripts[L"POR"].cuts.clear();
    const std::vector<cv::Mat> alone = rig.Grab(3);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].size(), cv::Size(640, 480));
}

} // namespace
