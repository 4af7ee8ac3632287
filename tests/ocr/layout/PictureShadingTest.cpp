// Pictures are shading over whole areas; print, however dense, is strokes
// on clean paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/layout/PictureShading.h"

namespace {

constexpr int kPictureTestEm = 30;

// A prepared page: lines of dense characters in Song, and, when asked, a
// grey picture below them: a gradient with grain, and within it a white
// wall with a grid of dark windows.
cv::Mat PrintAndPicture(const glyphs::Font& song, bool picture, cv::Rect& block, cv::Rect& wall)
{
    cv::Mat page(700, 900, CV_8UC1, cv::Scalar(255));
    glyphs::Layout layout;
    layout.pixelSize = kPictureTestEm;
    layout.margin = 0;
    const cv::Mat print = glyphs::RenderText(song, U"餐馆菜单赢瀛疆藏蠢警\n繁體書寫警醒鷹鸚驚艷\n爨齉龘鬱麤灩饢", layout);
    print.copyTo(page(cv::Rect(40, 30, print.cols, print.rows)));
    block = cv::Rect(100, 300, 500, 300);
    wall = cv::Rect(350, 360, 150, 120);
    if (picture) {
        cv::Mat shading(block.size(), CV_8UC1);
        for (int y = 0; y < block.height; ++y)
            shading.row(y).setTo(110 + 100 * y / block.height);
        cv::Mat grain(block.size(), CV_8UC1);
        cv::randn(grain, 128, 20);
        cv::addWeighted(shading, 1.0, grain, 1.0, -128.0, shading);
        shading.copyTo(page(block));
        page(wall).setTo(255);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 5; ++column)
                page(cv::Rect(wall.x + 10 + 28 * column, wall.y + 15 + 35 * row, 12, 12)).setTo(20);
    }
    return page;
}

} // namespace

TEST(PictureShading, APictureWithWhatItEnclosesAndNoPrint)
{
    glyphs::Font song;
    std::string error;
    ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    cv::Rect block, wall;
    const cv::Rect lines(40, 30, 400, 3 * kPictureTestEm + 20);

    const cv::Mat printOnly = PictureMask(PrintAndPicture(song, false, block, wall), kPictureTestEm);
    EXPECT_EQ(cv::countNonZero(printOnly), 0) << "dense print is no picture";

    const cv::Mat pictures = PictureMask(PrintAndPicture(song, true, block, wall), kPictureTestEm);
    EXPECT_GE(PictureShare(pictures, block), 0.95);
    EXPECT_GE(PictureShare(pictures, wall), kInPicture) << "the white wall within the picture is in it";
    EXPECT_LT(PictureShare(pictures, lines), 0.01) << "the print above the picture";
    // Blurred a little past the picture's edge, no more.
    EXPECT_EQ(PictureShare(pictures, cv::Rect(block.x, block.br().y + kPictureTestEm, block.width, kPictureTestEm)), 0.0);
}

TEST(PictureShading, NothingOfAnEmptyPage)
{
    EXPECT_TRUE(PictureMask(cv::Mat(), 30).empty());
    EXPECT_EQ(PictureShare(cv::Mat(), cv::Rect(0, 0, 10, 10)), 0.0);
    EXPECT_EQ(cv::countNonZero(PictureMask(cv::Mat(200, 300, CV_8UC1, cv::Scalar(255)), 0)), 0);
}
