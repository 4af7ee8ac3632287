// The orientation detector's choices, and the prepared page turned by them,
// with a classifier that scores each turn of a marked box as the test says.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/TextOrientationDetector.h"
#include "ocr/prepare/TurnUpright.h"
#include "tests/ocr/RecognitionLogLines.h"
#include "tests/ocr/frontend/FakeClassifier.h"

namespace {

using Scores = std::array<double, 4>;

// A filled square box with a hole near its top-left corner; the hole's
// corner after the turn tells the fake which k it is given.
void DrawBox(cv::Mat& page, cv::Point at, int size)
{
    page(cv::Rect(at, cv::Size(size, size))).setTo(0);
    // The hole covers offsets 4 to 7 in both directions. TurnOf samples offset 5 from two corners'
    // sides, so the two functions must change together.
    page(cv::Rect(at + cv::Point(4, 4), cv::Size(4, 4))).setTo(255);
}

int TurnOf(const cv::Mat& character)
{
    // The ink crop is bright where the page is dark: the hole reads 0.
    const int h = character.rows, w = character.cols;
    // Sampling fixed offsets works only because the crop fits the box exactly. After one
    // counterclockwise quarter the top-left hole lies at the bottom left, in rows h - 8 to h - 5,
    // so row h - 6 hits it; two quarters bring it to the bottom right.
    if (character.at<uint8_t>(5, 5) == 0)
        return 0;
    if (character.at<uint8_t>(h - 6, 5) == 0)
        return 1;
    if (character.at<uint8_t>(h - 6, w - 6) == 0)
        return 2;
    // The top right is taken by elimination and not sampled, so a box drawn without a hole would
    // also count as k = 3.
    return 3;
}

// Scores by the box's side (which character) and the turn.
COCREngine* ScoringEngine(std::map<int, Scores> bySide, int* calls = nullptr)
{
    // The map is captured by value and lives as long as the engine, but calls is only a pointer:
    // the counter has to outlive the engine.
    return FakeEngine([=](const cv::Mat& c, FakeAnswer& a) {
        if (calls)
            ++*calls;
        // The boxes are square, so the width is the same in all four turns and identifies the
        // character. Boxes that need different scores on one page therefore need different sides.
        const auto it = bySide.find(c.cols);
        if (it == bySide.end())
            return false;
        // Every answer carries the same label; only the score depends on the turn, and the lowest
        // score is the best.
        a = {"\xB0\xA1", {it->second[size_t(TurnOf(c))]}};
        return true;
    });
}

struct Outcome {
    // The angle is compared only when this is true; in table rows that expect false, the angle is
    // a filler.
    bool found;
    int angle;
};

Outcome Detect(CTextOrientationDetector& d, const cv::Mat& page)
{
    // No turn has the angle -1, so a detector that reported success without writing the angle
    // would fail even where 0 is expected.
    int angle = -1;
    const bool found = d.Detect(page, angle, true);
    return {found, angle};
}

// Takes the thresholds from the shared constants, while the tables below spell out sizes and
// scores in numbers: changing a constant shows up as a failing boundary case. The engine is left
// for each test to set.
CTextOrientationDetector Detector()
{
    CTextOrientationDetector d;
    d.thresholdC = kOrientationThresholdC;
    d.minBoxArea = kOrientationMinBoxArea;
    d.minSideRatio = kOrientationMinSideRatio;
    return d;
}

// A prepared page of five boxes of sides 30..38 in a row, as from a picture
// twice its size.
PreparedPage FiveBoxes(std::vector<cv::Rect>& boxes)
{
    // Boxes are appended in the prepared page's coordinates, not the picture's. They start at
    // column 50 and row 60, beyond the 30 columns and rows that are cut from larger pages, and the
    // last ends at column 408 of 460.
    PreparedPage page;
    page.grey = cv::Mat(160, 460, CV_8UC1, cv::Scalar(255));
    for (int i = 0; i < 5; ++i) {
        const int side = 30 + 2 * i;
        DrawBox(page.grey, {50 + 80 * i, 60}, side);
        boxes.emplace_back(50 + 80 * i, 60, side, side);
    }
    // Scale, size and matrix describe one mapping and must agree: 460 x 160 at 0.5 comes from 920
    // x 320, and the matrix doubles both coordinates, so the box at (50, 60) stands at (100, 120)
    // in the picture.
    page.scale = 0.5;
    page.size = cv::Size(920, 320);
    page.toPage = cv::Matx23d(2, 0, 0, 0, 2, 0);
    return page;
}

} // namespace

TEST(TextOrientationDetector, TurnsMatchTheirDefinitions)
{
    // Unequal sides reveal a turn that forgets to swap them, and three channels reveal one that
    // moves bytes instead of whole pixels.
    cv::Mat src(3, 5, CV_8UC3);
    cv::randu(src, 0, 256);
    const cv::Mat ccw = Rotate90CounterClockwise(src), half = Rotate180(src), cw = Rotate90Clockwise(src);
    ASSERT_EQ(ccw.size(), cv::Size(3, 5));
    ASSERT_EQ(cw.size(), cv::Size(3, 5));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) {
            // Counterclockwise, the source's last column becomes the first row: at i = 0 the
            // source column is 5 - 1 - 0 = 4. Clockwise, the first column becomes the first row,
            // read from the bottom up.
            EXPECT_EQ(ccw.at<cv::Vec3b>(i, j), src.at<cv::Vec3b>(j, src.cols - 1 - i));
            EXPECT_EQ(cw.at<cv::Vec3b>(i, j), src.at<cv::Vec3b>(src.rows - 1 - j, i));
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(half.at<cv::Vec3b>(i, j), src.at<cv::Vec3b>(2 - i, 4 - j));
    EXPECT_TRUE(Rotate180(cv::Mat()).empty());
}

TEST(TextOrientationDetector, BoxSizesThatQualify)
{
    struct Case {
        const char* name;
        cv::Size box;
        bool recognised;
    };
    // Area and side ratio are tested apart: 21 x 23 has a ratio of 0.913 but one pixel too little
    // area, and 22 x 26 has area 572 but too flat a shape. The area limit is inclusive (484
    // passes), the ratio limit exclusive (34 / 40 = 0.85 fails).
    const Case cases[] = {
        {"22 x 22, area 484", {22, 22}, true},   {"21 x 23, area 483", {21, 23}, false},
        {"20 x 24, area 480", {20, 24}, false},  {"22 x 26, ratio 0.846", {22, 26}, false},
        {"34 x 40, ratio exactly 0.85", {34, 40}, false}, {"35 x 40, ratio 0.875", {35, 40}, true},
    };
    for (const Case& c : cases) {
        cv::Mat page(200, 200, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(cv::Point(80, 80), c.box)).setTo(0);
        auto d = Detector();
        int calls = 0;
        d.engine = FakeEngine([&](const cv::Mat&, FakeAnswer& a) {
            ++calls;
            a = {"\xB0\xA1", {0.1}};
            return true;
        });
        Detect(d, page);
        // A qualifying box is classified once in each of the four turns, even when the first
        // answer is already good; a rejected box never reaches the classifier.
        EXPECT_EQ(calls, c.recognised ? 4 : 0) << c.name;
        d.Release();
    }
}

TEST(TextOrientationDetector, MarginIsCutFromPicturesOver60)
{
    struct Case {
        const char* name;
        int side;
        cv::Point box;
        bool found;
    };
    // The 22-pixel box at 5 covers 5 to 26, wholly inside the 30 columns and rows that a side of
    // 61 loses. At 34 it covers 34 to 55 and is untouched.
    const Case cases[] = {
        {"60 x 60 searched whole", 60, {5, 5}, true},
        {"61 x 61 loses its first 30 columns and rows", 61, {5, 5}, false},
        {"61 x 61 keeps what lies beyond", 61, {34, 34}, true},
    };
    for (const Case& c : cases) {
        cv::Mat page(c.side, c.side, CV_8UC1, cv::Scalar(255));
        page(cv::Rect(c.box, cv::Size(22, 22))).setTo(0);
        auto d = Detector();
        d.engine = ConstantEngine("\xB0\xA1", 0.1);
        EXPECT_EQ(Detect(d, page).found, c.found) << c.name;
        d.Release();
    }
}

TEST(TextOrientationDetector, ScoresOfOneCharacter)
{
    struct Case {
        const char* name;
        Scores scores;
        Outcome outcome;
    };
    // The ratio is the best score over the second: 0.15 / 0.5 = 0.3 lets one character decide at
    // once, while 0.3 / 0.35 = 0.857 tells too little and is skipped. Four equal scores have no
    // second, so 1 stands in for it. An accumulated character joins the sums; being alone here,
    // its own smallest score gives the angle, 90 times k.
    const Case cases[] = {
        {"best 0.15, ratio 0.3: decides", {0.15, 0.5, 0.5, 0.5}, {true, 0}},
        {"best 0.1 at k 3, ratio 0.33: decides", {1.0, 0.5, 0.3, 0.1}, {true, 270}},
        {"ratio 0.857: skipped", {0.3, 0.5, 0.35, 0.6}, {false, 0}},
        {"second capped at 1: accumulated", {0.25, 1.5, 1.5, 1.5}, {true, 0}},
        {"two equal smallest: the first", {0.1, 0.1, 0.3, 0.6}, {true, 0}},
        {"four equal 0.15: ratio 0.15", {0.15, 0.15, 0.15, 0.15}, {true, 0}},
        {"four equal 0.3: accumulated", {0.3, 0.3, 0.3, 0.3}, {true, 0}},
        {"best exactly 0.32: accumulated", {1.0, 1.0, 0.32, 1.0}, {true, 180}},
        {"best 0.3200001: skipped", {1.0, 1.0, 0.3200001, 1.0}, {false, 0}},
    };
    for (const Case& c : cases) {
        cv::Mat page(120, 120, CV_8UC1, cv::Scalar(255));
        DrawBox(page, {50, 50}, 30);
        auto d = Detector();
        d.engine = ScoringEngine({{30, c.scores}});
        const Outcome o = Detect(d, page);
        EXPECT_EQ(o.found, c.outcome.found) << c.name;
        if (o.found) {
            EXPECT_EQ(o.angle, c.outcome.angle) << c.name;
        }
        d.Release();
    }
}

TEST(TextOrientationDetector, FiveCharactersAreSummedAndTheFirstSmallestWins)
{
    // Sums {1.375, 1.0625, 1.0625, 2.125}: k 1 and 2 tie, k 1 first.
    cv::Mat page(140, 420, CV_8UC1, cv::Scalar(255));
    // Different sides let the engine give the first three boxes one set of scores and the last two
    // another.
    const int sides[] = {30, 32, 34, 36, 38};
    for (int i = 0; i < 5; ++i)
        DrawBox(page, {40 + 70 * i, 50}, sides[i]);
    auto d = Detector();
    // For k = 1 the sum is 3 x 0.1875 + 2 x 0.25 = 1.0625, for k = 2 it is 3 x 0.25 + 2 x 0.15625
    // = 1.0625. All scores are multiples of 1/32, so the tie is exact in binary and does not hang
    // on rounding. The ratios 0.75 and 0.625 keep any one character from deciding alone.
    const Scores first = {0.25, 0.1875, 0.25, 0.375}, second = {0.3125, 0.25, 0.15625, 0.5};
    d.engine = ScoringEngine({{30, first}, {32, first}, {34, first}, {36, second}, {38, second}});
    const Outcome o = Detect(d, page);
    EXPECT_TRUE(o.found);
    EXPECT_EQ(o.angle, 90);
    d.Release();
}

TEST(TextOrientationDetector, NothingToJudge)
{
    auto d = Detector();
    int angle = 0;
    EXPECT_FALSE(d.Detect(cv::Mat(100, 100, CV_8UC1, cv::Scalar(255)), angle, true)) << "no engine";
    d.engine = ConstantEngine("\xB0\xA1", 0.1);
    EXPECT_FALSE(d.Detect(cv::Mat(), angle, false));
    EXPECT_FALSE(d.Detect(cv::Mat(100, 100, CV_8UC1, cv::Scalar(255)), angle, false));
    // A classifier that refuses scores 1.0 everywhere: skipped by 0.32.
    d.Release();
    d.engine = FakeEngine([](const cv::Mat&, FakeAnswer&) { return false; });
    cv::Mat page(120, 120, CV_8UC1, cv::Scalar(255));
    DrawBox(page, {50, 50}, 30);
    EXPECT_FALSE(d.Detect(page, angle, true));
    d.Release();
    // Release leaves no dangling pointer, so a detector can be given a new engine afterwards, as
    // above.
    EXPECT_EQ(d.engine, nullptr);
}

TEST(TurnUpright, AgreeingCharactersTurnThePageAndKeepItsWayBack)
{
    // The classifier answers best when a box is shown turned k quarters
    // counterclockwise: the page is turned so, and each box maps back to
    // where it was on the picture.
    for (int k = 0; k < 4; ++k) {
        std::vector<cv::Rect> boxes;
        PreparedPage page = FiveBoxes(boxes);
        // TurnUpright changes the page in place and a cv::Mat copy shares its pixels, so the
        // comparison needs a real clone.
        const cv::Mat before = page.grey.clone();
        Scores scores{0.3, 0.3, 0.3, 0.3};
        scores[size_t(k)] = 0.1;
        std::map<int, Scores> bySide;
        for (const cv::Rect& b : boxes)
            bySide[b.width] = scores;
        COCREngine* engine = ScoringEngine(bySide);
        // The log has to exist before the call whose lines it collects.
        ocrtest::RecognitionLogLines log;
        const UprightTurn turn = TurnUpright(page, engine);
        // The engine stays the test's own: TurnUpright only uses it, unlike the detector tests,
        // where it is given up through Release.
        delete engine;
        EXPECT_TRUE(turn.sure) << k;
        ASSERT_EQ(turn.applied, 90 * k);
        const cv::Mat expected = k == 0 ? before
                               : k == 1 ? Rotate90CounterClockwise(before)
                               : k == 2 ? Rotate180(before)
                                        : Rotate90Clockwise(before);
        ASSERT_EQ(page.grey.size(), expected.size()) << k;
        EXPECT_EQ(cv::norm(page.grey, expected, cv::NORM_INF), 0.0) << k;
        // Each box found on the turned page lands on its place in the picture.
        cv::Mat ink = page.grey < 128;
        std::vector<std::vector<cv::Point>> contours;
        // Only outer contours are taken; otherwise the holes would be counted besides the five
        // boxes.
        cv::findContours(ink, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
        ASSERT_EQ(contours.size(), boxes.size()) << k;
        for (const auto& contour : contours) {
            // This works only if TurnUpright has updated the page's mapping along with its pixels.
            // For k = 1 the first box is found at (60, 380) on the turned page and must still come
            // back to (100, 120).
            const cv::Rect back = ToPageRect(cv::boundingRect(contour), page);
            bool found = false;
            // Contours come in no promised order, and a turn changes it, so each is looked up
            // among all the boxes.
            for (const cv::Rect& b : boxes)
                found |= back == cv::Rect(b.x * 2, b.y * 2, b.width * 2, b.height * 2);
            EXPECT_TRUE(found) << k << ": " << back;
        }
        ASSERT_EQ(log.Lines().size(), 1u) << log.All();
        const std::string said = k == 0 ? "read as it is" : "turned " + std::to_string(90 * k) + " degrees";
        EXPECT_NE(log.Lines()[0].find(said), std::string::npos) << log.All();
    }
}

TEST(TurnUpright, CharactersThatDisagreeLeaveThePageAsItIs)
{
    // Each box answers clearly in one turn, but the boxes split between two:
    // summed, neither turn stands out.
    std::vector<cv::Rect> boxes;
    PreparedPage page = FiveBoxes(boxes);
    const cv::Mat before = page.grey.clone();
    // The sums are 3 x 0.2 + 2 x 0.3 = 1.2 for k = 0 and 3 x 0.3 + 2 x 0.2 = 1.3 for k = 1, a
    // ratio of 0.92. A smallest sum exists, so the evidence counts as found, but it is too close
    // to be sure.
    const Scores upright{0.2, 0.3, 0.6, 0.6}, quarter{0.3, 0.2, 0.6, 0.6};
    COCREngine* engine = ScoringEngine({{30, quarter}, {32, upright}, {34, quarter}, {36, upright}, {38, upright}});
    ocrtest::RecognitionLogLines log;
    const UprightTurn turn = TurnUpright(page, engine);
    delete engine;
    EXPECT_TRUE(turn.evidence.found);
    EXPECT_FALSE(turn.sure);
    EXPECT_EQ(turn.applied, 0);
    EXPECT_EQ(cv::norm(page.grey, before, cv::NORM_INF), 0.0);
    ASSERT_EQ(log.Lines().size(), 1u) << log.All();
    // The smallest sum belongs to k = 0 anyway, so an applied turn of 0 would not show that the
    // result was held back; the log line does.
    EXPECT_NE(log.Lines()[0].find("not applied"), std::string::npos) << log.All();
}
