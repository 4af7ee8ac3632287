// A photograph printed among a page's text is no text: its detail (a
// house's windows, trees, the grain of its shading) cut into pieces reads
// as marks or as characters near their classes, so what lies in it is left
// out before anything is read, and the text beside it still reads whole.
// So is a hand holding the page: a light-skinned one is as light as the
// paper in grey, its outline and folds strokes; in colour it is no paper.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "GlyphRender.h"
#include "PageCamera.h"
#include "PageElements.h"
#include "PagePicture.h"
#include "ocr/frontend/DocOCR.h"
#include "tests/ocr/OcrTestSupport.h"
#include "tests/ocr/SongReading.h"

namespace {

constexpr int kPicturesEm = 32;

constexpr char32_t kAboveThePicture[] = U"春天来了，山上的花都开了。";
constexpr char32_t kBelowThePicture[] = U"我们在学校里学习语文和数学。\n中国有很多美丽的城市，北京和上海都是大城市。";

class Pictures : public testing::Test {
protected:
    void SetUp() override { ocrtest::OpenSongAndTemplate(song, ocr, LUMICOR_OCR_TEST_TEMPLATE, "the tests' template"); }
    void Print(cv::Mat& page, const std::u32string& text, cv::Point at) const
    {
        ocrtest::PrintOnPage(page, song, text, at, kPicturesEm);
    }
    // Text above and below a picture as the benchmark paints them (a
    // landscape or a still life), printed and photographed by the
    // benchmark's camera.
    cv::Mat PageWithAPicture(uint32_t seed) const
    {
        cv::Mat grey(760, 1000, CV_8UC1, cv::Scalar(255));
        Print(grey, kAboveThePicture, {40, 40});
        Print(grey, kBelowThePicture, {40, 560});
        cv::Mat print;
        cv::cvtColor(grey, print, cv::COLOR_GRAY2RGB);
        ocrpages::PaintPicture({560, 380}, seed).copyTo(print(cv::Rect(220, 120, 560, 380)));
        return ToJpeg(ocrpages::Photograph(print, 0.0, cv::Size(), seed));
    }
    // The text printed with a margin widened for a hand, photographed, and
    // the benchmark's hand laid over the margin (fingertips short of the
    // ink), drawn from handSeed.
    cv::Mat PageWithAHand(uint32_t seed, uint32_t handSeed) const
    {
        cv::Mat grey(420, 940, CV_8UC1, cv::Scalar(255));
        Print(grey, kBelowThePicture, {40, 40});
        Print(grey, kAboveThePicture, {40, 200});
        cv::Mat ink;
        cv::compare(grey, 128, ink, cv::CMP_LT);
        ocrpages::HandPlace place;
        const cv::Mat widened = ocrpages::WidenForHand(grey, cv::boundingRect(ink), kPicturesEm, seed, place);
        cv::Mat print;
        cv::cvtColor(widened, print, cv::COLOR_GRAY2RGB);
        ocrpages::Photo photo = ocrpages::Photograph(print, 0.0, cv::Size(), seed);
        ocrpages::LayHand(photo, place, handSeed);
        return ToJpeg(photo);
    }
    static cv::Mat ToJpeg(const ocrpages::Photo& photo)
    {
        cv::Mat page;
        cv::cvtColor(photo.rgb, page, cv::COLOR_RGB2BGR);
        std::vector<uint8_t> jpeg;
        cv::imencode(".jpg", page, jpeg, {cv::IMWRITE_JPEG_QUALITY, photo.jpegQuality});
        return cv::imdecode(jpeg, cv::IMREAD_COLOR);
    }
    std::u32string Read(const cv::Mat& picture)
    {
        std::string gbk;
        if (!ocr.Recognize(picture, nullptr, false, gbk))
            return {};
        return ocrtest::Utf32OfGbk(gbk);
    }
    glyphs::Font song;
    CDocOCR ocr;
};

} // namespace

// The picture gives at most a few marks where its outline meets a light
// area the light's evening took for paper; read whole as before, it gave
// tens of characters. The text beside it reads whole.
TEST_F(Pictures, APictureAmongTextGivesAtMostAFewMarksAndTheTextReads)
{
    constexpr size_t kMostLeftOfThePicture = 6;
    const std::u32string truth = std::u32string(kAboveThePicture) + kBelowThePicture;
    for (const uint32_t seed : {1u, 2u, 3u}) {
        const std::u32string read = Read(PageWithAPicture(seed));
        const size_t inserted = ocrtest::InsertedCharacters(truth, read);
        EXPECT_LE(inserted, kMostLeftOfThePicture) << "seed " << seed << ": " << glyphs::Utf32ToUtf8(read);
        EXPECT_EQ(glyphs::CharacterErrors(truth, read).edits - inserted, 0u)
            << "seed " << seed << ": " << glyphs::Utf32ToUtf8(read);
    }
}

// A light-skinned hand over the page's margin (the hand seeds draw the
// lightest of the benchmark's skins) gives not one character of its
// outline, its folds or the desk between its fingers; the text reads whole.
TEST_F(Pictures, ALightHandOverThePageGivesNothing)
{
    const std::u32string truth = std::u32string(kBelowThePicture) + kAboveThePicture;
    for (const auto& [seed, handSeed] : {std::pair{1u, 1u}, std::pair{2u, 4u}, std::pair{4u, 7u}}) {
        const std::u32string read = Read(PageWithAHand(seed, handSeed));
        EXPECT_EQ(ocrtest::InsertedCharacters(truth, read), 0u) << "seed " << seed << ": " << glyphs::Utf32ToUtf8(read);
        EXPECT_EQ(glyphs::CharacterErrors(truth, read).edits, 0u) << "seed " << seed << ": " << glyphs::Utf32ToUtf8(read);
    }
}
