// Lines of an open book's page bending steeply toward its spine, so close
// there that growing their pieces sideways joins neighbouring lines, are
// read whole, each line about as well as the same page read flat. Read through the
// full-class template in the Song face it was trained on, so that what is
// tested is how the lines are parted and straightened; and a bold title,
// its characters pieces stacked, is not parted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "tests/ocr/OcrTestSupport.h"
#include "tests/ocr/SongReading.h"

// A namespace of its own: the test files are built together.
namespace bentlines {

constexpr int kEm = 32;
constexpr double kLineSpacing = 1.45;
constexpr int kMargin = 60;

const std::u32string kProse = U"火车在清晨六点开出车站，车厢里的人不多。\n"
                              U"对面一位老先生戴着眼镜，在书上写写画画。\n"
                              U"他说年轻的时候在南方修过三座大桥，很累。\n"
                              U"窗外的田野一片一片向后退去，山慢慢亮了。\n"
                              U"到站的时候，他把写着地址的纸条递给我们。\n";

// A bent line may read this many characters further from its print than
// the same line read flat: a character at the steepest end read otherwise.
// A line lost, or two read as one, is a whole line's characters off.
constexpr size_t kBentSlack = 2;

using ocrtest::Lines;

// How the page bends: which side its spine is on, how many text heights
// the lines move there, and over what share of the page's width they bend.
struct Bend {
    const char* name;
    bool spineLeft;
    double heights;  // down when positive
    double share;
};

class BentLines : public testing::Test {
protected:
    void SetUp() override { ocrtest::OpenSongAndTemplate(song, ocr, LUMICOR_OCR_FULL_CHECK_TEMPLATE, "the full-class template"); }
    cv::Mat Flat() const
    {
        glyphs::Layout layout;
        layout.pixelSize = kEm;
        layout.margin = kMargin;
        layout.lineSpacing = kLineSpacing;
        const cv::Mat print = glyphs::RenderText(song, kProse, layout);
        cv::Mat page(print.rows + 4 * kEm, print.cols, CV_8UC1, cv::Scalar(255));
        print.copyTo(page(cv::Rect(0, 2 * kEm, print.cols, print.rows)));
        return page;
    }
    // The flat page with each column moved up or down, the more the nearer
    // the spine (as the power 2.5 of the distance into the bending share).
    static cv::Mat Bent(const cv::Mat& flat, const Bend& bend)
    {
        cv::Mat mapX(flat.size(), CV_32FC1), mapY(flat.size(), CV_32FC1);
        const double reach = bend.share * flat.cols;
        for (int x = 0; x < flat.cols; ++x) {
            const double fromSpine = bend.spineLeft ? x : flat.cols - 1 - x;
            const double into = std::max(0.0, 1.0 - fromSpine / reach);
            const double shift = bend.heights * kEm * std::pow(into, 2.5);
            for (int y = 0; y < flat.rows; ++y) {
                mapX.at<float>(y, x) = float(x);
                mapY.at<float>(y, x) = float(y - shift);
            }
        }
        cv::Mat bent;
        cv::remap(flat, bent, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(255));
        return bent;
    }
    glyphs::Font song;
    CDocOCR ocr;
};

TEST_F(BentLines, StackedLinesBentTowardTheSpineReadAsTheirFlatCopy)
{
    const Bend bends[] = {
        {"falling two and a half heights toward a spine on the left", true, 2.5, 0.45},
        {"rising two heights toward a spine on the right", false, -2.0, 0.4},
    };
    const std::vector<std::u32string> printed = Lines(kProse);
    const cv::Mat flat = Flat();
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(flat, nullptr, false, gbk));
    const std::vector<std::u32string> flatLines = Lines(ocrtest::Utf32OfGbk(gbk));
    ASSERT_EQ(flatLines.size(), printed.size()) << "the flat page reads its lines";
    for (const Bend& bend : bends) {
        ASSERT_TRUE(ocr.Recognize(Bent(flat, bend), nullptr, false, gbk)) << bend.name;
        const std::u32string text = ocrtest::Utf32OfGbk(gbk);
        const std::vector<std::u32string> read = Lines(text);
        ASSERT_EQ(read.size(), printed.size()) << bend.name << ": " << glyphs::Utf32ToUtf8(text);
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_LE(glyphs::CharacterErrors(printed[i], read[i]).edits, glyphs::CharacterErrors(printed[i], flatLines[i]).edits + kBentSlack)
                << bend.name << ", line " << i + 1 << " read " << glyphs::Utf32ToUtf8(read[i]) << ", flat "
                << glyphs::Utf32ToUtf8(flatLines[i]);
    }
}

// A bold title above the body, in a sans face whose characters are two or
// three pieces stacked (a roof over its body, a radical over a box), each
// shorter than the title's print: none of them is a line of its own.
TEST_F(BentLines, ABoldTitleOfStackedPiecesIsOneLine)
{
    const std::u32string title = U"会员入会申请表";
    glyphs::Font hei;
    std::string error;
    ASSERT_TRUE(hei.Open(LUMICOR_FONT_MICROHEI, 0, error)) << error;
    glyphs::Layout big;
    big.pixelSize = 2 * kEm;
    big.margin = kMargin;
    cv::Mat heading = glyphs::RenderText(hei, title, big);
    // Bold: each stroke grown by two pixels on either side.
    cv::erode(heading, heading, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
    const cv::Mat body = Flat();
    cv::Mat page(heading.rows + body.rows, std::max(heading.cols, body.cols), CV_8UC1, cv::Scalar(255));
    heading.copyTo(page(cv::Rect((page.cols - heading.cols) / 2, 0, heading.cols, heading.rows)));
    body.copyTo(page(cv::Rect(0, heading.rows, body.cols, body.rows)));
    std::string gbk;
    ASSERT_TRUE(ocr.Recognize(page, nullptr, false, gbk));
    const std::u32string text = ocrtest::Utf32OfGbk(gbk);
    const std::vector<std::u32string> read = Lines(text);
    ASSERT_FALSE(read.empty());
    // Micro Hei is a face the template never saw: a character or two of it
    // may read as another; parted, the title reads as two lines of marks.
    EXPECT_LE(glyphs::CharacterErrors(title, read.front()).edits, 2u) << glyphs::Utf32ToUtf8(text);
    EXPECT_EQ(read.size(), Lines(kProse).size() + 1) << glyphs::Utf32ToUtf8(text);
}

} // namespace bentlines
