// The rendering library the trainer, the tests and the benchmark share: the
// character boxes it reports, the depth of its uneven light and the stroke
// weight of its samples.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "GlyphRender.h"

TEST(GlyphRender, UnevenLightDarkensTheFarthestCornerByTheDepthAndNoMore)
{
    // Seeds put the light's centre near a corner, in the middle and
    // elsewhere; 70 is the benchmark's.
    for (const uint64_t seed : {1u, 2u, 3u, 70u}) {
        cv::Mat page(300, 400, CV_8UC1, cv::Scalar(200));
        cv::RNG rng(seed);
        glyphs::UnevenLight(page, 0.25, rng);
        double darkest = 0, lightest = 0;
        cv::minMaxLoc(page, &darkest, &lightest);
        EXPECT_GE(darkest, 149) << "seed " << seed;
        EXPECT_LE(darkest, 152) << "seed " << seed;
        EXPECT_GE(lightest, 199) << "seed " << seed;
    }
}

TEST(GlyphRender, TextBoxesHoldEachCharacterAndNothingForBreaksAndSpaces)
{
    glyphs::Font song;
    std::string error;
    ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    const std::u32string text = U"中文 A\n字";
    glyphs::Layout layout;
    layout.pixelSize = 40;
    std::vector<cv::Rect> boxes;
    const cv::Mat page = glyphs::RenderText(song, text, layout, &boxes);
    ASSERT_EQ(boxes.size(), text.size());
    EXPECT_TRUE(boxes[2].empty());  // space
    EXPECT_TRUE(boxes[4].empty());  // line break
    EXPECT_LT(boxes[0].br().x, boxes[1].x + 2);
    EXPECT_GT(boxes[5].y, boxes[0].br().y);  // the next line
    // Every inked pixel lies in a box, and every box holds ink.
    cv::Mat covered = cv::Mat::zeros(page.size(), CV_8UC1);
    for (const cv::Rect& b : boxes) {
        if (b.empty())
            continue;
        covered(b).setTo(255);
        EXPECT_GT(cv::countNonZero(page(b) < 128), 0);
    }
    EXPECT_EQ(cv::countNonZero((page < 255) & (covered == 0)), 0);
}

namespace {
// A vertical stroke's width in pixels: the ink across the middle row of a
// glyph that is one stem.
double StemWidth(const glyphs::Glyph& g)
{
    return cv::sum(g.coverage.row(g.coverage.rows / 2))[0] / 255.0;
}
} // namespace

TEST(GlyphRender, WeightWidensOrNarrowsStrokesBySharesOfTheEm)
{
    glyphs::Font sans;
    std::string error;
    ASSERT_TRUE(sans.Open(LUMICOR_FONT_LATIN, 0, error)) << error;
    constexpr int kEm = 100;
    const glyphs::Glyph regular = sans.Render(U'l', kEm);
    ASSERT_FALSE(regular.coverage.empty());
    for (const double weight : {0.05, 0.02, -0.015}) {
        const glyphs::Glyph g = sans.Render(U'l', kEm, 0.0, 1.0, 1.0, weight);
        EXPECT_NEAR(StemWidth(g) - StemWidth(regular), weight * kEm, 0.6) << weight;
        // The pen moves on by the width gained or lost.
        EXPECT_NEAR(g.advance - regular.advance, weight * kEm, 1.0) << weight;
    }
}
