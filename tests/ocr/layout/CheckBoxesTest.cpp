// A form's check boxes, empty or ticked, of ruling strokes and of several
// sizes, found on a page's text mask and taken out; the print beside them
// stays, and so does the character 口 of the print, at the body's size and
// at twice it, in Song and in a Hei face.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/CheckBoxes.h"
#include "tests/ocr/layout/SongPage.h"

namespace {

using namespace layouttest;
using CheckBoxes = SongPage;

enum class Mark { none, tick, tickReachingOut, cross };

struct Box {
    const char* name;
    double side;     // in character heights
    int stroke;      // pixels
    Mark mark;
};

// A box with its top left at the point, and its mark in it.
void DrawBox(cv::Mat& page, cv::Point at, const Box& b)
{
    const int side = int(b.side * kHeight);
    cv::rectangle(page, cv::Rect(at, cv::Size(side, side)), cv::Scalar(0), b.stroke, cv::LINE_AA);
    const auto stroke = [&](cv::Point from, cv::Point to) { cv::line(page, at + from, at + to, cv::Scalar(0), 3, cv::LINE_AA); };
    switch (b.mark) {
    case Mark::none:
        break;
    case Mark::tick:
        stroke({side / 5, side / 2}, {side / 2, side * 4 / 5});
        stroke({side / 2, side * 4 / 5}, {side * 9 / 10, side / 8});
        break;
    case Mark::tickReachingOut:  // a pen's tick, its end over the box's top and past its side
        stroke({side / 5, side / 2}, {side / 2, side * 4 / 5});
        stroke({side / 2, side * 4 / 5}, {side * 6 / 5, -side / 5});
        break;
    case Mark::cross:
        stroke({side / 5, side / 5}, {side * 4 / 5, side * 4 / 5});
        stroke({side * 4 / 5, side / 5}, {side / 5, side * 4 / 5});
        break;
    }
}

} // namespace

TEST_F(CheckBoxes, BoxesGoPrintAndItsSquaresStay)
{
    const Box boxes[] = {
        {"empty, a character's size, thin", 1.0, 1, Mark::none},
        {"empty, small", 0.8, 2, Mark::none},
        {"ticked", 1.0, 2, Mark::tick},
        {"ticked, large", 1.5, 2, Mark::tick},
        {"empty, large, thick", 1.8, 3, Mark::none},
        {"ticked, the tick reaching out", 1.0, 2, Mark::tickReachingOut},
        {"crossed", 1.0, 2, Mark::cross},
    };
    glyphs::Font hei;
    std::string error;
    ASSERT_TRUE(hei.Open(LUMICOR_FONT_MICROHEI, 0, error)) << error;
    cv::Mat text(720, 900, CV_8UC1, cv::Scalar(255));
    const int pitch = 2 * kHeight + 10;
    for (size_t k = 0; k < std::size(boxes); ++k)
        Print(text, U"同意出口人口", {140, 20 + int(k) * pitch});
    Print(text, U"口", {600, 20}, 2 * kEm);            // a title's 口, twice the body's size
    Print(text, U"品口", {600, 160});
    glyphs::Layout layout;
    layout.pixelSize = 2 * kEm;
    layout.margin = 0;
    const cv::Mat heiTitle = glyphs::RenderText(hei, U"口", layout);
    cv::Mat below = text(cv::Rect(cv::Point(600, 260), heiTitle.size()));
    cv::min(below, heiTitle, below);
    cv::Mat page = text.clone();
    for (size_t k = 0; k < std::size(boxes); ++k)
        DrawBox(page, {40, 20 + int(k) * pitch}, boxes[k]);

    cv::Mat mask = Mask(page);
    const std::vector<cv::Rect> found = FindCheckBoxes(mask, kHeight);
    EXPECT_EQ(found.size(), std::size(boxes));
    RemoveCheckBoxes(mask, found, kHeight);
    const cv::Mat textMask = Mask(text);
    // Nothing of a box or its tick is left...
    for (size_t k = 0; k < std::size(boxes); ++k) {
        const cv::Rect row(0, 20 + int(k) * pitch - 5, 140, pitch);
        EXPECT_EQ(cv::countNonZero(mask(row) == 0), 0) << boxes[k].name;
    }
    // ...and every pixel of print is.
    EXPECT_EQ(cv::countNonZero((mask != 0) & (textMask == 0)), 0);
}
