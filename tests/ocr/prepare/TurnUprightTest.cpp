// A page held sideways or upside down is read as its upright copy, the turn
// logged, its blocks where the upright copy's lie on the picture as it was
// held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/prepare/TurnUpright.h"
#include "tests/ocr/MicroHeiPrint.h"
#include "tests/ocr/OcrTestSupport.h"
#include "tests/ocr/RecognitionLogLines.h"

namespace {

// A page's text read as the recogniser reads it, without blanks or breaks.
std::u32string ReadWithoutBreaks(CDocOCR& ocr, const cv::Mat& picture)
{
    std::string gbk;
    EXPECT_TRUE(ocr.Recognize(picture.clone(), nullptr, false, gbk));
    std::u32string read = ocrtest::Utf32OfGbk(gbk);
    std::erase_if(read, [](char32_t c) { return c == U' ' || c == U'\n' || c == U'\r'; });
    return read;
}

// A rectangle of a picture of the given size where it lies once the picture
// is turned as cv::rotate turns it.
cv::Rect Held(const cv::Rect& r, cv::Size picture, cv::RotateFlags turn)
{
    switch (turn) {
    case cv::ROTATE_90_CLOCKWISE: return {picture.height - r.br().y, r.x, r.height, r.width};
    case cv::ROTATE_90_COUNTERCLOCKWISE: return {r.y, picture.width - r.br().x, r.height, r.width};
    default: return {picture.width - r.br().x, picture.height - r.br().y, r.width, r.height};
    }
}

class TurnUprightPrint : public MicroHeiPrint {};

} // namespace

TEST_F(TurnUprightPrint, ASidewaysPageReadsAsItsUprightCopy)
{
    CDocOCR ocr;
    ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
    glyphs::Layout layout;
    layout.pixelSize = 40;
    layout.width = 900;
    layout.paper = 235;
    layout.ink = 30;
    const std::u32string text = U"今天天气很好，我们一起去公园散步。\n老师说读书要认真，写字要清楚。";
    const cv::Mat page = glyphs::RenderText(microHei, text, layout);
    ASSERT_FALSE(page.empty());
    const std::u32string upright = ReadWithoutBreaks(ocr, page);
    ASSERT_GE(upright.size(), 20u) << glyphs::Utf32ToUtf8(upright);
    std::vector<OcrTextBlock> uprightBlocks;
    ASSERT_TRUE(ocr.RecognizeBlocks(page.clone(), nullptr, uprightBlocks, false));
    cv::Rect uprightCovered;
    for (const OcrTextBlock& b : uprightBlocks)
        uprightCovered |= cv::Rect(b.x, b.y, b.width, b.height);

    struct Case {
        cv::RotateFlags held;  // how the page lies under the camera
        int turn;              // the counterclockwise turn that reads it
    };
    const Case cases[] = {{cv::ROTATE_90_CLOCKWISE, 90}, {cv::ROTATE_90_COUNTERCLOCKWISE, 270}, {cv::ROTATE_180, 180}};
    for (const Case& c : cases) {
        cv::Mat held;
        cv::rotate(page, held, c.held);
        ocrtest::RecognitionLogLines log;
        EXPECT_EQ(glyphs::Utf32ToUtf8(ReadWithoutBreaks(ocr, held)), glyphs::Utf32ToUtf8(upright)) << c.turn;
        EXPECT_NE(log.All().find("upright: page turned " + std::to_string(c.turn) + " degrees"), std::string::npos)
            << log.All();

        // The blocks lie on the held picture where the upright copy's lie,
        // turned as the page was.
        std::vector<OcrTextBlock> blocks;
        ASSERT_TRUE(ocr.RecognizeBlocks(held.clone(), nullptr, blocks, false));
        ASSERT_EQ(blocks.size(), uprightBlocks.size()) << c.turn;
        cv::Rect covered;
        for (const OcrTextBlock& b : blocks)
            covered |= cv::Rect(b.x, b.y, b.width, b.height);
        const cv::Rect wanted = Held(uprightCovered, page.size(), c.held);
        EXPECT_LE(std::abs(covered.x - wanted.x), 3) << c.turn << ": " << covered << ", " << wanted;
        EXPECT_LE(std::abs(covered.y - wanted.y), 3) << c.turn << ": " << covered << ", " << wanted;
        EXPECT_LE(std::abs(covered.br().x - wanted.br().x), 3) << c.turn << ": " << covered << ", " << wanted;
        EXPECT_LE(std::abs(covered.br().y - wanted.br().y), 3) << c.turn << ": " << covered << ", " << wanted;
    }
}
