/*
 * Compares the median filter with a slow, direct version of its definition on random images, then
 * checks what it does to a step and a thin line, and which inputs it refuses. The filter works in
 * two passes, along the columns first and then along the rows of that result. A median of medians
 * can depend on the order of the passes, so the reference keeps the same order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>

#include "imaging/detection/SeparableMedian.h"

namespace {

// The definition, pixel by pixel: the median along each column of the rows
// around it, then the median of those along the row, borders repeated.
cv::Mat Reference(const cv::Mat& grey, int aperture)
{
    // Serves both as the reach to each side and as the index of the middle value: an aperture of 9
    // gives 4, the fifth of nine sorted values.
    const int r = aperture / 2;
    cv::Mat columns(grey.size(), CV_8U), out(grey.size(), CV_8U);
    std::vector<uchar> v(static_cast<size_t>(aperture));
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            // Clamping repeats the border: with aperture 9 at row 0, rows -4 to 4 are read as 0,
            // 0, 0, 0, 0, 1, 2, 3, 4.
            for (int i = 0; i < aperture; ++i)
                v[i] = grey.at<uchar>(std::clamp(y - r + i, 0, grey.rows - 1), x);
            // Reorders v only as far as needed to put the median at v[r]. The lost order does no
            // harm, as v is refilled for each pixel.
            std::nth_element(v.begin(), v.begin() + r, v.end());
            columns.at<uchar>(y, x) = v[r];
        }
    // A loop of its own, because this pass reads neighbours to the right that must already hold
    // their column medians.
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            for (int i = 0; i < aperture; ++i)
                v[i] = columns.at<uchar>(y, std::clamp(x - r + i, 0, grey.cols - 1));
            std::nth_element(v.begin(), v.begin() + r, v.end());
            out.at<uchar>(y, x) = v[r];
        }
    return out;
}

} // namespace

TEST(SeparableMedian, MatchesTheDefinitionForEveryAperture)
{
    cv::RNG rng(11);
    // The 5 x 3 and 1 x 1 images are smaller than most apertures, so the window runs past both
    // borders at once.
    for (const cv::Size size : {cv::Size(37, 23), cv::Size(64, 16), cv::Size(5, 3), cv::Size(1, 1)}) {
        cv::Mat grey(size, CV_8U);
        rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
        for (int aperture : {1, 3, 5, 7, 9, 11, 15}) {
            cv::Mat result;
            ASSERT_TRUE(SeparableMedian(grey, result, aperture)) << aperture;
            EXPECT_EQ(cv::norm(result, Reference(grey, aperture), cv::NORM_INF), 0.0)
                << size << " aperture " << aperture;
        }
    }
}

TEST(SeparableMedian, KeepsStepsAndRemovesThinLines)
{
    cv::Mat grey(40, 40, CV_8U, cv::Scalar(40));
    grey(cv::Rect(20, 0, 20, 40)).setTo(220);  // a step
    grey.row(10).setTo(0);                     // a one-pixel line across it
    cv::Mat result;
    ASSERT_TRUE(SeparableMedian(grey, result, 9));
    // The line fills one of nine rows in a column window, so the first pass drops it. Along a row,
    // the window at x = 19 covers 15 to 23, with five values of 40 against four of 220; at x = 20
    // it is four against five. The step therefore stays in place.
    for (int y = 0; y < 40; ++y) {
        EXPECT_EQ(result.at<uchar>(y, 19), 40) << y;
        EXPECT_EQ(result.at<uchar>(y, 20), 220) << y;
    }
}

TEST(SeparableMedian, RejectsWhatItCannotFilter)
{
    // The 7 is a marker: after all the refusals it must still be there. The refused inputs are an
    // empty image, three channels, 16 bits, an even aperture and an aperture of 0.
    cv::Mat result(2, 2, CV_8U, cv::Scalar(7));
    EXPECT_FALSE(SeparableMedian(cv::Mat(), result, 9));
    EXPECT_FALSE(SeparableMedian(cv::Mat(4, 4, CV_8UC3), result, 9));
    EXPECT_FALSE(SeparableMedian(cv::Mat(4, 4, CV_16U), result, 9));
    EXPECT_FALSE(SeparableMedian(cv::Mat(4, 4, CV_8U), result, 8));
    EXPECT_FALSE(SeparableMedian(cv::Mat(4, 4, CV_8U), result, 0));
    EXPECT_EQ(result.at<uchar>(0, 0), 7);
}
