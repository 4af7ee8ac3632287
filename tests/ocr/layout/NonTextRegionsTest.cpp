// Seals and logos found on a picture's coloured ink: a solid or a ringed
// mark, also where black print breaks its ring, is one region; a line of
// coloured print and a mark smaller than a few characters are none.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/NonTextRegions.h"

namespace {

constexpr int kMarksTextHeight = 30;  // the characters' height the marks are measured by
const cv::Size kPicture(500, 400);
const cv::Point kCentre(250, 200);

void SolidLogo(cv::Mat& ink)
{
    cv::circle(ink, kCentre, 80, cv::Scalar(255), cv::FILLED);
}

void Ring(cv::Mat& ink)
{
    cv::circle(ink, kCentre, 80, cv::Scalar(255), 6);
}

// The ring cut where four black strokes cross it, narrower than the join.
void BrokenRing(cv::Mat& ink)
{
    Ring(ink);
    ink(cv::Rect(kCentre.x - 6, 0, 12, kPicture.height)).setTo(0);
    ink(cv::Rect(0, kCentre.y - 6, kPicture.width, 12)).setTo(0);
}

// The same ring cut by gaps far wider than the join: four arcs, each
// smaller than a mark.
void RingInPieces(cv::Mat& ink)
{
    Ring(ink);
    ink(cv::Rect(kCentre.x - 30, 0, 60, kPicture.height)).setTo(0);
    ink(cv::Rect(0, kCentre.y - 30, kPicture.width, 60)).setTo(0);
}

void RedHeading(cv::Mat& ink)
{
    ink(cv::Rect(50, 100, 400, 80)).setTo(255);
}

void SmallStamp(cv::Mat& ink)
{
    cv::circle(ink, kCentre, 30, cv::Scalar(255), cv::FILLED);
}

// Past the picture's edge: its box is clipped.
void LogoAtTheEdge(cv::Mat& ink)
{
    cv::circle(ink, cv::Point(kPicture.width - 60, 200), 80, cv::Scalar(255), cv::FILLED);
}

} // namespace

TEST(NonTextRegions, SealsAndLogosAreFoundAndColouredPrintIsNot)
{
    const int join = MarkJoin(kMarksTextHeight);
    ASSERT_EQ(join, 9);
    struct Case {
        const char* name;
        std::function<void(cv::Mat&)> draw;
        bool mark;
    };
    const Case cases[] = {
        {"a solid logo", SolidLogo, true},
        {"a seal's ring", Ring, true},
        {"a ring broken by print", BrokenRing, true},
        {"a ring in pieces too far apart", RingInPieces, false},
        {"a line of coloured print", RedHeading, false},
        {"a mark of two characters' size", SmallStamp, false},
        {"a logo past the edge", LogoAtTheEdge, true},
    };
    for (const Case& c : cases) {
        cv::Mat ink = cv::Mat::zeros(kPicture, CV_8UC1);
        c.draw(ink);
        const std::vector<cv::Rect> marks = FindSealsAndLogos(ink, kMarksTextHeight);
        ASSERT_EQ(marks.size(), c.mark ? 1u : 0u) << c.name;
        if (!c.mark)
            continue;
        // The ink's box grown by the join on every side, within the picture.
        const cv::Rect drawn = cv::boundingRect(ink);
        const cv::Rect grown = (drawn - cv::Point(join, join) + cv::Size(2 * join, 2 * join)) &
                               cv::Rect(cv::Point(0, 0), kPicture);
        const cv::Rect& found = marks[0];
        EXPECT_NEAR(found.x, grown.x, 2) << c.name << ": " << found << " against " << grown;
        EXPECT_NEAR(found.y, grown.y, 2) << c.name << ": " << found << " against " << grown;
        EXPECT_NEAR(found.br().x, grown.br().x, 2) << c.name << ": " << found << " against " << grown;
        EXPECT_NEAR(found.br().y, grown.br().y, 2) << c.name << ": " << found << " against " << grown;
    }
}

TEST(NonTextRegions, NothingWithoutAHeightOrInk)
{
    cv::Mat ink = cv::Mat::zeros(kPicture, CV_8UC1);
    SolidLogo(ink);
    EXPECT_TRUE(FindSealsAndLogos(ink, 0).empty());
    EXPECT_TRUE(FindSealsAndLogos(cv::Mat(), kMarksTextHeight).empty());
    EXPECT_TRUE(FindSealsAndLogos(cv::Mat::zeros(kPicture, CV_8UC1), kMarksTextHeight).empty());
}
