// The page pipeline's own steps, with a fake classifier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/frontend/DocOCR.h"
#include "ocr/layout/PieceCap.h"
#include "ocr/recognise/ReadingBudget.h"
#include "support/TempDir.h"
#include "tests/ocr/frontend/FakeClassifier.h"

namespace {

struct Report {
    double fraction;
    std::string message;
};
std::vector<Report> g_reports;
int g_stopAt = -1;

int Record(double fraction, const char* message)
{
    g_reports.push_back({fraction, message});
    return int(g_reports.size()) - 1 == g_stopAt ? 1 : 0;
}

// Four separate square blots, black on white, far apart.
cv::Mat FourBlots()
{
    cv::Mat page(400, 300, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < 4; ++i)
        page(cv::Rect(120, 20 + 95 * i, 40, 40)).setTo(0);
    return page;
}

} // namespace

TEST(DocOCR, ReportsProgressPerRegionAndStopsWhenAsked)
{
    CDocOCR ocr;
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1);
    g_reports.clear();
    g_stopAt = -1;
    std::string text;
    ASSERT_TRUE(ocr.Recognize(FourBlots(), Record, true, text));
    const double fractions[] = {0.0, 0.05, 0.2875, 0.525, 0.7625, 1.0};
    ASSERT_EQ(g_reports.size(), std::size(fractions));
    for (size_t i = 0; i < g_reports.size(); ++i)
        EXPECT_NEAR(g_reports[i].fraction, fractions[i], 1e-12) << i;
    EXPECT_EQ(g_reports[0].message, "图像预处理");
    EXPECT_EQ(g_reports[1].message, "完成图像预处理，开始字符识别");
    EXPECT_EQ(g_reports[2].message, "字符识别中，识别处理已经完成28.750%");
    EXPECT_EQ(g_reports[5].message, "字符识别中，识别处理已经完成100.000%");
    EXPECT_EQ(text, "\xB0\xA1\r\n\xB0\xA1\r\n\xB0\xA1\r\n\xB0\xA1");

    // A stop at the first report: nothing else runs, not even the
    // thresholds, which would throw on this 16-bit picture.
    g_reports.clear();
    g_stopAt = 0;
    cv::Mat wide(100, 100, CV_16UC1, cv::Scalar(1000));
    EXPECT_FALSE(ocr.Recognize(wide, Record, false, text));
    EXPECT_EQ(g_reports.size(), 1u);
    g_reports.clear();
    g_stopAt = 2;
    EXPECT_FALSE(ocr.Recognize(FourBlots(), Record, true, text));
    EXPECT_EQ(g_reports.size(), 3u);
}

TEST(DocOCR, RefusesWithoutEngineImageOrText)
{
    CDocOCR ocr;
    std::string text = "kept";
    EXPECT_FALSE(ocr.Recognize(FourBlots(), nullptr, true, text));
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1);
    EXPECT_FALSE(ocr.Recognize(cv::Mat(), nullptr, true, text));
    EXPECT_FALSE(ocr.Recognize(cv::Mat(300, 300, CV_8UC1, cv::Scalar(230)), nullptr, false, text));
    EXPECT_TRUE(text.empty());
}

TEST(DocOCR, InkTouchingEveryEdgeStaysInsideThePicture)
{
    cv::Mat page(120, 160, CV_8UC1, cv::Scalar(255));
    cv::rectangle(page, cv::Rect(0, 0, 160, 120), cv::Scalar(0), 3);
    page(cv::Rect(40, 50, 60, 12)).setTo(0);
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    CDocOCR::FindTextRegions(page, page, regions, rects);
    ASSERT_FALSE(rects.empty());
    for (const cv::Rect& r : rects)
        EXPECT_EQ(r & cv::Rect(0, 0, 160, 120), r) << r;
    CDocOCR ocr;
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1);
    std::string text;
    EXPECT_TRUE(ocr.Recognize(page, nullptr, true, text));
}

// A line's width of marks alone is no text, but a line of which marks are
// two thirds is (a form's ":0%" beside its label): more than two thirds
// marks and rejects make noise.
TEST(DocOCR, ALineIsNoTextOnlyWhenMoreThanTwoThirdsAreMarks)
{
    struct Case {
        const char* name;
        const char* middle;  // the middle box's label; the outer two are brackets
        bool text;
    };
    const Case cases[] = {
        {"a digit between two brackets", "0 ", true},
        {"three brackets", ") ", false},
    };
    for (const Case& c : cases) {
        // Three bars 20 rows tall and 5, 7 and 9 columns wide, told apart by
        // their width; boxes of more than one bar are refused.
        cv::Mat mask = cv::Mat::zeros(26, 60, CV_8UC1);
        mask(cv::Rect(5, 3, 5, 20)).setTo(255);
        mask(cv::Rect(22, 3, 7, 20)).setTo(255);
        mask(cv::Rect(41, 3, 9, 20)).setTo(255);
        CDocOCR ocr;
        ocr.engine = FakeEngine([&](const cv::Mat& image, FakeAnswer& a) {
            if (image.cols > 11)
                return false;
            a = {image.cols <= 5 ? "( " : image.cols <= 7 ? c.middle : ") ", {0.05}};
            return true;
        });
        const cv::Mat ink(mask.size(), CV_8UC1, cv::Scalar(200));
        const CDocOCR::RegionReading read = ocr.ReadRegion(mask, ink);
        ASSERT_TRUE(read.found) << c.name;
        const std::string text = ChooseReadingsByNeighbours(read.line.characters, read.line.metrics);
        EXPECT_EQ(text.size(), 3u) << c.name << ": " << text;
        EXPECT_EQ(read.isText, c.text) << c.name << ": " << text;
    }
}

TEST(DocOCR, BinaryPicturesAreTheirOwnMasks)
{
    // A thresholded picture would lose these 1-pixel-apart grey bars; taken
    // as binary, every pixel below 255 is ink.
    CDocOCR ocr;
    std::vector<cv::Mat> seen;
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1, &seen);
    cv::Mat page(100, 200, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(60, 30, 40, 40)).setTo(254);
    std::string text;
    EXPECT_TRUE(ocr.Recognize(page, nullptr, true, text));
    EXPECT_FALSE(seen.empty());
    seen.clear();
    EXPECT_FALSE(ocr.Recognize(page, nullptr, false, text));
    EXPECT_TRUE(seen.empty());
}

TEST(DocOCR, ATemplateThatCannotLoadPrintsTheFailureLine)
{
    testsupport::TempDir dir;
    CDocOCR ocr;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(ocr.Initialize(dir.file("missing.tpl").c_str()));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind(std::string(kTemplateFailureLine) + "\n", 0), 0u) << out;
    EXPECT_GT(out.size(), std::strlen(kTemplateFailureLine) + 2) << "the reason follows";
    EXPECT_EQ(ocr.engine, nullptr);
}

// A page that would cost more than a page of print may: its lines read
// until the candidate boxes' budget is spent, the lines of the print's
// height first, those least like them left unread and said so in the log.
TEST(DocOCR, ThePageBudgetOfCandidateBoxesLeavesTheLeastTextLikeLinesUnread)
{
    // Lines of 20 px blots, more of them than the budget reads, each blot a
    // box of its own; and between them lines of blots three times as tall.
    constexpr int kBlotsPerLine = 60, kLines = 60, kPitch = 26, kLinePitch = 80;
    static_assert(kBlotsPerLine * kLines > int(kMostCandidateBoxes));
    cv::Mat page(kLines * kLinePitch, kBlotsPerLine * kPitch + 40, CV_8UC1, cv::Scalar(255));
    for (int line = 0; line < kLines; ++line) {
        const int height = line % 6 == 5 ? 60 : 20;
        for (int k = 0; k < kBlotsPerLine; ++k)
            page(cv::Rect(20 + k * kPitch, line * kLinePitch + 10, 16, height)).setTo(0);
    }
    CDocOCR ocr;
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1);
    OcrPage read;
    ASSERT_TRUE(ocr.LayOutPage(page, nullptr, true, read));
    ASSERT_EQ(read.regions.size(), size_t(kLines));
    ASSERT_TRUE(ocr.ReadRegions(read, nullptr));
    EXPECT_GE(read.candidateBoxes, kMostCandidateBoxes);
    EXPECT_LE(read.candidateBoxes, kMostCandidateBoxes + 2 * kBlotsPerLine);
    size_t unread = 0;
    for (const OcrRegion& region : read.regions) {
        const bool tall = region.rect.height > 40;
        if (!region.found)
            ++unread;
        EXPECT_TRUE(region.found || tall) << "a line of the print's height left unread at " << region.rect;
    }
    EXPECT_GT(unread, 0u);
    ASSERT_EQ(read.log.size(), 1u);
    EXPECT_NE(read.log[0].find("candidate boxes cap"), std::string::npos) << read.log[0];
    EXPECT_NE(read.log[0].find(std::to_string(unread) + " of " + std::to_string(kLines) + " regions"),
              std::string::npos)
        << read.log[0];
}
