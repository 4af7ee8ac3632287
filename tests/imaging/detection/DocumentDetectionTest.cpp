#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/DeskScene.h"
#include "imaging/detection/DetectionTestSupport.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/OpenCvAdapters.h"

using namespace deskscene;
using detectiontest::Describe;
using detectiontest::DirectionGap;
using detectiontest::Outline;

namespace {

const cv::Size kFrame(1600, 1200);

// The capture pipeline's arguments.
constexpr const DetectionArguments& kArgs = kCaptureDetection;

bool Detect(cv::RotatedRect& r, const cv::Mat& frame)
{
    return DetectDocument(r, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, kArgs.minAreaRatio, frame,
                          kArgs.thresholdFactor);
}

bool DetectAll(std::vector<cv::RotatedRect>& r, const cv::Mat& frame)
{
    return DetectDocuments(r, kArgs.medianAperture, kArgs.sobelAperture, kArgs.scale, kArgs.minAreaRatio, frame,
                           kArgs.thresholdFactor);
}

// At scale 0.2 one working pixel is 5 frame pixels. The centre comes out
// within 1.5 pixels (a working pixel mapped back without its half-pixel offset
// would already miss by 2), each side within about two working pixels (the
// detector takes the derivative aperture off each side, which need not match
// the width of the edge).
void ExpectMatches(const cv::RotatedRect& found, const cv::RotatedRect& truth, const std::string& what)
{
    const auto f = Describe(found);
    const auto t = Describe(truth);
    EXPECT_NEAR(f.centre.x, t.centre.x, 1.5) << what;
    EXPECT_NEAR(f.centre.y, t.centre.y, 1.5) << what;
    EXPECT_NEAR(f.longSide, t.longSide, 12.0) << what;
    EXPECT_NEAR(f.shortSide, t.shortSide, 12.0) << what;
    EXPECT_LT(DirectionGap(f.longDirection, t.longDirection), 1.0f) << what;
    EXPECT_GE(found.angle, -90.0f) << what;
    EXPECT_LT(found.angle, 0.0f) << what;
}

} // namespace

TEST(DocumentDetection, FindsOnePageOnATexturedDesk)
{
    struct Case {
        const char* name;
        Quad page;
    };
    const Quad keystone{cv::Point2f(420, 260), {1230, 300}, {1180, 1010}, {380, 960}};
    const Case cases[] = {
        {"upright", RotatedQuad({800, 600}, {700, 950}, 0)},
        {"turned 12", RotatedQuad({820, 590}, {700, 950}, 12)},
        {"turned -35", RotatedQuad({760, 620}, {900, 640}, -35)},
        {"turned 80", RotatedQuad({800, 600}, {640, 900}, 80)},
        {"keystone", keystone},
    };
    for (const Case& c : cases) {
        const cv::Mat frame = Frame(kFrame, c.page);
        cv::RotatedRect found;
        ASSERT_TRUE(Detect(found, frame)) << c.name;
        ExpectMatches(found, Outline(c.page), c.name);
        std::vector<cv::RotatedRect> all;
        ASSERT_TRUE(DetectAll(all, frame)) << c.name;
        ASSERT_EQ(all.size(), 1u) << c.name;
        ExpectMatches(all[0], Outline(c.page), c.name);
    }
}

TEST(DocumentDetection, TwoPagesAreTwoDocumentsButOneBook)
{
    const std::array<Quad, 2> pages{RotatedQuad({480, 600}, {560, 800}, 3), RotatedQuad({1120, 600}, {560, 800}, 3)};
    const cv::Mat frame = Frame(kFrame, pages);

    std::vector<cv::RotatedRect> all;
    ASSERT_TRUE(DetectAll(all, frame));
    ASSERT_EQ(all.size(), 2u);
    const bool leftFirst = all[0].center.x < all[1].center.x;
    ExpectMatches(all[leftFirst ? 0 : 1], Outline(pages[0]), "left page");
    ExpectMatches(all[leftFirst ? 1 : 0], Outline(pages[1]), "right page");

    cv::RotatedRect book;
    ASSERT_TRUE(Detect(book, frame));
    std::vector<cv::Point2f> both(pages[0].begin(), pages[0].end());
    both.insert(both.end(), pages[1].begin(), pages[1].end());
    ExpectMatches(book, cv::minAreaRect(both), "both pages");
}

// The part of a result inside the frame, as a convex polygon.
std::vector<cv::Point2f> ShownPart(const cv::RotatedRect& found, cv::Size frame)
{
    Quad corners;
    found.points(corners.data());
    return VisiblePart(corners, frame);
}

// What a page cut by the frame's edge must come out as. The frame shows only
// part of the page, the visible part V = page ∩ frame. The result is a rotated
// rectangle R in the page's orientation that covers V; on the cut side it may
// reach past the frame (the frame's edge is where the visible page ends), but
// inside the frame it may take in no desk. With the tolerances of the other
// detection tests (centre within 1.5 px, each side's length within 12 px: each
// side of the page within 1.5 + 6 = 7.5 px, so each corner within
// 7.5 * sqrt(2) = 10.6 px):
//   - R's long side runs within 1 degree of the page's;
//   - every corner of V (the page's corners inside the frame and the points
//     where its sides cross the frame's edge) lies within 10.6 px of R's
//     outline: R neither misses part of the page nor runs far past it;
//   - every corner of R ∩ frame lies inside V or within 10.6 px of it: what
//     R takes in inside the frame beyond the page is no deeper than that.
// Distances between convex polygons are largest at corners, so checking the
// corners checks the outlines.
void ExpectCoversVisiblePart(const cv::RotatedRect& found, const Quad& page, cv::Size frame, const std::string& what)
{
    constexpr double kCorner = 7.5 * 1.4142135623730951;
    const auto f = Describe(found);
    EXPECT_LT(DirectionGap(f.longDirection, Describe(Outline(page)).longDirection), 1.0f) << what;

    const std::vector<cv::Point2f> visible = VisiblePart(page, frame);
    ASSERT_GE(visible.size(), 3u) << what;
    std::vector<cv::Point2f> outline(4);
    found.points(outline.data());
    if (cv::contourArea(outline, true) < 0)
        std::reverse(outline.begin(), outline.end());
    for (const cv::Point2f& corner : visible)
        EXPECT_LE(std::fabs(cv::pointPolygonTest(outline, corner, true)), kCorner)
            << what << ": visible corner (" << corner.x << ", " << corner.y << ") too far from the outline";

    for (const cv::Point2f& corner : ShownPart(found, frame))
        EXPECT_GE(cv::pointPolygonTest(visible, corner, true), -kCorner)
            << what << ": the outline takes in desk at (" << corner.x << ", " << corner.y << ")";
}

TEST(DocumentDetection, PageCutByOneFrameEdgeGivesItsVisiblePart)
{
    // Portrait A4 pages running past one edge of the frame, as a document
    // camera sees a page pushed against the edge of its view: turned by
    // several angles, the outermost corner 4 or 10 % of the page's height
    // beyond the edge, on a textured desk under uneven light, with and
    // without a soft shadow (the camera's head) across the upper part of the
    // frame. The page is 80 % of the frame's height where it fits (less when
    // turned with the cut on a long side, so that only that edge cuts it).
    struct Case {
        FrameEdge edge;
        float angle;
        float overhang;
        bool shadow;
        bool still;  // 12 MP, else 1080p
    };
    std::vector<Case> cases;
    for (FrameEdge edge : {FrameEdge::Top, FrameEdge::Right, FrameEdge::Bottom, FrameEdge::Left})
        for (float angle : {-25.0f, 0.0f, 18.0f, 33.0f})
            for (bool shadow : {false, true})
                cases.push_back({edge, angle, angle == 18.0f ? 0.10f : 0.04f, shadow, false});
    for (FrameEdge edge : {FrameEdge::Top, FrameEdge::Right, FrameEdge::Bottom, FrameEdge::Left})
        cases.push_back({edge, 18.0f, 0.04f, true, true});
    cases.push_back({FrameEdge::Top, -8.0f, 0.06f, false, true});

    for (const Case& c : cases) {
        const cv::Size size = c.still ? cv::Size(4160, 3120) : cv::Size(1920, 1080);
        const double a = std::fabs(c.angle) * CV_PI / 180.0;
        const bool longSide = c.edge == FrameEdge::Left || c.edge == FrameEdge::Right;
        const float fits = longSide ? static_cast<float>(0.9 * size.height / (std::cos(a) + std::sin(a) / std::sqrt(2.0)))
                                    : 1e9f;
        const float height = std::min(0.8f * size.height, fits);
        const Quad page = PageOverEdge(size, c.edge, c.angle, height, c.overhang, 0.05f);
        // The light falls to 40 %; the penumbra is 5 % of the frame's height
        // (54 px at 1080p, 156 px at 12 MP), as a camera head 30 cm above
        // the desk casts it under room light.
        const Shadow shadow{cv::Point2f(0, 0.22f * size.height), cv::Point2f(float(size.width), 0.34f * size.height),
                            0.4f, 0.05f * size.height};
        const cv::Mat frame = c.shadow ? Frame(size, page, shadow) : Frame(size, page);
        const std::string what = std::string(EdgeName(c.edge)) + " edge, turned " + std::to_string(c.angle) +
                                 ", overhang " + std::to_string(c.overhang) + (c.shadow ? ", shadow" : "") +
                                 (c.still ? ", 12 MP" : ", 1080p");
        cv::RotatedRect found;
        ASSERT_TRUE(Detect(found, frame)) << what;
        ExpectCoversVisiblePart(found, page, size, what);
    }
}

TEST(DocumentDetection, PageRunningOverAFrameCornerGivesItsVisiblePart)
{
    // A page overflowing the top left corner leaves only two of its edges in
    // the picture; mirroring the frame puts it at each of the other corners.
    // The result has the page's orientation and reaches past the frame at the
    // corner: an upright box up to the corner would take in the desk beside
    // the page's two turned edges.
    const Quad page = RotatedQuad({300, 250}, {1100, 900}, 8);
    const cv::Mat topLeft = Frame(kFrame, page);
    struct Case {
        const char* name;
        int flip;  // cv::flip code, or 2 for none
    };
    const Case cases[] = {{"top left", 2}, {"top right", 1}, {"bottom left", 0}, {"bottom right", -1}};
    for (const Case& c : cases) {
        cv::Mat frame;
        Quad mirrored = page;
        if (c.flip == 2) {
            frame = topLeft;
        } else {
            cv::flip(topLeft, frame, c.flip);
            for (cv::Point2f& p : mirrored) {
                if (c.flip != 0)
                    p.x = kFrame.width - 1.0f - p.x;
                if (c.flip != 1)
                    p.y = kFrame.height - 1.0f - p.y;
            }
        }
        std::vector<cv::RotatedRect> all;
        ASSERT_TRUE(DetectAll(all, frame)) << c.name;
        ASSERT_EQ(all.size(), 1u) << c.name;
        ExpectCoversVisiblePart(all[0], mirrored, kFrame, c.name);
    }
}

// How well a result R matches the visible part V of a page that runs out of
// the picture, judged on the part of R inside the frame (beyond the frame R
// may rightly reach past the picture): the intersection over union of that
// part with V, and the desk it takes in (its area outside V) as a share of V.
struct CutPageFit {
    double iou;
    double desk;
};

CutPageFit FitToVisiblePart(const cv::RotatedRect& found, const Quad& page, cv::Size frame)
{
    const std::vector<cv::Point2f> visible = VisiblePart(page, frame);
    const std::vector<cv::Point2f> shown = ShownPart(found, frame);
    std::vector<cv::Point2f> common;
    const double v = cv::contourArea(visible);
    const double r = shown.size() >= 3 ? cv::contourArea(shown) : 0.0;
    const bool overlap = shown.size() >= 3 && cv::intersectConvexConvex(shown, visible, common, true) > 0;
    const double both = overlap ? cv::contourArea(common) : 0.0;
    return {both / (v + r - both), (r - both) / v};
}

TEST(DocumentDetection, PageCutByTwoOrThreeFrameEdgesGivesItsVisiblePart)
{
    // Pages running past two opposite edges (larger than the view), two
    // adjacent ones (pushed across a corner) and three, straight and turned,
    // with and without a soft shadow across the upper part of the frame, at
    // 1080p and 12 MP, some seen by a camera leaning back (perspective). A
    // page across the width of a landscape frame is a long strip (a receipt,
    // a statement); the others are portrait A4.
    //
    // Passing: the part of the result inside the frame overlaps the visible
    // page with an IoU of at least 0.93 and takes in desk of at most 4 % of the
    // visible page's area. A side off by the tolerance of the other detection
    // tests (7.5 px, a working pixel and a half) along the 2-3 sides of the
    // page inside the frame costs 2-3 % of a visible page; a result that takes
    // in a band of desk beside the page, or leaves part of it out, costs far
    // more (the wide bands this guards against cost 30 % and more).
    constexpr double kMinIou = 0.93;
    constexpr double kMaxDesk = 0.04;
    using E = FrameEdge;
    struct Case {
        std::vector<FrameEdge> edges;
        float angle;
        float aspect;
        float shift;
        bool shadow;
        bool still;  // 12 MP, else 1080p
        float tilt;  // perspective: how much wider the top of the view is
    };
    const float a4 = std::sqrt(2.0f);
    struct Kind {
        std::vector<FrameEdge> edges;
        float aspect;
        float straight;
        float turned;
        float shift;
    };
    const Kind kinds[] = {
        {{E::Top, E::Bottom}, a4, 0.0f, 14.0f, 0.05f},
        {{E::Left, E::Right}, 3.5f, 90.0f, 98.0f, -0.05f},
        {{E::Top, E::Left}, a4, 0.0f, 14.0f, 0.0f},
        {{E::Bottom, E::Right}, a4, 0.0f, -14.0f, 0.0f},
        {{E::Top, E::Left, E::Bottom}, a4, 0.0f, 14.0f, 0.0f},
        {{E::Left, E::Top, E::Right}, 3.5f, 90.0f, 98.0f, 0.0f},
    };
    std::vector<Case> cases;
    for (const Kind& k : kinds) {
        for (float angle : {k.straight, k.turned})
            for (bool shadow : {false, true})
                cases.push_back({k.edges, angle, k.aspect, k.shift, shadow, false, 0.0f});
        cases.push_back({k.edges, k.turned, k.aspect, k.shift, true, true, 0.0f});
        cases.push_back({k.edges, k.turned, k.aspect, k.shift, false, false, 0.05f});
    }

    for (const Case& c : cases) {
        const cv::Size size = c.still ? cv::Size(4160, 3120) : cv::Size(1920, 1080);
        Quad page = PageAcrossEdges(size, c.edges, c.angle, c.aspect, 0.8f * size.height, 0.06f, c.shift);
        if (c.tilt > 0)
            page = Tilted(page, size, c.tilt);
        std::string what;
        for (FrameEdge e : c.edges)
            what += std::string(EdgeName(e)) + " ";
        what += "edges, turned " + std::to_string(c.angle) + (c.shadow ? ", shadow" : "") +
                (c.tilt > 0 ? ", perspective" : "") + (c.still ? ", 12 MP" : ", 1080p");
        for (FrameEdge e : {E::Top, E::Right, E::Bottom, E::Left}) {
            const bool cut = std::find(c.edges.begin(), c.edges.end(), e) != c.edges.end();
            ASSERT_EQ(RunsPast(page, size, e), cut) << what << ": the scene is not cut by the " << EdgeName(e);
        }
        const Shadow shadow{cv::Point2f(0, 0.22f * size.height), cv::Point2f(float(size.width), 0.34f * size.height),
                            0.4f, 0.05f * size.height};
        const cv::Mat frame = c.shadow ? Frame(size, page, shadow) : Frame(size, page);
        cv::RotatedRect found;
        const bool detected = Detect(found, frame);
        const CutPageFit fit = detected ? FitToVisiblePart(found, page, size) : CutPageFit{0.0, 0.0};
        std::printf("  %-52s IoU %.3f  desk %.3f\n", what.c_str(), fit.iou, fit.desk);
        EXPECT_TRUE(detected) << what;
        EXPECT_GE(fit.iou, kMinIou) << what;
        EXPECT_LE(fit.desk, kMaxDesk) << what;
    }
}

TEST(DocumentDetection, WholePageBesideALightMatAcrossTheFrameIsTheDocument)
{
    // A lighter mat covers the left of the desk from the top of the frame to
    // the bottom, its edge a line across the picture with the lighter side to
    // the left, as a page larger than the view would leave; a whole page lies
    // on the desk beside it. The page is the document, not the mat.
    const Quad page = RotatedQuad({1150, 600}, {560, 760}, 12);
    cv::Mat scene = Desk(kFrame, 7);
    const std::vector<cv::Point> mat{{0, 0}, {620, 0}, {560, 1199}, {0, 1199}};
    cv::fillConvexPoly(scene, mat, cv::Scalar(150, 160, 170), cv::LINE_AA);
    LayPage(scene, page, 108);
    const cv::Mat frame = Expose(scene, 8);
    cv::RotatedRect found;
    ASSERT_TRUE(Detect(found, frame));
    ExpectMatches(found, Outline(page), "page beside a light mat");
}

TEST(DocumentDetection, EmptyDeskFindsNothingAndLeavesTheResultAlone)
{
    const cv::Mat frame = Expose(Desk(kFrame, 3), 4);
    const cv::RotatedRect marker(cv::Point2f(1, 2), cv::Size2f(3, 4), -5);
    cv::RotatedRect result = marker;
    EXPECT_FALSE(Detect(result, frame));
    EXPECT_EQ(result.center, marker.center);
    EXPECT_EQ(result.size, marker.size);
    std::vector<cv::RotatedRect> all{marker};
    EXPECT_FALSE(DetectAll(all, frame));
    EXPECT_TRUE(all.empty());
}

TEST(DocumentDetection, BadInputReturnsFalseWithoutThrowing)
{
    const cv::Mat page = Frame(cv::Size(400, 300), RotatedQuad({200, 150}, {200, 150}, -10));
    cv::Mat deep;
    page.convertTo(deep, CV_16UC3, 256);
    cv::Mat twoChannels(300, 400, CV_8UC2, cv::Scalar(200, 10));
    struct Case {
        const char* name;
        cv::Mat image;
        int median;
        int sobel;
        float scale;
    };
    const Case cases[] = {
        {"no pixels", cv::Mat(), 9, 3, 0.2f},
        {"zero rows", cv::Mat(0, 50, CV_8UC3), 9, 3, 0.2f},
        {"too small for the working scale", cv::Mat(4, 4, CV_8UC3, cv::Scalar::all(200)), 9, 3, 0.1f},
        {"sixteen bits", deep, 9, 3, 0.2f},
        {"two channels", twoChannels, 9, 3, 0.2f},
        {"even median aperture", page, 8, 3, 0.2f},
        {"bad derivative aperture", page, 9, 4, 0.2f},
        {"scale not a number", page, 9, 3, std::nanf("")},
    };
    for (const Case& c : cases) {
        cv::RotatedRect result(cv::Point2f(7, 7), cv::Size2f(7, 7), -7);
        EXPECT_NO_THROW(EXPECT_FALSE(DetectDocument(result, c.median, c.sobel, c.scale, 0.01f, c.image, 8.0)))
            << c.name;
        EXPECT_EQ(result.center, cv::Point2f(7, 7)) << c.name;
        std::vector<cv::RotatedRect> all(3);
        EXPECT_NO_THROW(EXPECT_FALSE(DetectDocuments(all, c.median, c.sobel, c.scale, 0.01f, c.image, 8.0)))
            << c.name;
        EXPECT_TRUE(all.empty()) << c.name;
    }
}

TEST(DocumentDetection, GreyFramesAreDetectedLikeColourOnes)
{
    const Quad page = RotatedQuad({800, 600}, {700, 900}, -20);
    cv::Mat grey;
    cv::cvtColor(Frame(kFrame, page), grey, cv::COLOR_BGR2GRAY);
    cv::RotatedRect found;
    ASSERT_TRUE(Detect(found, grey));
    ExpectMatches(found, Outline(page), "grey");
}

TEST(DocumentDetection, ScaleBelowATenthWorksAtATenth)
{
    const cv::Mat frame = Frame(kFrame, RotatedQuad({800, 600}, {700, 950}, 12));
    std::vector<cv::RotatedRect> tiny, tenth;
    ASSERT_TRUE(DetectDocuments(tiny, 9, 3, 0.05f, 0.01f, frame, 8.0));
    ASSERT_TRUE(DetectDocuments(tenth, 9, 3, 0.1f, 0.01f, frame, 8.0));
    ASSERT_EQ(tiny.size(), tenth.size());
    for (size_t i = 0; i < tiny.size(); ++i) {
        EXPECT_EQ(tiny[i].center, tenth[i].center);
        EXPECT_EQ(tiny[i].size, tenth[i].size);
        EXPECT_EQ(tiny[i].angle, tenth[i].angle);
    }
}

TEST(DocumentDetection, CandidateWithoutRealSizeIsNoDocument)
{
    // A blob of 2 x 2 working pixels: its edge ring is about 3 working pixels
    // wide, which the derivative aperture takes off entirely.
    cv::Mat frame(500, 500, CV_8UC3, cv::Scalar::all(40));
    frame(cv::Rect(245, 245, 10, 10)).setTo(cv::Scalar::all(230));
    std::vector<cv::RotatedRect> all;
    ASSERT_TRUE(DetectDocuments(all, 1, 3, 0.2f, 0.0f, frame, 8.0));
    for (const cv::RotatedRect& r : all)
        EXPECT_LE(std::min(r.size.width, r.size.height), 0.0f);
    cv::RotatedRect result(cv::Point2f(7, 7), cv::Size2f(7, 7), -7);
    EXPECT_FALSE(DetectDocument(result, 1, 3, 0.2f, 0.0f, frame, 8.0));
    EXPECT_EQ(result.center, cv::Point2f(7, 7));
}

TEST(DocumentDetection, FourThreadsOnOneFrameAgree)
{
    const cv::Mat frame = Frame(kFrame, RotatedQuad({820, 590}, {700, 950}, 12));
    cv::RotatedRect expected;
    ASSERT_TRUE(Detect(expected, frame));
    std::vector<cv::RotatedRect> results(4);
    std::vector<int> ok(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                ok[t] += Detect(results[t], frame) ? 1 : 0;
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(ok[t], 3);
        EXPECT_EQ(results[t].center, expected.center);
        EXPECT_EQ(results[t].size, expected.size);
        EXPECT_EQ(results[t].angle, expected.angle);
    }
}

TEST(RefineDocumentRect, KeepsARectangleThatFitsItsPoints)
{
    const cv::RotatedRect r(cv::Point2f(100, 80), cv::Size2f(120, 60), -30);
    cv::Point2f p[4];
    r.points(p);
    const cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(p, p + 4));
    const cv::RotatedRect out = RefineDocumentRect(r, bounds);
    EXPECT_EQ(out.center, r.center);
    EXPECT_EQ(out.size, r.size);
    EXPECT_EQ(out.angle, r.angle);
}

TEST(RefineDocumentRect, ReplacesARectangleStickingOutOfItsBox)
{
    // Turned by 45 degrees, a 100 x 10 rectangle reaches far outside the flat
    // box 100 x 10 around its centre: more than half its shorter side.
    const cv::RotatedRect r(cv::Point2f(60, 40), cv::Size2f(100, 10), -45);
    const cv::Rect bounds(10, 35, 100, 10);
    const cv::RotatedRect out = RefineDocumentRect(r, bounds);
    EXPECT_EQ(out.center, cv::Point2f(60, 40));
    EXPECT_EQ(out.size, cv::Size2f(100, 10));
    EXPECT_EQ(out.angle, 0.0f);
}

TEST(RectCorners, TurnsAndClosesTheOutline)
{
    const std::vector<cv::Point> upright = RectCorners(cv::RotatedRect(cv::Point2f(10, 20), cv::Size2f(6, 4), 0));
    EXPECT_EQ(upright, (std::vector<cv::Point>{{7, 18}, {13, 18}, {13, 22}, {7, 22}, {7, 18}}));
    // At -90 the width runs upwards: (-3, -2) turns to (-2, 3).
    const std::vector<cv::Point> turned = RectCorners(cv::RotatedRect(cv::Point2f(10, 20), cv::Size2f(6, 4), -90));
    EXPECT_EQ(turned, (std::vector<cv::Point>{{8, 23}, {8, 17}, {12, 17}, {12, 23}, {8, 23}}));
    // Halves round to even.
    const std::vector<cv::Point> halves = RectCorners(cv::RotatedRect(cv::Point2f(2.5f, 3.5f), cv::Size2f(0, 0), 0));
    EXPECT_EQ(halves.front(), cv::Point(2, 4));
}

TEST(FillCornerRegion, ClosesAnEdgeRunThroughEachImageCorner)
{
    // An L of two edges cutting off a corner region of a 60 x 40 mask, drawn
    // at each corner in turn; filling closes the region through the corner.
    const cv::Size size(60, 40);
    struct Case {
        const char* name;
        std::vector<cv::Point> edge;  // polyline from one frame side to the other
        cv::Point inside;
        cv::Point outside;
    };
    const Case cases[] = {
        {"top left", {{0, 25}, {30, 25}, {30, 0}}, {5, 5}, {45, 35}},
        {"top right", {{29, 0}, {29, 25}, {59, 25}}, {54, 5}, {10, 35}},
        {"bottom right", {{59, 14}, {29, 14}, {29, 39}}, {54, 34}, {10, 5}},
        {"bottom left", {{0, 14}, {30, 14}, {30, 39}}, {5, 34}, {45, 5}},
    };
    for (const Case& c : cases) {
        cv::Mat lines = cv::Mat::zeros(size, CV_8U);
        cv::polylines(lines, c.edge, false, cv::Scalar(255), 3);
        std::vector<std::vector<cv::Point>> contours;
        FindContours(lines, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        ASSERT_EQ(contours.size(), 1u) << c.name;

        cv::Mat filled = cv::Mat::zeros(size, CV_8U);
        ASSERT_TRUE(FillCornerRegion(filled, contours[0], CornerFill::Fill)) << c.name;
        EXPECT_EQ(filled.at<uchar>(c.inside), 255) << c.name;
        EXPECT_EQ(filled.at<uchar>(c.outside), 0) << c.name;

        cv::Mat erased(size, CV_8U, cv::Scalar(255));
        ASSERT_TRUE(FillCornerRegion(erased, contours[0], CornerFill::Erase)) << c.name;
        EXPECT_EQ(erased.at<uchar>(c.inside), 0) << c.name;
        EXPECT_EQ(erased.at<uchar>(c.outside), 255) << c.name;
    }
}

TEST(FillCornerRegion, ContourAwayFromTheCornersIsDrawnAsItIs)
{
    cv::Mat mask = cv::Mat::zeros(40, 60, CV_8U);
    const std::vector<cv::Point> square{{20, 10}, {40, 10}, {40, 30}, {20, 30}};
    ASSERT_TRUE(FillCornerRegion(mask, square, CornerFill::Fill));
    EXPECT_EQ(cv::countNonZero(mask), 21 * 21);
    EXPECT_FALSE(FillCornerRegion(mask, {}, CornerFill::Fill));
}
