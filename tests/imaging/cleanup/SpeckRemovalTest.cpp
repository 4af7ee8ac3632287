/*
 * Checks that small dark components are painted white on an 8-bit grey image while larger ink
 * stays. Most tests draw dark pixels on a white image with WhiteWith, call RemoveSpecks with a
 * size limit and compare the pixels. The last test calls CollectSpeck directly, with one start
 * point and a separate visited image.
 */
#include <gtest/gtest.h>

#include <vector>

#include "imaging/cleanup/SpeckRemoval.h"

namespace {

// Points are (x, y) on an image 30 wide and 20 high, so {3, 4} is row 4, column 3, which the tests
// read back as at(4, 3).
cv::Mat WhiteWith(const std::vector<cv::Point>& dark, uchar value = 0)
{
    cv::Mat image(20, 30, CV_8UC1, cv::Scalar(255));
    for (const cv::Point& p : dark)
        image.at<uchar>(p) = value;
    return image;
}

} // namespace

TEST(RemoveSpecks, RemovesComponentsSmallerThanTheLimit)
{
    struct Case {
        const char* name;
        std::vector<cv::Point> dark;
        uchar value;
        int limit;
        bool removed;
    };
    const std::vector<cv::Point> five{{5, 5}, {6, 5}, {7, 5}, {5, 6}, {6, 6}};
    const std::vector<cv::Point> diagonal{{10, 10}, {11, 11}};
    // The limit is exclusive: five pixels stay at limit 5 and go at limit 6. Pixels touching at a
    // corner belong together, so the diagonal pair counts as 2 and not as two specks of 1.
    const Case cases[] = {
        {"single pixel", {{3, 4}}, 0, 5, true},
        {"five pixels at limit five", five, 0, 5, false},
        {"five pixels at limit six", five, 0, 6, true},
        {"corner-touching pair is one speck of two", diagonal, 0, 3, true},
        {"corner-touching pair at limit two", diagonal, 0, 2, false},
        {"124 counts as dark", {{3, 4}}, 124, 5, true},
        {"125 counts as light", {{3, 4}}, 125, 5, false},
        {"pixel on the image corner", {{0, 0}}, 0, 2, true},
    };
    for (const Case& c : cases) {
        cv::Mat image = WhiteWith(c.dark, c.value);
        const cv::Mat before = image.clone();
        ASSERT_TRUE(RemoveSpecks(image, c.limit)) << c.name;
        if (c.removed) {
            // Removal means pure white, also for a grey speck of 124; otherwise the image must
            // stay exactly as it was.
            EXPECT_EQ(cv::countNonZero(image != 255), 0) << c.name;
        } else {
            EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0.0) << c.name;
        }
    }
}

TEST(RemoveSpecks, KeepsBigInkAndWalksItWithoutRecursion)
{
    // A solid ink area of four million pixels next to a speck.
    cv::Mat image(2000, 2100, CV_8UC1, cv::Scalar(255));
    image(cv::Rect(0, 0, 2000, 2000)).setTo(0);
    // The speck lies 50 columns clear of the ink, which ends at column 1999. A walk that recursed
    // once per pixel could exhaust the stack on the big area.
    image.at<uchar>(10, 2050) = 0;
    ASSERT_TRUE(RemoveSpecks(image, 50));
    EXPECT_EQ(cv::countNonZero(image(cv::Rect(0, 0, 2000, 2000))), 0);
    EXPECT_EQ(image.at<uchar>(10, 2050), 255);
}

TEST(RemoveSpecks, RefusesColourAndIgnoresALimitBelowOne)
{
    cv::Mat colour(10, 10, CV_8UC3, cv::Scalar::all(255));
    colour.at<cv::Vec3b>(5, 5) = cv::Vec3b(0, 0, 0);
    // False means that the image type cannot be treated. A limit of 0 or an empty image is a
    // success with nothing to do.
    EXPECT_FALSE(RemoveSpecks(colour, 5));
    EXPECT_EQ(colour.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));

    cv::Mat image = WhiteWith({{3, 4}});
    EXPECT_TRUE(RemoveSpecks(image, 0));
    EXPECT_EQ(image.at<uchar>(4, 3), 0);
    cv::Mat empty;
    EXPECT_TRUE(RemoveSpecks(empty, 5));
}

TEST(CollectSpeck, RefusesMismatchedImages)
{
    cv::Mat image = WhiteWith({{3, 4}});
    cv::Mat visited;
    // The visited image must match the image's size and the start point must lie inside it; each
    // refusal below breaks one of these rules.
    EXPECT_FALSE(CollectSpeck({3, 4}, image, visited, 5));
    visited = cv::Mat::zeros(5, 5, CV_8UC1);
    EXPECT_FALSE(CollectSpeck({3, 4}, image, visited, 5));
    visited = cv::Mat::zeros(image.size(), CV_8UC1);
    EXPECT_FALSE(CollectSpeck({-1, 4}, image, visited, 5));
    EXPECT_TRUE(CollectSpeck({3, 4}, image, visited, 5));
    EXPECT_EQ(image.at<uchar>(4, 3), 255);
    // Success leaves two traces: the pixel is white in the image and marked 255 in the visited
    // image.
    EXPECT_EQ(visited.at<uchar>(4, 3), 255);
}
