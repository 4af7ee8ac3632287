/*
 * Checks a picture class that owns packed 24-bit pixels, filled by a plain copy or by a copy
 * turned in steps of 90 degrees. The tests separate two kinds of failure: refused arguments leave
 * the old picture intact, while a failed allocation leaves an empty one. They also fix when the
 * buffer is reused and that rectangles copied out are independent of it. Numbered supplies pixels
 * that encode their own position, and Pixels views the result for comparison.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/frames/BGR24Data.h"

namespace {

using qvcam::CBGR24Data;

// Position is written into the bytes, so a shifted or transposed copy compares unequal. Values
// wrap at 256, which makes pixels unique in the small pictures but repeats them in the 640-pixel
// ones.
cv::Mat Numbered(int width, int height)
{
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), static_cast<uchar>(x ^ y));
    return m;
}

cv::Mat Pixels(const CBGR24Data& picture)
{
    // This is a view without a copy: it assumes rows without padding and is valid only while the
    // picture keeps its buffer. The const_cast is there because cv::Mat takes a non-const pointer.
    return cv::Mat(picture.Height(), picture.Width(), CV_8UC3, const_cast<unsigned char*>(picture.Data()));
}

TEST(BGR24Data, SameSizeInEitherOrderKeepsTheBuffer)
{
    const cv::Mat upright = Numbered(480, 640);
    const cv::Mat wide = Numbered(640, 480);
    CBGR24Data picture;
    ASSERT_TRUE(picture.SetData(upright.data, 480, 640));
    const unsigned char* buffer = picture.Data();

    // Both orders need 480 * 640 * 3 = 921600 bytes, so the buffer can stay while width and height
    // change places.
    ASSERT_TRUE(picture.SetData(wide.data, 640, 480));
    EXPECT_EQ(picture.Data(), buffer);
    EXPECT_EQ(picture.Width(), 640);
    EXPECT_EQ(picture.Height(), 480);
    EXPECT_EQ(cv::norm(Pixels(picture), wide, cv::NORM_INF), 0);

    ASSERT_TRUE(picture.SetDataRotated(wide.data, 640, 480, 90));
    EXPECT_EQ(picture.Data(), buffer);
    EXPECT_EQ(picture.Width(), 480);
    EXPECT_EQ(picture.Height(), 640);
}

TEST(BGR24Data, QuarterTurnSwapsTheSizes)
{
    const cv::Mat src = Numbered(4, 2);
    CBGR24Data picture;
    ASSERT_TRUE(picture.SetDataRotated(src.data, 4, 2, 90));
    EXPECT_EQ(picture.Width(), 2);
    EXPECT_EQ(picture.Height(), 4);
    // at() takes row before column, so this is x = 1, y = 0: the top-left source pixel moves to
    // the top right, a clockwise turn.
    EXPECT_EQ(Pixels(picture).at<cv::Vec3b>(0, 1), src.at<cv::Vec3b>(0, 0)) << "source (0, 0) at (1, 0)";
}

TEST(BGR24Data, RefusedInputChangesNothing)
{
    const cv::Mat src = Numbered(4, 2);
    const cv::Mat other = Numbered(6, 6);
    struct Case {
        const char* name;
        const unsigned char* source;
        int width, height, angle;
        bool rotated;
    };
    const Case cases[] = {
        {"null source", nullptr, 6, 6, 0, false},
        {"null source, turned", nullptr, 6, 6, 90, true},
        {"-90 is refused as RotateBGR24 refuses it", other.data, 6, 6, -90, true},
        {"not a multiple of 90", other.data, 6, 6, 45, true},
        {"no width", other.data, 0, 6, 0, false},
    };
    // The picture starts as 4 x 2 and most refused inputs claim 6 x 6, so a size stored before the
    // checks would show.
    for (const Case& c : cases) {
        CBGR24Data picture;
        ASSERT_TRUE(picture.SetData(src.data, 4, 2));
        const bool ok = c.rotated ? picture.SetDataRotated(c.source, c.width, c.height, c.angle)
                                  : picture.SetData(c.source, c.width, c.height);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(picture.Width(), 4) << c.name;
        EXPECT_EQ(picture.Height(), 2) << c.name;
        EXPECT_EQ(cv::norm(Pixels(picture), src, cv::NORM_INF), 0) << c.name;
    }
}

TEST(BGR24Data, CopyRectToMat)
{
    const cv::Mat src = Numbered(8, 6);
    CBGR24Data picture;
    ASSERT_TRUE(picture.SetData(src.data, 8, 6));
    struct Case {
        const char* name;
        RECT rect;
        cv::Rect expected;  // empty: an empty Mat
    };
    const Case cases[] = {
        {"full frame", {0, 0, 8, 6}, {0, 0, 8, 6}},
        {"inner rectangle", {2, 1, 5, 6}, {2, 1, 3, 5}},
        {"right one past the width", {0, 0, 9, 6}, {}},
        {"bottom one past the height", {0, 0, 8, 7}, {}},
        {"left below 0", {-1, 0, 4, 4}, {}},
        {"top below 0", {0, -1, 4, 4}, {}},
        {"no area", {3, 3, 3, 5}, {}},
        {"inverted", {5, 3, 2, 5}, {}},
    };
    // Right and bottom are exclusive: {2, 1, 5, 6} is 5 - 2 = 3 wide and 6 - 1 = 5 high. A
    // rectangle reaching outside is not clipped but yields an empty Mat.
    for (const Case& c : cases) {
        const cv::Mat out = picture.CopyRectToMat(c.rect);
        if (c.expected.empty()) {
            EXPECT_TRUE(out.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(out.type(), CV_8UC3) << c.name;
        ASSERT_EQ(out.size(), c.expected.size()) << c.name;
        EXPECT_EQ(cv::norm(out, src(c.expected), cv::NORM_INF), 0) << c.name;
        EXPECT_NE(out.data, picture.Data()) << c.name << ": not independent";
    }

    const cv::Mat whole = picture.ToMat();
    EXPECT_EQ(cv::norm(whole, src, cv::NORM_INF), 0);
    EXPECT_TRUE(CBGR24Data().ToMat().empty());
}

// Both setters asked for 12 TB of pixels: false, and nothing left.
bool HugePictureFailsCleanly()
{
    // Twelve bytes hold just the 2 x 2 picture. The huge calls claim far more, so they must fail
    // at the allocation, before reading the source.
    const unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    constexpr int kHuge = 1 << 21;
    bool ok = true;
    for (const bool rotated : {false, true}) {
        CBGR24Data picture;
        ok = ok && picture.SetData(pixels, 2, 2);
        const bool failed =
            rotated ? !picture.SetDataRotated(pixels, kHuge, kHuge, 90) : !picture.SetData(pixels, kHuge, kHuge);
        ok = ok && failed && !picture.Data() && picture.Width() == 0 && picture.Height() == 0 &&
             picture.ToMat().empty();
    }
    return ok;
}

// Under the sanitizers an impossible allocation ends the process unless they
// are told to answer null, so the check runs in a fresh process told so.
TEST(BGR24Data, FailedAllocationLeavesAnEmptyPicture)
{
    // The threadsafe style starts the test program anew for the child, so the sanitizer reads its
    // options at startup. They must therefore be in the environment before EXPECT_EXIT, and the
    // verdict comes back as the exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* names[2] = {"ASAN_OPTIONS", "TSAN_OPTIONS"};
    std::optional<std::string> saved[2];
    for (int i = 0; i < 2; ++i) {
        // The old value is copied because setenv may invalidate the pointer; an empty optional
        // records that the variable was unset.
        if (const char* old = std::getenv(names[i]))
            saved[i] = old;
        setenv(names[i], (saved[i].value_or("") + ":allocator_may_return_null=1").c_str(), 1);
    }
    EXPECT_EXIT(std::_Exit(HugePictureFailsCleanly() ? 0 : 1), testing::ExitedWithCode(0), "");
    for (int i = 0; i < 2; ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

} // namespace
