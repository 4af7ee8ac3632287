/*
 * Checks that DrawWatermark places, blends and clips text, and that MakeWatermarkFont and
 * WatermarkLineOrigin give it the right font and line positions. The tests usually build a request
 * with Block, draw on a copy of a page and examine the mask from Changed. Two further guards cover
 * the drawing as a whole: fixed digests of rendered pages, and the largest single allocation
 * during a call. The position codes are 0 top left, 1 top right, 2 bottom left, 3 bottom right and
 * 4 centre.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdint>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "support/GuiApplication.h"
#include "imaging/cleanup/Watermark.h"

namespace {

class WatermarkTest : public ::testing::Test {
protected:
    // Qt needs its GUI application object before fonts can be used, so it is requested before each
    // test body.
    void SetUp() override { testsupport::NeedGuiApplication(); }

    static WaterMarkBlock Block(const wchar_t* text, int position, int transparency, int size, std::uint32_t color)
    {
        return {.Color = color, .Text = text, .Position = position, .Transparency = transparency, .Size = size};
    }

    // Pixels that differ from the untouched image, as a 0/255 mask.
    static cv::Mat Changed(const cv::Mat& before, const cv::Mat& after)
    {
        cv::Mat diff;
        cv::absdiff(before, after, diff);
        // countNonZero and boundingRect need one channel, so a colour difference is reduced to
        // grey before the comparison.
        if (diff.channels() > 1)
            cv::cvtColor(diff, diff, cv::COLOR_BGR2GRAY);
        return diff > 0;
    }
};

// The largest single allocation made between Start and Largest, seen
// through the sanitizer runtime's allocation hook (the test build always has
// one; the hook stays installed, it only records a maximum).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

// Keeps its maximum in one static atomic, because the hook is a plain function that may be called
// from several threads. It records the biggest single request, not the total. Call Available
// first: without the runtime the weak symbol is null and Start would call through it.
class LargestAllocation {
public:
    static bool Available() { return __sanitizer_install_malloc_and_free_hooks != nullptr; }
    static void Start()
    {
        // The function-local static installs the hook once for the process, however often Start is
        // called. The maximum is reset last, so allocations made during installation do not count.
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
        EXPECT_TRUE(installed);
        s_largest = 0;
    }
    static size_t Largest() { return s_largest; }

private:
    static void OnMalloc(const volatile void*, size_t size)
    {
        size_t seen = s_largest;
        // When another thread changes the maximum first, the failed exchange reloads seen. The
        // loop then retries only while this size is still larger, so a smaller value never
        // replaces a bigger one.
        while (size > seen && !s_largest.compare_exchange_weak(seen, size)) {
        }
    }
    static void OnFree(const volatile void*) {}
    static inline std::atomic<size_t> s_largest{0};
};

// A page with something to blend into: a diagonal colour ramp.
cv::Mat RampPage(cv::Size size, int channels)
{
    // Blue grows from left to right, green from top to bottom, and red wraps every 256 steps along
    // the diagonal. The fixed digests below depend on this exact pattern.
    cv::Mat page(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            page.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 255 / size.width),
                                                 static_cast<uchar>(y * 255 / size.height),
                                                 static_cast<uchar>((x + y) % 256));
    if (channels == 1)
        cv::cvtColor(page, page, cv::COLOR_BGR2GRAY);
    return page;
}

// FNV-1a over the pixels, row by row.
std::uint64_t Digest(const cv::Mat& image)
{
    std::uint64_t h = 14695981039346656037ull;
    for (int y = 0; y < image.rows; ++y) {
        // Going through row pointers keeps padding between rows out of the hash. The size is not
        // hashed, and the multiplication wraps modulo 2^64 as the algorithm expects.
        const uchar* p = image.ptr<uchar>(y);
        for (size_t i = 0; i < image.cols * image.elemSize(); ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

TEST_F(WatermarkTest, FontIsArialMetricFaceWithCellOfTheAskedHeight)
{
    for (int size : {12, 40, 97}) {
        const QFont font = MakeWatermarkFont(size);
        QImage device(1, 1, QImage::Format_RGB888);
        // 2835 dots per metre is 2835 * 0.0254 = 72 dots per inch, where one point measures one
        // pixel, so ascent plus descent can be compared directly with the asked size.
        device.setDotsPerMeterX(2835);
        device.setDotsPerMeterY(2835);
        const QFontMetricsF m(font, &device);
        EXPECT_NEAR(m.ascent() + m.descent(), size, 0.5) << size;
    }
    // QFontInfo reports the face that was actually resolved, not the one requested, so this needs
    // Liberation Sans to be installed.
    EXPECT_EQ(QFontInfo(MakeWatermarkFont(40)).family(), QStringLiteral("Liberation Sans"));
}

TEST_F(WatermarkTest, TransparencyBlendsGlyphPixelsOnly)
{
    const cv::Mat page(120, 400, CV_8UC3, cv::Scalar(10, 100, 201));

    cv::Mat opaque = page.clone();
    DrawWatermark(opaque, Block(L"Watermark 42", 0, 0, 40, 0x0000FF));
    // The opaque drawing serves as reference twice: its mask says which pixels may change, and its
    // colours are the text side of the blend below.
    const cv::Mat touched = Changed(page, opaque);
    ASSERT_GT(cv::countNonZero(touched), 200);
    // Glyph interiors take the text colour exactly: COLORREF 0x0000FF is red.
    cv::Mat red;
    cv::inRange(opaque, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
    EXPECT_GT(cv::countNonZero(red), 150);

    cv::Mat half = page.clone();
    DrawWatermark(half, Block(L"Watermark 42", 0, 50, 40, 0x0000FF));
    EXPECT_EQ(cv::countNonZero(Changed(page, half) != touched), 0) << "same pixels touched";
    // Opaque text shows the rendered line itself; half transparency gives
    // the truncated mean of that and the image, pixel by pixel.
    int wrong = 0;
    for (int r = 0; r < page.rows; ++r)
        for (int c = 0; c < page.cols; ++c)
            for (int ch = 0; ch < 3; ++ch) {
                const int text = opaque.at<cv::Vec3b>(r, c)[ch], image = page.at<cv::Vec3b>(r, c)[ch];
                // In a glyph's interior the red text over (10, 100, 201) gives (0 + 10) / 2 = 5,
                // (0 + 100) / 2 = 50 and (255 + 201) / 2 = 228. Smoothed edges use their own
                // opaque colour in the same way.
                const int expected = touched.at<uchar>(r, c) ? (text + image) / 2 : image;
                wrong += half.at<cv::Vec3b>(r, c)[ch] != expected;
            }
    EXPECT_EQ(wrong, 0);

    cv::Mat clear = page.clone();
    DrawWatermark(clear, Block(L"Watermark 42", 0, 100, 40, 0x0000FF));
    // Transparency runs from 0, opaque, to 100, where the page must stay exactly as it was.
    EXPECT_EQ(cv::countNonZero(Changed(page, clear)), 0);
}

TEST_F(WatermarkTest, GreyImageStaysOneChannelAndTakesTheTextsLuma)
{
    cv::Mat page(100, 300, CV_8UC1, cv::Scalar(255));
    DrawWatermark(page, Block(L"2024-05-01", 4, 0, 36, 0x000000));
    ASSERT_EQ(page.channels(), 1);
    EXPECT_GT(cv::countNonZero(page == 0), 100);
    // Smoothed glyph edges make grey values: black and white is no longer pure.
    EXPECT_GT(cv::countNonZero((page > 0) & (page < 255)), 0);

    cv::Mat blue(60, 200, CV_8UC1, cv::Scalar(255));
    DrawWatermark(blue, Block(L"MMM", 0, 0, 40, 0xFF0000)); // pure blue text
    double lo = 0;
    cv::minMaxLoc(blue, &lo);
    EXPECT_EQ(lo, 29) << "0.114 * 255, the luma of pure blue";
}

TEST_F(WatermarkTest, LinesStackByCellHeightAndEmptyLinesKeepTheirPlace)
{
    const int size = 40;
    const cv::Mat page(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::Mat out = page.clone();
    DrawWatermark(out, Block(L"A\r\n\r\nB", 0, 0, size, 0));
    const cv::Mat ink = Changed(page, out);
    // Counts ink in one band of a line's height. A falls in rows 0 to 39, the empty line keeps 40
    // to 79 and B falls in 80 to 119; nothing may appear from 120 on.
    auto inkIn = [&](int top) { return cv::countNonZero(ink(cv::Rect(0, top, 200, size))); };
    EXPECT_GT(inkIn(0), 0);
    EXPECT_EQ(inkIn(size), 0);
    EXPECT_GT(inkIn(2 * size), 0);
    EXPECT_EQ(cv::countNonZero(ink(cv::Rect(0, 3 * size, 200, 200 - 3 * size))), 0);
    // The block is left-aligned at the left edge.
    const cv::Rect box = cv::boundingRect(ink);
    EXPECT_LT(box.x, 5);
}

TEST_F(WatermarkTest, BottomRightBlockEndsAtTheImageEdges)
{
    const int size = 30;
    const cv::Mat page(300, 400, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::Mat out = page.clone();
    // The longer line is the second one, so it alone must reach the right edge, and its g and j
    // supply the descenders checked at the bottom.
    DrawWatermark(out, Block(L"short\r\nmuch longer line gj", 3, 0, size, 0));
    const cv::Rect box = cv::boundingRect(Changed(page, out));
    // Two lines of 30 rows fill the last 60 rows, so no ink may start above row 240.
    EXPECT_GE(box.y, 300 - 2 * size);
    EXPECT_GT(box.br().y, 300 - size / 4) << "descenders of the last line reach the bottom";
    EXPECT_GT(box.br().x, 400 - 10);
    EXPECT_LE(box.br().x, 400);
}

TEST_F(WatermarkTest, LineOriginFollowsThePositionRules)
{
    struct Case {
        int position, index, count, width, maxWidth;
        cv::Point expected;
    };
    // 640 x 480 image, lines 20 pixels high.
    const Case cases[] = {
        {0, 2, 3, 50, 90, {0, 40}},
        {1, 1, 2, 50, 90, {550, 20}},
        {2, 0, 2, 50, 90, {0, 440}},
        {3, 1, 2, 50, 90, {550, 460}},
        {4, 0, 1, 51, 51, {294, 230}},
        // two lines: (480 - 20) / 2 + 20 * (0 - 0.5) = 220; x = 295 - 20 = 275
        {4, 0, 2, 50, 90, {275, 220}},
        {4, 1, 2, 90, 90, {275, 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WatermarkLineOrigin(c.position, 640, 480, c.index, c.count, c.width, 20, c.maxWidth), c.expected)
            << "position " << c.position << " line " << c.index;
    // A half-pixel step truncates toward zero: 2 lines of 15 rows in 100.
    EXPECT_EQ(WatermarkLineOrigin(4, 100, 100, 0, 2, 10, 15, 10).y, 34);
}

TEST_F(WatermarkTest, TextOutsideTheImageIsCutOff)
{
    const cv::Mat page(30, 60, CV_8UC3, cv::Scalar(255, 255, 255));
    // At size 40 the line is taller than the 30-row image as well as wider, so from each anchor
    // the text is clipped in both directions and must still leave some ink.
    for (int position : {0, 1, 2, 3, 4}) {
        cv::Mat out = page.clone();
        DrawWatermark(out, Block(L"a line far wider than the image", position, 0, 40, 0));
        EXPECT_GT(cv::countNonZero(Changed(page, out)), 0) << position;
    }
}

TEST_F(WatermarkTest, KeyColouredTextLeavesOnlyItsEdges)
{
    const cv::Mat page(80, 300, CV_8UC3, cv::Scalar(255, 255, 255));
    cv::Mat black = page.clone(), key = page.clone();
    DrawWatermark(black, Block(L"HHHH", 0, 0, 60, 0x000000));
    // 0xA8A8A8 is 168 in each channel. Text of exactly this colour is treated as background, so
    // glyph interiors are not drawn and only smoothed edge pixels, whose colour differs, reach the
    // page.
    DrawWatermark(key, Block(L"HHHH", 0, 0, 60, 0xA8A8A8));
    cv::Mat keyPixels;
    cv::inRange(key, cv::Scalar(168, 168, 168), cv::Scalar(168, 168, 168), keyPixels);
    EXPECT_EQ(cv::countNonZero(keyPixels), 0);
    EXPECT_LT(cv::countNonZero(Changed(page, key)), cv::countNonZero(Changed(page, black)) / 2);
}

TEST_F(WatermarkTest, ChineseTextFallsBackToACjkFace)
{
    auto render = [](const wchar_t* text) {
        cv::Mat out(60, 60, CV_8UC1, cv::Scalar(255));
        DrawWatermark(out, Block(text, 0, 0, 48, 0));
        return out;
    };
    const cv::Mat water = render(L"水"), seal = render(L"印");
    EXPECT_GT(cv::countNonZero(water < 128), 50);
    // A missing glyph would come out as the same box for both characters.
    EXPECT_GT(cv::countNonZero(water != seal), 100);
}

TEST_F(WatermarkTest, EmptyTextOrEmptyImageChangeNothing)
{
    cv::Mat page(50, 50, CV_8UC3, cv::Scalar(1, 2, 3));
    const cv::Mat before = page.clone();
    DrawWatermark(page, Block(L"", 0, 0, 20, 0));
    EXPECT_EQ(cv::countNonZero(Changed(before, page)), 0);
    cv::Mat none;
    // An image without pixels must pass through without an exception and without being given a
    // size.
    DrawWatermark(none, Block(L"x", 0, 0, 20, 0));
    EXPECT_TRUE(none.empty());
}

TEST_F(WatermarkTest, SizesThatFitThePageDrawAsBefore)
{
    // Digests of the drawing before lines were cut to the page: sizes up to
    // the page height, lines inside the page and lines running off it.
    struct Case {
        int size, position, channels;
        const wchar_t* text;
        std::uint64_t digest;
    };
    // The digests cover font rasterising as well as layout and blending, so a different font file
    // or text renderer can change them too. Sizes run from 1 to 600, the full page height.
    const Case cases[] = {
        {1, 0, 3, L"2024-05-01 09:30:15", 10141252284662326386ull},
        {12, 1, 3, L"2024-05-01 09:30:15\r\nLumicor", 3940519576398786922ull},
        {48, 2, 3, L"2024-05-01 09:30:15\r\n\r\n\u53d1\u7968 gj", 2070257323558228469ull},
        {48, 3, 1, L"2024-05-01 09:30:15\r\nLumicor", 12150076274071873063ull},
        {96, 4, 3, L"a line far wider than the page it is stamped on\r\nshort", 4949490822916599946ull},
        {256, 3, 3, L"2024-05-01\r\n09:30", 1587015653312250696ull},
        {600, 4, 1, L"Wg", 271869162966334281ull},
    };
    for (const Case& c : cases) {
        const cv::Mat before = RampPage({800, 600}, c.channels);
        cv::Mat page = before.clone();
        DrawWatermark(page, Block(c.text, c.position, 30, c.size, 0x3060C0));
        EXPECT_GT(cv::countNonZero(Changed(before, page)), 0) << "size " << c.size;
        EXPECT_EQ(Digest(page), c.digest) << "size " << c.size << " position " << c.position;
    }
}

TEST_F(WatermarkTest, AnySizeDrawsWithinThePagesMemory)
{
    if (!LargestAllocation::Available())
        GTEST_SKIP() << "needs the sanitizer runtime's allocation hook";
    // The drawing needs at most a page-sized canvas; a line of the full cell
    // would take gigabytes from 20000 up.
    const cv::Size pageSize(800, 600);
    // 16 bytes per pixel: 16 * 800 * 600 = 7,680,000 bytes, about five times the colour page
    // itself.
    const size_t bound = 16u * pageSize.area();
    // At INT_MAX two stacked lines are taller than an int can count, so this size exercises the
    // position arithmetic as well as memory use.
    for (int size : {1, 256, 20000, 40000, INT_MAX}) {
        for (int position : {0, 1, 2, 3, 4}) {
            for (int channels : {1, 3}) {
                const cv::Mat before = RampPage(pageSize, channels);
                cv::Mat page = before.clone();
                // Started after the page copies are made, so the test's own images stay out of the
                // measurement.
                LargestAllocation::Start();
                DrawWatermark(page, Block(L"2024-05-01 09:30:15\r\nLumicor", position, 0, size, 0));
                EXPECT_LT(LargestAllocation::Largest(), bound) << "size " << size << " position " << position;
                EXPECT_EQ(page.size(), pageSize);
                EXPECT_EQ(page.channels(), channels);
                // Above 256 the page may show only a blank part of a huge glyph, so a visible
                // change is not required there.
                if (size <= 256) {
                    EXPECT_GT(cv::countNonZero(Changed(before, page)), 0) << "size " << size;
                }
            }
        }
    }
}

} // namespace
