// Blobs of ink that are no print (a round logo, a QR code's block of
// squares) found on a page's text mask and taken out with what they
// enclose; print beside them, and print twice the body's size, stays, also
// where its characters touch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/InkBlobs.h"
#include "tests/ocr/layout/SongPage.h"

namespace {

using namespace layouttest;
using InkBlobs = SongPage;

// A round logo three ems across: a ring, and a letter inside it.
void Logo(cv::Mat& page, cv::Point centre)
{
    cv::circle(page, centre, 3 * kEm / 2, cv::Scalar(0), 4, cv::LINE_AA);
    cv::putText(page, "L", centre + cv::Point(-kEm / 3, kEm / 3), cv::FONT_HERSHEY_SIMPLEX, 1.6, cv::Scalar(0), 5);
}

// A QR code's block: 21 x 21 modules, three finder squares, the rest drawn
// at random.
void QrBlock(cv::Mat& page, cv::Point corner, int module)
{
    cv::RNG rng(7);
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 21; ++c) {
            const bool finder = (r < 7 && c < 7) || (r < 7 && c >= 14) || (r >= 14 && c < 7);
            bool dark = rng.uniform(0, 2) == 1;
            if (finder) {
                const int fr = r % 14, fc = c % 14;
                dark = fr == 0 || fr == 6 || fc == 0 || fc == 6 || (fr >= 2 && fr <= 4 && fc >= 2 && fc <= 4);
            }
            if (dark)
                cv::rectangle(page, cv::Rect(corner + cv::Point(c * module, r * module), cv::Size(module, module)),
                              cv::Scalar(0), cv::FILLED);
        }
}

} // namespace

TEST_F(InkBlobs, ALogoAndAQrBlockGoPrintBesideThemStays)
{
    cv::Mat text(400, 1000, CV_8UC1, cv::Scalar(255));
    Print(text, U"北京学校电话", {170, 60});
    Print(text, U"通知", {170, 200}, 2 * kEm);  // a title twice the body's size
    Print(text, U"上海广州", {500, 300});
    cv::Mat page = text.clone();
    Logo(page, {90, 80});
    QrBlock(page, {820, 40}, 6);

    cv::Mat mask = Mask(page);
    const std::vector<InkBlob> blobs = FindInkBlobs(mask, kHeight);
    ASSERT_EQ(blobs.size(), 2u);
    RemoveInkBlobs(mask, blobs, kHeight);
    // Nothing of the logo or the block is left...
    const cv::Mat textMask = Mask(text);
    const cv::Mat left = (mask == 0) & (textMask != 0);
    EXPECT_EQ(cv::countNonZero(left), 0) << cv::boundingRect(left);
    // ...and every pixel of print is.
    EXPECT_EQ(cv::countNonZero((mask != 0) & (textMask == 0)), 0);
}

TEST_F(InkBlobs, PrintIsNoBlob)
{
    cv::Mat page(300, 1200, CV_8UC1, cv::Scalar(255));
    Print(page, U"春天来了，山上的花都开了。", {20, 20});
    Print(page, U"会议通知", {20, 100}, 2 * kEm);
    // A heading in a heavy face, set so tight that its characters touch:
    // two of them are one piece as large as a logo, but twice as wide.
    cv::Mat heading(3 * kEm, 12 * kEm, CV_8UC1, cv::Scalar(255));
    Print(heading, U"仓库温湿度记录", {0, kEm / 2}, 2 * kEm);
    cv::erode(heading, heading, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 5)));
    cv::Mat below = page(cv::Rect(cv::Point(20, 190), heading.size()));
    cv::min(below, heading, below);
    EXPECT_TRUE(FindInkBlobs(Mask(page), kHeight).empty());
}
