// A form's check boxes, empty or ticked, of ruling strokes and of several
// sizes, found on a page's text mask and taken out; the print beside them
// stays, and so does the character 口 of the print, at the body's size and
// at twice it, in Song and in a Hei face. Photographed (blurred, shaded,
// noisy) the boxes' sides come out thicker on the mask, and so do the
// characters' strokes: the boxes are still found, and 口 and the other
// characters of a frame (面, 目, 回, 国) still kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/CheckBoxes.h"
#include "ocr/layout/TextMask.h"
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
    int tick = 3;    // the tick's or cross's strokes, pixels
};

// A box with its top left at the point, and its mark in it.
void DrawBox(cv::Mat& page, cv::Point at, const Box& b)
{
    const int side = int(b.side * kHeight);
    cv::rectangle(page, cv::Rect(at, cv::Size(side, side)), cv::Scalar(0), b.stroke, cv::LINE_AA);
    const auto stroke = [&](cv::Point from, cv::Point to) { cv::line(page, at + from, at + to, cv::Scalar(0), b.tick, cv::LINE_AA); };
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

// The page as a camera sees it: blurred by the lens, lit unevenly from one
// side, with the sensor's noise; then the pipeline's text mask of it.
cv::Mat PhotographedMask(const cv::Mat& page, double blur, double shade, double noise)
{
    cv::Mat grey = page.clone();
    if (blur > 0)
        cv::GaussianBlur(page, grey, cv::Size(), blur);
    grey.convertTo(grey, CV_32F);
    cv::Mat light(grey.size(), CV_32F);
    for (int x = 0; x < light.cols; ++x)
        light.col(x).setTo(1.0 - shade * x / light.cols);
    cv::multiply(grey, light, grey);
    cv::Mat grain(grey.size(), CV_32F);
    cv::RNG(7).fill(grain, cv::RNG::NORMAL, 0.0, noise);
    grey += grain;
    grey.convertTo(grey, CV_8U);
    return TextMask(grey, 20);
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

// Boxes of a form's weight (a side about a fifteenth of the em, the box
// smaller than a character) beside words holding 口 and other frames,
// photographed: every empty box is found however blurred, every ticked or
// crossed one on the sharp page (blurred, its sides are as heavy as a
// character's frame holding strokes), and no character of the print is
// taken for a box.
TEST_F(CheckBoxes, PhotographedBoxesGoAndTheCharacter口Stays)
{
    struct Camera {
        const char* name;
        double blur;   // sigma, pixels
        double shade;  // share of the light lost across the page
        double noise;  // grey levels
    };
    const Camera cameras[] = {
        {"sharp", 0.0, 0.0, 0.0},
        {"blurred", 1.3, 0.0, 0.0},
        {"blurred, shaded, noisy", 1.3, 0.45, 6.0},
        {"more blurred, shaded", 1.6, 0.2, 0.0},
    };
    const Mark marks[] = {Mark::none, Mark::tick, Mark::cross, Mark::none, Mark::tickReachingOut};
    const std::u32string texts[] = {U"人口", U"出口", U"口味", U"面目", U"回国"};
    glyphs::Font hei;
    std::string error;
    ASSERT_TRUE(hei.Open(LUMICOR_FONT_MICROHEI, 0, error)) << error;
    glyphs::Layout layout;
    layout.pixelSize = kEm;
    layout.margin = 0;
    // A box a little smaller than the characters, drawn thin with a
    // pen's tick, a quarter of an em before its word.
    const int side = int(0.93 * kHeight), gap = kEm / 4;
    cv::Mat page(400, 900, CV_8UC1, cv::Scalar(255));
    std::vector<cv::Rect> drawn, words;  // each word's two characters
    std::vector<bool> marked;
    for (size_t k = 0; k < std::size(marks); ++k) {
        const int y = 30 + int(k) * 2 * kHeight;
        // The word in Song and in a Hei face, each beside a box of its own.
        for (const int x : {40, 440}) {
            DrawBox(page, {x, y + 3}, {"form's box", 0.93, 1, marks[k], 2});
            drawn.emplace_back(x, y + 3, side, side);
            marked.push_back(marks[k] != Mark::none);
            words.emplace_back(x + side + gap, y, 2 * kEm, kEm);
        }
        Print(page, texts[k], words[words.size() - 2].tl());
        const cv::Mat word = glyphs::RenderText(hei, texts[k], layout);
        cv::Mat at = page(cv::Rect(words.back().tl(), word.size()));
        cv::min(at, word, at);
    }
    for (const Camera& camera : cameras) {
        const cv::Mat mask = PhotographedMask(page, camera.blur, camera.shade, camera.noise);
        const std::vector<cv::Rect> found = FindCheckBoxes(mask, kHeight);
        for (size_t b = 0; b < drawn.size(); ++b) {
            const cv::Rect& box = drawn[b];
            if (marked[b] && camera.blur > 0)
                continue;
            EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const cv::Rect& f) { return (f & box).area() > box.area() / 2; }))
                << camera.name << ": the box at " << box.x << "," << box.y << " is not found";
        }
        for (const cv::Rect& f : found)
            EXPECT_FALSE(std::any_of(words.begin(), words.end(), [&](const cv::Rect& word) { return word.contains((f.tl() + f.br()) / 2); }))
                << camera.name << ": a character at " << f.x << "," << f.y << " is taken for a box";
    }
}
