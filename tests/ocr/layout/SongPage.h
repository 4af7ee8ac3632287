#pragma once
// Pages for the layout tests: print in a Song face (one of the template's
// training faces) at the size a prepared page's characters have, and the
// text mask the pipeline makes of it.
#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"

namespace layouttest {

// Characters about 30 pixels high, as on a prepared page.
inline constexpr int kEm = 33;
inline constexpr int kHeight = 30;

class SongPage : public testing::Test {
public:
    // The text printed with its top left at the point, darkening the page.
    void Print(cv::Mat& page, const std::u32string& text, cv::Point at, int em = kEm) const
    {
        glyphs::Layout layout;
        layout.pixelSize = em;
        layout.margin = 0;
        const cv::Mat print = glyphs::RenderText(song, text, layout);
        const cv::Rect where = cv::Rect(at, print.size()) & cv::Rect(0, 0, page.cols, page.rows);
        cv::Mat target = page(where);
        cv::min(target, print(cv::Rect(0, 0, where.width, where.height)), target);
    }

protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(song.Open(LUMICOR_FONT_SONG, 0, error)) << error;
    }
    glyphs::Font song;
};

// The text mask as the pipeline makes it of clean print: ink 0 on 255.
inline cv::Mat Mask(const cv::Mat& page)
{
    cv::Mat mask;
    cv::threshold(page, mask, 128, 255, cv::THRESH_BINARY);
    return mask;
}

} // namespace layouttest
