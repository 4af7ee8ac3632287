// Cutting a line region into candidates, with a fake classifier.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "ocr/frontend/DocOCR.h"
#include "ocr/recognise/CharacterCandidates.h"
#include "ocr/recognise/LatticeDecoder.h"
#include "tests/ocr/frontend/FakeClassifier.h"

namespace {

// The candidates as the pipeline builds them: the job (which owns the
// engine) with its settings.
CharacterCandidates Candidates(const CDocOCR& ocr)
{
    return {ocr.engine, ocr.acceptThreshold, ocr.candidateCount};
}

struct Span {
    int x, width;
};

std::vector<Span> Spans(const std::vector<OcrCandidateBox>& boxes)
{
    std::vector<Span> out;
    for (const auto& b : boxes)
        out.push_back({b.x, b.width});
    return out;
}

bool operator==(const Span& a, const Span& b)
{
    return a.x == b.x && a.width == b.width;
}

std::ostream& operator<<(std::ostream& o, const Span& s)
{
    return o << "(" << s.x << ", " << s.width << ")";
}

// Cuts the mask with an engine that accepts everything at distance 0.1.
std::vector<OcrCandidateBox> Cut(const cv::Mat& mask, std::vector<cv::Mat>* seen = nullptr)
{
    CDocOCR ocr;
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1, seen);
    std::vector<OcrCandidateBox> boxes;
    cv::Mat ink(mask.size(), CV_8UC1, cv::Scalar(200));
    Candidates(ocr).BuildCandidates(mask.clone(), boxes, ink);
    return boxes;
}

// The mask's candidates decoded, its ink flat unless given.
std::string ReadMask(CDocOCR& ocr, const cv::Mat& mask, cv::Mat ink = {})
{
    std::vector<OcrCandidateBox> boxes;
    Candidates(ocr).BuildCandidates(mask, boxes, ink.empty() ? cv::Mat(mask.size(), CV_8UC1, cv::Scalar(200)) : ink);
    return DecodeCandidates(boxes);
}

} // namespace

TEST(CharacterCandidates, HeightIsTakenAtAnEighthOfTheContours)
{
    struct Case {
        const char* name;
        std::vector<int> heights;
        int expected;
    };
    const Case cases[] = {
        {"four contours: the tallest", {30, 28, 9, 8}, 30},
        {"sixteen contours: index 2", {40, 38, 36, 34, 32, 30, 28, 26, 24, 22, 20, 18, 16, 14, 12, 10}, 36},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(50, 10 + 6 * int(c.heights.size()), CV_8UC1);
        for (size_t i = 0; i < c.heights.size(); ++i)
            mask(cv::Rect(5 + 6 * int(i), 3, 3, c.heights[i])).setTo(255);
        const cv::Mat before = mask.clone();
        int height = -1;
        EXPECT_TRUE(CharacterCandidates::EstimateCharHeight(mask, height)) << c.name;
        EXPECT_EQ(height, c.expected) << c.name;
        EXPECT_EQ(cv::countNonZero(before != mask), 0) << c.name << ": the mask is searched on a copy";
    }
    int height = -1;
    EXPECT_FALSE(CharacterCandidates::EstimateCharHeight(cv::Mat::zeros(20, 20, CV_8UC1), height));
    EXPECT_EQ(height, 0);
}

TEST(CharacterCandidates, SegmentsSplitRunsAndOrder)
{
    struct Case {
        const char* name;
        std::vector<cv::Rect> ink;
        std::vector<Span> boxes;
    };
    // Ink 25 rows tall gives H 25 and maxW 30; ink 21 tall H 21, maxW 25.
    const Case cases[] = {
        // 31 ink columns make a segment of 30, as strong everywhere: split
        // at its middle column, not eaten from its left end.
        {"a segment 30 wide is split", {{3, 2, 31, 25}}, {{3, 14}, {3, 30}, {18, 15}}},
        // Segments [3, 15] and [18, 32]: their run is exactly 30 wide.
        {"a run 30 wide is offered", {{3, 2, 14, 25}, {18, 2, 16, 25}}, {{3, 13}, {3, 30}, {18, 15}}},
        {"a stroke covering columns 10 to 20", {{10, 10, 11, 2}, {3, 2, 1, 25}}, {{10, 10}}},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(30, 40, CV_8UC1);
        for (const cv::Rect& r : c.ink)
            mask(r).setTo(255);
        EXPECT_EQ(Spans(Cut(mask)), c.boxes) << c.name;
    }
}

TEST(CharacterCandidates, CandidatesComeInRunOrderAndNeverWiderThanMaxW)
{
    // Three blocks 21 tall whose touching columns share no row: segments
    // [2, 11], [13, 22], [24, 33]; maxW 25 leaves out the run of all three.
    cv::Mat mask = cv::Mat::zeros(26, 40, CV_8UC1);
    for (const int x : {2, 13, 24}) {
        mask(cv::Rect(x, 2, 11, 21)).setTo(255);
        mask(cv::Rect(x + 10, 12, 1, 11)).setTo(0);  // its last column: top rows only
        if (x > 2)
            mask(cv::Rect(x, 2, 1, 10)).setTo(0);  // its first column: bottom rows only
    }
    EXPECT_EQ(Spans(Cut(mask)), (std::vector<Span>{{2, 10}, {2, 21}, {13, 10}, {13, 21}, {24, 10}}));
}

TEST(CharacterCandidates, DistancesBecomeWeightsOrThePlaceholder)
{
    struct Case {
        const char* name;
        int candidates;
        std::vector<double> distances;
        std::vector<std::pair<std::string, double>> alternatives;
    };
    const Case cases[] = {
        {"below the threshold", 1, {0.1}, {{"\xB0\xA1", 0.9}}},
        {"exactly the threshold", 1, {0.32}, {{" ", 0.68}}},
        {"two labels, the second floored at 0", 2, {0.3, 1.4}, {{"\xB0\xA1", 0.7}, {"\xB0\xA2", 0.0}}},
        {"two labels, the best above", 2, {0.4, 0.5}, {{" ", 0.68}}},
    };
    for (const Case& c : cases) {
        CDocOCR ocr;
        ocr.candidateCount = c.candidates;
        ocr.engine = FakeEngine([&](const cv::Mat&, FakeAnswer& a) {
            a = {"\xB0\xA1\xB0\xA2", c.distances};
            return true;
        });
        cv::Mat mask = cv::Mat::zeros(30, 30, CV_8UC1);
        mask(cv::Rect(5, 3, 22, 20)).setTo(255);  // as wide as a character
        std::vector<OcrCandidateBox> boxes;
        Candidates(ocr).BuildCandidates(mask, boxes, cv::Mat(mask.size(), CV_8UC1, cv::Scalar(200)));
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].y, 3) << c.name;
        EXPECT_EQ(boxes[0].height, 20) << c.name;
        std::vector<std::pair<std::string, double>> got;
        for (auto* a = boxes[0].alternatives.head; a; a = a->next)
            got.emplace_back(a->value.text.Text(), a->value.weight);
        ASSERT_EQ(got.size(), c.alternatives.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.alternatives[i].first) << c.name;
            EXPECT_NEAR(got[i].second, c.alternatives[i].second, 1e-12) << c.name;
        }
    }
}

TEST(CharacterCandidates, RefusedCandidatesAreLeftOut)
{
    CDocOCR ocr;
    ocr.engine = FakeEngine([](const cv::Mat&, FakeAnswer&) { return false; });
    cv::Mat mask = cv::Mat::zeros(30, 30, CV_8UC1);
    mask(cv::Rect(5, 3, 15, 20)).setTo(255);
    std::vector<OcrCandidateBox> boxes;
    Candidates(ocr).BuildCandidates(mask, boxes, mask.clone());
    EXPECT_TRUE(boxes.empty());
    CDocOCR noEngine;
    Candidates(noEngine).BuildCandidates(mask, boxes, mask.clone());
    EXPECT_TRUE(boxes.empty());
}

TEST(CharacterCandidates, PreparingDilatesTheWindowReadingItsNeighbours)
{
    cv::RNG rng(7);
    cv::Mat region(24, 30, CV_8UC1), ink(24, 30, CV_8UC1);
    rng.fill(region, cv::RNG::UNIFORM, 0, 256);
    region = (region > 200) & 255;
    rng.fill(ink, cv::RNG::UNIFORM, 0, 256);
    // The reference: the whole region dilated, zeros beyond its edges.
    cv::Mat padded, dilated;
    cv::copyMakeBorder(region, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::dilate(padded, dilated, cv::Mat::ones(3, 3, CV_8UC1), cv::Point(-1, -1), 1, cv::BORDER_ISOLATED);
    dilated = dilated(cv::Rect(1, 1, region.cols, region.rows)).clone();
    for (const cv::Rect window : {cv::Rect(5, 4, 10, 12), cv::Rect(0, 0, 8, 24), cv::Rect(20, 10, 10, 14)}) {
        cv::Mat mask = region.clone();
        const cv::Mat out = CharacterCandidates::PrepareCharacterImage(mask(window), ink(window));
        EXPECT_EQ(out.data, mask(window).data) << "the window itself is returned";
        cv::Mat expected;
        cv::bitwise_and(dilated(window), ink(window), expected);
        EXPECT_EQ(cv::countNonZero(out != expected), 0) << window;
        cv::Mat outside = mask.clone();
        region(window).copyTo(outside(window));
        EXPECT_EQ(cv::countNonZero(outside != region), 0) << "only the window changes";
    }
    EXPECT_TRUE(CharacterCandidates::PrepareCharacterImage(cv::Mat(), ink).empty());
}

TEST(CharacterCandidates, EveryCandidateIsReadFromTheMaskAsGiven)
{
    // The ink is dark above and below the middle rows of the first box, so
    // a window ANDed with it in place would leave only those rows to the
    // run after it: that run would be measured 9 rows high, not 21.
    cv::Mat mask = cv::Mat::zeros(26, 40, CV_8UC1);
    mask(cv::Rect(3, 2, 9, 21)).setTo(255);
    mask(cv::Rect(12, 8, 1, 9)).setTo(255);
    mask(cv::Rect(16, 8, 10, 9)).setTo(255);
    const cv::Mat given = mask.clone();
    cv::Mat ink(mask.size(), CV_8UC1, cv::Scalar(180));
    ink(cv::Rect(0, 0, 12, 8)).setTo(0);
    ink(cv::Rect(0, 17, 12, 9)).setTo(0);
    CDocOCR ocr;
    ocr.engine = ConstantEngine("\xB0\xA1", 0.1);
    std::vector<OcrCandidateBox> boxes;
    Candidates(ocr).BuildCandidates(mask, boxes, ink);
    ASSERT_EQ(Spans(boxes), (std::vector<Span>{{3, 9}, {3, 22}, {16, 9}}));
    EXPECT_EQ(boxes[1].y, 2);
    EXPECT_EQ(boxes[1].height, 21);
    EXPECT_EQ(cv::countNonZero(mask != given), 0) << "the mask is left as it was";
}

// A segment ends at the last column whose ink pairs with the next, so its
// box leaves out the right edge of its last stroke: the box is measured as
// the segment gives it and read with that edge, as the template's samples
// hold their whole ink.
TEST(CharacterCandidates, ABoxIsReadWithTheRightEdgeOfItsLastStroke)
{
    cv::Mat mask = cv::Mat::zeros(26, 30, CV_8UC1);
    mask(cv::Rect(5, 3, 10, 20)).setTo(255);
    std::vector<cv::Mat> seen;
    const std::vector<OcrCandidateBox> boxes = Cut(mask, &seen);
    ASSERT_EQ(Spans(boxes), (std::vector<Span>{{5, 9}}));
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].size(), cv::Size(10, 20));
    EXPECT_EQ(cv::countNonZero(seen[0].col(9)), 20) << "the bar's tenth column";
}

// A short line whose character breaks into many small contours: the height
// by contour rank is the full stop's own, yet the full stop is told from an
// o against the line's ink.
TEST(CharacterCandidates, AShortLineStillTellsAFullStopFromAnO)
{
    cv::Mat mask = cv::Mat::zeros(50, 120, CV_8UC1);
    mask(cv::Rect(5, 5, 6, 40)).setTo(255);
    for (const int x : {14, 26, 38})
        for (const int y : {5, 20, 35})
            mask(cv::Rect(x, y, 8, 8)).setTo(255);
    const cv::Rect stop(56, 33, 12, 12);
    mask(stop).setTo(255);
    CDocOCR ocr;
    ocr.engine = ConstantEngine("o ", 0.1);
    std::vector<OcrCandidateBox> boxes;
    Candidates(ocr).BuildCandidates(mask, boxes, cv::Mat(mask.size(), CV_8UC1, cv::Scalar(200)));
    const auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [&](const OcrCandidateBox& b) { return b.x == stop.x; });
    ASSERT_NE(found, boxes.end());
    ASSERT_NE(found->alternatives.head, nullptr);
    EXPECT_EQ(std::string(found->alternatives.head->value.text.Text()), "\xA1\xA3");
}

// A character of two parts, each of which reads surely on its own (li as he
// and the knife as l): the whole character's reading wins, though less sure
// than either half.
TEST(CharacterCandidates, ACharacterIsNotReadAsItsTwoHalves)
{
    cv::Mat mask = cv::Mat::zeros(44, 60, CV_8UC1);
    mask(cv::Rect(5, 5, 18, 34)).setTo(255);  // he
    mask(cv::Rect(26, 5, 6, 34)).setTo(255);  // the knife
    CDocOCR ocr;
    ocr.engine = FakeEngine([](const cv::Mat& image, FakeAnswer& a) {
        if (image.cols >= 25)
            a = {"\xC0\xFB", {0.09}};  // li
        else if (image.cols >= 12)
            a = {"\xBA\xCC", {0.03}};  // he
        else
            a = {"l ", {0.04}};
        return true;
    });
    EXPECT_EQ(ReadMask(ocr, mask), "\xC0\xFB");
}

// A short line of few characters whose strokes stand apart (the speech
// radical's dot and hook, a right part of separate bars): most of its
// contours are small, so the rank height is a bar's. The whole character
// must still be a candidate, measured by the line's ink.
TEST(CharacterCandidates, AShortLineStillGivesAWholeCharacterItsBox)
{
    cv::Mat mask = cv::Mat::zeros(48, 60, CV_8UC1);
    mask(cv::Rect(6, 4, 5, 5)).setTo(255);    // the radical's dot
    mask(cv::Rect(5, 12, 5, 30)).setTo(255);  // its hook
    for (const int y : {4, 10, 16, 22, 28, 34, 40})
        mask(cv::Rect(14, y, 26, 3)).setTo(255);  // the right part's bars
    CDocOCR ocr;
    ocr.engine = FakeEngine([](const cv::Mat& image, FakeAnswer& a) {
        if (image.cols >= 30)
            a = {"\xD1\xAF", {0.12}};  // xun
        else if (image.cols >= 20)
            a = {"\xD1\xAE", {0.08}};  // xun without the radical
        else
            a = {"i ", {0.04}};
        return true;
    });
    EXPECT_EQ(ReadMask(ocr, mask), "\xD1\xAF");
}

// A mark alone on its line comes in a region of that line's rows: it is
// measured against them, so a full stop is not taken for an o.
TEST(CharacterCandidates, AMarkAloneOnItsLineIsMeasuredByTheLinesRows)
{
    cv::Mat mask = cv::Mat::zeros(32, 8, CV_8UC1);
    mask(cv::Rect(1, 24, 5, 5)).setTo(255);
    CDocOCR ocr;
    ocr.engine = ConstantEngine("o ", 0.1);
    EXPECT_EQ(ReadMask(ocr, mask), "\xA1\xA3");
}

// A small mark at the line's foot keeps its reading though the classifier
// is far from sure of it (a camera's blurred full stop); a Chinese reading
// of that box still becomes the placeholder.
TEST(CharacterCandidates, ASmallMarkAtTheFootKeepsAFarReading)
{
    struct Case {
        const char* name;
        std::string markLabel;  // the classifier's answer for the small box, at 0.6
        std::string wanted;
    };
    const Case cases[] = {
        {"full stop", "\xA1\xA3", "\xB0\xA1\xA1\xA3"},
        {"o in a full stop's box", "o ", "\xB0\xA1\xA1\xA3"},
        {"a Chinese reading", "\xB0\xA1", "\xB0\xA1"},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(44, 60, CV_8UC1);
        mask(cv::Rect(5, 5, 32, 32)).setTo(255);
        mask(cv::Rect(44, 28, 8, 8)).setTo(255);
        CDocOCR ocr;
        ocr.engine = FakeEngine([&](const cv::Mat& image, FakeAnswer& a) {
            a = image.cols >= 20 ? FakeAnswer{"\xB0\xA1", {0.1}} : FakeAnswer{c.markLabel, {0.6}};
            return true;
        });
        EXPECT_EQ(ReadMask(ocr, mask), c.wanted) << c.name;
    }
}

// Two glyphs that touch make one segment. When its box reads as nothing it
// is cut where they meet and the halves are read; so too when it reads only
// weakly and both halves read surely (a bold n and f read as one Chinese
// character). A segment whose box reads well, or whose halves are not both
// sure, is left whole.
TEST(CharacterCandidates, TouchingGlyphsAreCutWhereThePiecesReadBetter)
{
    struct Case {
        const char* name;
        double wholeDistance;  // of the whole segment's only answer
        double pieceDistance;  // of each half's
        std::string wanted;
    };
    const Case cases[] = {
        {"nothing reads the whole", 0.9, 0.05, "ll"},
        {"the whole reads", 0.1, 0.05, "\xB0\xA1"},
        {"the whole reads weakly, the halves surely", 0.25, 0.05, "ll"},
        {"the whole reads weakly, the halves no better", 0.25, 0.3, "\xB0\xA1"},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(44, 40, CV_8UC1);
        mask(cv::Rect(5, 12, 12, 24)).setTo(255);
        mask(cv::Rect(18, 8, 12, 28)).setTo(255);
        mask(cv::Rect(17, 20, 1, 1)).setTo(255);  // where they touch
        CDocOCR ocr;
        ocr.engine = FakeEngine([&](const cv::Mat& image, FakeAnswer& a) {
            a = image.cols >= 20 ? FakeAnswer{"\xB0\xA1", {c.wholeDistance}} : FakeAnswer{"l ", {c.pieceDistance}};
            return true;
        });
        EXPECT_EQ(ReadMask(ocr, mask), c.wanted) << c.name;
    }
}

// The round ring's class (full stop, o and O) answering for a Ming face's
// round o: in a letter's box that answer is the letter the box makes it,
// weighed as its class is, not shortened as a letter's; in a mark's box it
// stays the full stop.
TEST(CharacterCandidates, AThinRoundRingInALettersBoxIsTheLetter)
{
    cv::Mat mask = cv::Mat::zeros(40, 60, CV_8UC1);
    cv::circle(mask, {20, 24}, 8, cv::Scalar(255), 2);
    cv::circle(mask, {45, 32}, 3, cv::Scalar(255), 1);
    const cv::Mat ink(mask.size(), CV_8UC1, cv::Scalar(200));
    CDocOCR ocr;
    ocr.engine = FakeEngine([](const cv::Mat&, FakeAnswer& a) {
        a = FakeAnswer{"\xA1\xA3" "0 ", {0.10, 0.30}};
        return true;
    });
    const LineMetrics line{34, 0, 33};
    const OcrAnswers letter = Candidates(ocr).ReadBox(mask, ink, cv::Rect(11, 15, 19, 19), line);
    ASSERT_FALSE(letter.empty());
    EXPECT_EQ(letter[0].label, "o ");
    EXPECT_TRUE(letter[0].fits);
    EXPECT_DOUBLE_EQ(letter[0].distance, 0.10);
    const OcrAnswers mark = Candidates(ocr).ReadBox(mask, ink, cv::Rect(41, 28, 9, 9), line);
    ASSERT_FALSE(mark.empty());
    EXPECT_EQ(mark[0].label, "\xA1\xA3");
}

// Pieces side by side, an empty column between: a letter can stand in their
// box unless one of them is a mark at the line's foot or top (a one and a
// point); a short piece in the middle rows is a letter's arm whose hairline
// faded (a bold serif's v).
TEST(CharacterCandidates, PiecesApartHoldALetterUnlessOneIsAMark)
{
    struct Case {
        const char* name;
        cv::Rect second;
        bool letterFits;
    };
    const Case cases[] = {
        {"an arm in the middle rows", {30, 14, 3, 10}, true},
        {"a point at the foot", {30, 33, 4, 4}, false},
        {"a quote at the top", {30, 5, 3, 6}, false},
        {"a serif at the top in the next column, sharing no row", {26, 1, 3, 4}, true},
        {"a quote at the top one column off", {27, 5, 3, 6}, false},
        {"two tall strokes", {30, 5, 4, 32}, true},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(44, 60, CV_8UC1);
        mask(cv::Rect(20, 5, 6, 32)).setTo(255);  // a stroke as tall as the line
        mask(c.second).setTo(255);
        CDocOCR ocr;
        ocr.engine = ConstantEngine("v ", 0.1);
        std::vector<OcrCandidateBox> boxes;
        std::vector<OcrAnswers> answers;
        LineMetrics line;
        Candidates(ocr).BuildCandidates(mask, boxes, cv::Mat(mask.size(), CV_8UC1, cv::Scalar(200)), &answers, &line);
        const auto both = std::find_if(boxes.begin(), boxes.end(), [&](const OcrCandidateBox& b) {
            return b.x == 20 && b.x + b.width > c.second.x;
        });
        ASSERT_NE(both, boxes.end()) << c.name;
        const OcrAnswers& read = answers[size_t(both - boxes.begin())];
        ASSERT_FALSE(read.empty()) << c.name;
        EXPECT_EQ(read[0].fits, c.letterFits) << c.name;
    }
}

// A photographed Kai men whose strokes part: its whole box reads U by a
// hair before men, its pieces f and J closer each. Among Chinese the line's
// script chooses men; a lone letter between two characters pays for both
// changes, so without men in the lattice the pieces won.
TEST(CharacterCandidates, TheLinesScriptChoosesWhatTheClassifierCannotTell)
{
    struct Case {
        const char* name;
        double men;  // the whole box's distance to men, after U's 0.19
        const char* read;
    };
    const Case cases[] = {
        {"men as near as U", 0.22, "\xB2\xBF\xC3\xC5\xB2\xBF"},
        {"men well beyond U", 0.40, "\xB2\xBF" "fJ" "\xB2\xBF"},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(44, 120, CV_8UC1);
        mask(cv::Rect(2, 5, 32, 34)).setTo(255);   // bu
        mask(cv::Rect(38, 5, 9, 34)).setTo(255);   // men's left stroke
        mask(cv::Rect(54, 5, 12, 34)).setTo(255);  // its right stroke, the bar between gone
        mask(cv::Rect(70, 5, 32, 34)).setTo(255);  // you
        CDocOCR ocr;
        ocr.engine = FakeEngine([&](const cv::Mat& image, FakeAnswer& a) {
            if (image.cols > 34)
                return false;
            if (image.cols >= 30)
                a = {"\xB2\xBF", {0.07}};  // bu, and you read as bu
            else if (image.cols >= 20)
                a = {std::string("U ") + "\xC3\xC5", {0.19, c.men}};
            else if (image.cols >= 11)
                a = {"J ", {0.092}};
            else
                a = {"f ", {0.085}};
            return true;
        });
        EXPECT_EQ(ReadMask(ocr, mask), c.read) << c.name;
    }
}

// A photographed Ming H whose thin bar fell out of the mask is two bars;
// faint ink still crosses between them where the bar was. Two bars with
// paper between them (ll) stay two, however the box over both reads.
TEST(CharacterCandidates, BarsJoinedByFaintInkAreTheLetterTheyReadAs)
{
    struct Case {
        const char* name;
        int bridge;  // the ink across the gap, 0 for paper
        const char* read;
    };
    const Case cases[] = {
        {"a faint bar between", 60, "H"},
        {"paper between", 0, "II"},
        {"a trace of blur between", 20, "II"},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(44, 40, CV_8UC1);
        mask(cv::Rect(10, 5, 5, 34)).setTo(255);
        mask(cv::Rect(23, 5, 5, 34)).setTo(255);
        cv::Mat ink = cv::Mat::zeros(mask.size(), CV_8UC1);
        ink.setTo(200, mask);
        ink(cv::Rect(15, 20, 8, 3)).setTo(c.bridge);
        CDocOCR ocr;
        ocr.engine = FakeEngine([](const cv::Mat& image, FakeAnswer& a) {
            if (image.cols >= 12)
                a = {"H ", {0.08}};
            else
                a = {"I ", {0.01}};
            return true;
        });
        EXPECT_EQ(ReadMask(ocr, mask, ink), c.read) << c.name;
    }
}

// A T's arm reaches over the hyphen after it (in a face whose T is
// wide): no empty column parts them, though their ink stands apart. Where
// the two read surely once the shared columns are given to one of them,
// they are two glyphs; a segment whose box reads well stays whole.
TEST(CharacterCandidates, GlyphsSharingAColumnArePartedWhereBothReadSurely)
{
    struct Case {
        const char* name;
        double wholeDistance;
        double pieceDistance;
        const char* read;
    };
    const Case cases[] = {
        {"the whole reads as nothing", 0.5, 0.05, "T-"},
        {"the whole reads", 0.1, 0.05, "\xB0\xA1"},
    };
    for (const Case& c : cases) {
        cv::Mat mask = cv::Mat::zeros(44, 44, CV_8UC1);
        mask(cv::Rect(6, 6, 18, 3)).setTo(255);    // the arm, columns 6 to 23
        mask(cv::Rect(13, 6, 4, 30)).setTo(255);   // the stem
        mask(cv::Rect(22, 20, 9, 3)).setTo(255);   // the hyphen, from column 22
        CDocOCR ocr;
        ocr.engine = FakeEngine([&](const cv::Mat& image, FakeAnswer& a) {
            if (image.cols >= 22)
                a = {"\xB0\xA1", {c.wholeDistance}};
            else if (image.rows < 10)
                a = {"- ", {c.pieceDistance}};
            else
                a = {"T ", {c.pieceDistance}};
            return true;
        });
        EXPECT_EQ(ReadMask(ocr, mask), c.read) << c.name;
    }
}

// A Kai sun draws its right dot apart, a little wider than the line's usual
// width for a character: as a whole it stands only when it reads surely.
TEST(CharacterCandidates, ACharacterWiderThanUsualIsOneBoxWhenItReadsSurely)
{
    struct Case {
        const char* name;
        double wholeDistance;
        const char* read;
    };
    const Case cases[] = {
        {"read surely", 0.09, "\xCB\xEF"},
        {"read weakly", 0.15, "\xC0\xFB\xA1\xA2"},
    };
    for (const Case& c : cases) {
        // 30 rows tall, 38 columns wide: over 1.2 of its height.
        cv::Mat mask = cv::Mat::zeros(44, 48, CV_8UC1);
        mask(cv::Rect(4, 6, 28, 3)).setTo(255);    // the left part's bar
        mask(cv::Rect(16, 6, 4, 30)).setTo(255);   // and its hook
        mask(cv::Rect(36, 16, 6, 8)).setTo(255);   // the dot, apart
        CDocOCR ocr;
        ocr.engine = FakeEngine([&](const cv::Mat& image, FakeAnswer& a) {
            if (image.cols >= 36)
                a = {"\xCB\xEF", {c.wholeDistance}};
            else if (image.cols >= 20)
                a = {"\xC0\xFB", {0.12}};
            else
                a = {"\xA1\xA2", {0.04}};
            return true;
        });
        EXPECT_EQ(ReadMask(ocr, mask), c.read) << c.name;
    }
}

// A full-width tilde between two digits is an em wide, wider than a
// line of digits alone allows a character; its thin ends part from it.
TEST(CharacterCandidates, AWaveWiderThanALineOfDigitsIsOneTilde)
{
    cv::Mat mask = cv::Mat::zeros(30, 64, CV_8UC1);
    mask(cv::Rect(4, 4, 8, 21)).setTo(255);    // a digit
    mask(cv::Rect(15, 12, 3, 3)).setTo(255);   // the wave's left end
    mask(cv::Rect(19, 10, 24, 8)).setTo(255);  // its middle
    mask(cv::Rect(44, 12, 3, 3)).setTo(255);   // its right end: 32 columns in all
    mask(cv::Rect(50, 4, 8, 21)).setTo(255);   // a digit
    CDocOCR ocr;
    ocr.engine = FakeEngine([](const cv::Mat& image, FakeAnswer& a) {
        if (image.rows > 15)
            a = {image.cols < 12 ? "1 " : "\xB0\xA1", {image.cols < 12 ? 0.05 : 0.6}};
        else if (image.cols >= 30)
            a = {"~ ", {0.17}};
        else if (image.cols >= 20)
            a = {"~ ", {0.25}};
        else
            a = {", ", {0.15}};
        return true;
    });
    EXPECT_EQ(ReadMask(ocr, mask), "1~1");
}
