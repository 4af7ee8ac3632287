// What a camera's picture holds besides a clean page of print, read through
// the tests' template in Micro Hei, which it never saw: the desk round the
// page, noise, a page turned a little, large print, heavy and light
// strokes; and words whose letters look like digits, which must come out as
// printed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>

#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/layout/PieceCap.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/recognise/ReadingBudget.h"
#include "tests/ocr/MicroHeiPrint.h"
#include "tests/ocr/OcrTestSupport.h"

namespace {

using ocrtest::FixtureText;
using ocrtest::Utf32OfGbk;

// A desk of grey wood or cloth: darker than paper, its light varying across
// the frame, grainy.
cv::Mat Desk(cv::Size size, cv::RNG& rng)
{
    cv::Mat coarse(9, 16, CV_32F);
    rng.fill(coarse, cv::RNG::UNIFORM, 60.0, 110.0);
    cv::Mat desk;
    cv::resize(coarse, desk, size, 0, 0, cv::INTER_CUBIC);
    cv::Mat grain(size, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 14.0);
    cv::GaussianBlur(grain, grain, cv::Size(0, 0), 1.2);
    desk += grain;
    desk.convertTo(desk, CV_8U);
    return desk;
}

// The page turned by degrees (counterclockwise) and laid in the middle of
// the desk; the camera's blur, noise and JPEG over all of it.
cv::Mat OnDesk(const cv::Mat& page, const cv::Mat& desk, double degrees, cv::RNG& rng)
{
    const cv::Point2f centre(desk.cols / 2.0f, desk.rows / 2.0f);
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
    turn.at<double>(0, 2) += centre.x - page.cols / 2.0;
    turn.at<double>(1, 2) += centre.y - page.rows / 2.0;
    cv::Mat laid, where;
    cv::warpAffine(page, laid, turn, desk.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::warpAffine(cv::Mat(page.size(), CV_8UC1, cv::Scalar(255)), where, turn, desk.size(), cv::INTER_NEAREST,
                   cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::Mat frame = desk.clone();
    laid.copyTo(frame, where);
    glyphs::Blur(frame, 0.8);
    glyphs::AddNoise(frame, 3.0, rng);
    glyphs::JpegRoundTrip(frame, 85);
    return frame;
}

// A page of the text at pixels per em, padded to size with paper.
cv::Mat Page(const glyphs::Font& font, const std::u32string& text, int pixels, cv::Size size = {})
{
    glyphs::Layout layout;
    layout.pixelSize = pixels;
    layout.width = 32 * pixels;
    layout.margin = 2 * pixels;
    layout.paper = 225;
    layout.ink = 35;
    cv::Mat page = glyphs::RenderText(font, text, layout);
    if (size.width > page.cols || size.height > page.rows)
        cv::copyMakeBorder(page, page, 0, std::max(0, size.height - page.rows), 0,
                           std::max(0, size.width - page.cols), cv::BORDER_CONSTANT, cv::Scalar(225));
    return page;
}

// The text printed with heavier (weight above 0) or lighter strokes: drawn
// at three times the size, its ink grown or thinned by that many pixels
// there, then brought down to size.
cv::Mat Weighted(const glyphs::Font& font, const std::u32string& text, int pixels, int weight)
{
    cv::Mat big = Page(font, text, 3 * pixels);
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * std::abs(weight) + 1,
                                                                               2 * std::abs(weight) + 1));
    if (weight > 0)
        cv::erode(big, big, disc);  // dark ink spreads
    else if (weight < 0)
        cv::dilate(big, big, disc);
    cv::Mat page;
    cv::resize(big, page, cv::Size(), 1.0 / 3, 1.0 / 3, cv::INTER_AREA);
    return page;
}

class CameraPictures : public MicroHeiPrint {
protected:
    void SetUp() override
    {
        MicroHeiPrint::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(ocr.Initialize(LUMICOR_OCR_TEST_TEMPLATE));
        for (size_t i = 0, start = 0; i < 4; ++i) {
            const std::u32string all = FixtureText("ocr-texts.txt");
            const size_t end = all.find(U'\n', start);
            text += all.substr(start, end - start) + U"\n";
            start = end + 1;
        }
    }
    std::u32string Read(const cv::Mat& picture)
    {
        std::string gbk;
        EXPECT_TRUE(ocr.Recognize(picture, nullptr, false, gbk));
        return Utf32OfGbk(gbk);
    }
    double Cer(const cv::Mat& picture)
    {
        const std::u32string read = Read(picture);
        const glyphs::ErrorCount errors = glyphs::CharacterErrors(text, read);
        std::cout << "  " << errors.edits << " edits: " << glyphs::Utf32ToUtf8(read) << "\n";
        return errors.Rate();
    }
    CDocOCR ocr;
    std::u32string text;
};

} // namespace

// A 1920 x 1080 frame of a page on a grainy desk, turned 2.5 degrees: the
// desk and the page's edges are read as nothing.
TEST_F(CameraPictures, ADeskFrameIsReadWithoutTheDesk)
{
    cv::RNG rng(41);
    const cv::Mat frame = OnDesk(Page(microHei, text, 28, {1250, 820}), Desk({1920, 1080}, rng), 2.5, rng);
    const std::u32string read = Read(frame);
    const glyphs::ErrorCount errors = glyphs::CharacterErrors(text, read);
    const size_t inserted = ocrtest::InsertedCharacters(text, read);
    EXPECT_LE(double(inserted), 0.02 * double(errors.truthLength)) << glyphs::Utf32ToUtf8(read);
    EXPECT_LE(errors.Rate(), 0.08) << glyphs::Utf32ToUtf8(read);
}

// A desk of wood: bands of grain, bent, darker and lighter by a seventh,
// with the grain's speckle.
cv::Mat WoodDesk(cv::Size size, cv::RNG& rng)
{
    cv::Mat desk(size, CV_32F);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            desk.at<float>(y, x) =
                float(85.0 * (1.0 + 0.14 * std::sin(2 * CV_PI * (y + 0.05 * x + 12.0 * std::sin(x / 300.0)) / 11.0)));
    cv::Mat grain(size, CV_32F);
    rng.fill(grain, cv::RNG::NORMAL, 0.0, 6.0);
    desk += grain;
    desk.convertTo(desk, CV_8U);
    return desk;
}

// The whole page small in a 1920 x 1080 frame of a desk, its characters
// some 14 px high: the paper is found however little of the frame it
// fills and read at the prepared height; the desk gives nothing, and the
// page meets no work cap.
TEST_F(CameraPictures, ASmallPageInADeskFrameGivesItsTextAndNothingElse)
{
    cv::RNG rng(23);
    struct Case {
        const char* name;
        cv::Mat desk;
    };
    const Case cases[] = {
        {"grainy desk", Desk({1920, 1080}, rng)},
        {"wood", WoodDesk({1920, 1080}, rng)},
    };
    for (const Case& c : cases) {
        const cv::Mat frame = OnDesk(Page(microHei, text, 16), c.desk, -2.0, rng);
        OcrPage page;
        ASSERT_TRUE(ocr.LayOutPage(frame, nullptr, false, page)) << c.name;
        ASSERT_TRUE(ocr.ReadRegions(page, nullptr)) << c.name;
        const std::u32string read = Utf32OfGbk(JoinInReadingOrder(page));
        const glyphs::ErrorCount errors = glyphs::CharacterErrors(text, read);
        EXPECT_LE(errors.Rate(), 0.1) << c.name << ": " << glyphs::Utf32ToUtf8(read);
        EXPECT_LE(double(ocrtest::InsertedCharacters(text, read)), 0.02 * double(errors.truthLength))
            << c.name << ": " << glyphs::Utf32ToUtf8(read);
        EXPECT_TRUE(page.log.empty()) << c.name << ": " << page.log.front();
        EXPECT_LT(page.pieces, kMostPagePieces) << c.name;
        EXPECT_LT(page.candidateBoxes, kMostCandidateBoxes) << c.name;
    }
}

// Print 13 to 16 px high in a desk frame under a camera's blur: enlarged to
// the prepared height, the blur grows with it, and unless the page is
// sharpened back its strokes run together into shapes no character has
// (unsharpened, these pages read at 20 %, 45 % and 77 %).
TEST_F(CameraPictures, SmallBlurredPrintInADeskFrameIsRead)
{
    struct Case {
        int em;            // pixels
        double extraBlur;  // the camera's, over the frame's own
        double mostCer;
    };
    const Case cases[] = {{13, 0.0, 0.1}, {14, 0.6, 0.1}, {16, 1.0, 0.2}};
    for (const Case& c : cases) {
        cv::RNG rng(31);
        cv::Mat frame = OnDesk(Page(microHei, text, c.em), Desk({1920, 1080}, rng), 1.5, rng);
        if (c.extraBlur > 0.0)
            glyphs::Blur(frame, c.extraBlur);
        EXPECT_LE(Cer(frame), c.mostCer) << c.em << " px, blur " << c.extraBlur;
    }
}

// A frame of the desk alone holds no print: nothing is read off it, and
// the log says why.
TEST_F(CameraPictures, AFrameOfDeskAloneGivesNothing)
{
    cv::RNG rng(5);
    struct Case {
        const char* name;
        cv::Mat frame;
    };
    const Case cases[] = {
        {"grainy desk", Desk({1920, 1080}, rng)},
        {"wood", WoodDesk({1920, 1080}, rng)},
    };
    for (const Case& c : cases) {
        cv::Mat frame = c.frame.clone();
        glyphs::Blur(frame, 0.8);
        glyphs::AddNoise(frame, 3.0, rng);
        glyphs::JpegRoundTrip(frame, 85);
        std::string gbk = "kept";
        EXPECT_FALSE(ocr.Recognize(frame, nullptr, false, gbk)) << c.name;
        EXPECT_EQ(gbk, "") << c.name;
        ASSERT_EQ(ocr.log.size(), 1u) << c.name;
        EXPECT_NE(ocr.log[0].find("no print"), std::string::npos) << c.name << ": " << ocr.log[0];
    }
}

// The characters' height, which sets the page's scale, is the lines' own:
// grain round the page or specks on it hardly move it.
TEST_F(CameraPictures, NoiseAroundOrOnThePageLeavesTheTextHeight)
{
    cv::RNG rng(7);
    const cv::Mat page = Page(microHei, text, 22, {900, 600});
    const int clean = PreparePage(page).textHeight;
    ASSERT_GT(clean, 0);
    cv::Mat specked = page.clone();
    for (int i = 0; i < 2500; ++i)
        cv::circle(specked, cv::Point(rng.uniform(0, page.cols), rng.uniform(0, page.rows)), rng.uniform(1, 3),
                   cv::Scalar(rng.uniform(20, 120)), cv::FILLED);
    struct Case {
        const char* name;
        cv::Mat picture;
    };
    const Case cases[] = {
        {"on a grainy desk", OnDesk(page, Desk({1400, 1000}, rng), 0.0, rng)},
        {"specks of dirt on the page", specked},
        {"specks, on a desk, turned", OnDesk(specked, Desk({1400, 1000}, rng), -1.5, rng)},
    };
    for (const Case& c : cases) {
        const int height = PreparePage(c.picture).textHeight;
        EXPECT_LE(std::abs(height - clean), 0.1 * clean) << c.name << ": " << height << " against " << clean;
    }
}

// A page turned a few degrees is levelled before its lines are found.
TEST_F(CameraPictures, APageTurnedALittleReadsAsWellAsUpright)
{
    const cv::Mat page = Page(microHei, text, 28);
    const double upright = Cer(page);
    for (const double degrees : {3.0, -3.0}) {
        cv::Mat turned;
        const cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(page.cols / 2.0f, page.rows / 2.0f), degrees, 1.0);
        cv::warpAffine(page, turned, turn, page.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(225));
        EXPECT_LE(Cer(turned), upright + 0.01) << degrees << " degrees";
    }
}

// Every page is brought to the one size the template knows: large print
// reads as well as small.
TEST_F(CameraPictures, LargePrintReadsAsWellAsSmall)
{
    const double small = Cer(Page(microHei, text, 28));
    EXPECT_LE(Cer(Page(microHei, text, 40)), small + 0.005);
}

TEST_F(CameraPictures, BoldAndLightPrintHoldTogether)
{
    struct Case {
        const char* name;
        int weight;
    };
    for (const Case c : {Case{"bold", 3}, Case{"light", -1}})
        EXPECT_LE(Cer(Weighted(microHei, text, 30, c.weight)), 0.05) << c.name;
}

// Identifiers, versions, formulas, hexadecimal numbers, ordinals and file
// names mix letters and digits that look alike; the rules after decoding
// must not turn what was read right into the other kind.
TEST_F(CameraPictures, TokensComeOutAsPrinted)
{
    // The kinds, each from the shapes that look alike: words and
    // capitals beside the digits one and zero, ordinals, versions,
    // hexadecimal numbers, formulas and file names.
    std::vector<std::u32string> tokens = {U"UserID", U"LinkedIn", U"3]"};
    for (const std::u32string digits : {U"1", U"10", U"01"}) {
        for (const std::u32string word : {U"file", U"Log", U"ID"})
            tokens.push_back(word + digits);
        tokens.push_back(U"v" + digits + U"." + digits);
        tokens.push_back(U"0x" + digits + U"F");
        tokens.push_back(U"item" + digits + U".txt");
    }
    for (const std::u32string ordinal : {U"1st", U"10th", U"11th", U"21st"})
        tokens.push_back(ordinal);
    for (const std::u32string formula : {U"H2O", U"CO2", U"O2", U"SO2"})
        tokens.push_back(formula);
    std::u32string line;
    for (const std::u32string& t : tokens)
        line += t + U" 和 ";
    for (const int pixels : {30, 40}) {
        const std::u32string read = Read(Page(microHei, line, pixels));
        std::u32string folded;
        for (const char32_t c : read)
            if (c != U' ' && c != U'\r' && c != U'\n')
                folded.push_back(glyphs::FoldFullWidth(c));
        std::string missed;
        for (const std::u32string& t : tokens)
            if (folded.find(U"和" + t + U"和") == std::u32string::npos && folded.rfind(t + U"和", 0) != 0)
                missed += " " + glyphs::Utf32ToUtf8(t);
        EXPECT_EQ(missed, "") << pixels << " px: " << glyphs::Utf32ToUtf8(read);
    }
}
