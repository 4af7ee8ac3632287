#pragma once
// Pages for the layout tests: print in a Song face (one of the template's
// training faces) at the size a prepared page's characters have, and the
// text mask the pipeline makes of it.
#include <gtest/gtest.h>

#include <string>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "tests/ocr/OcrTestSupport.h"

namespace layouttest {

// Characters about 30 pixels high, as on a prepared page.
inline constexpr int kEm = 33;
inline constexpr int kHeight = 30;

class SongPage : public testing::Test {
public:
    // The text printed with its top left at the point, darkening the page.
    void Print(cv::Mat& page, const std::u32string& text, cv::Point at, int em = kEm) const
    {
        ocrtest::PrintOnPage(page, song, text, at, em);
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
