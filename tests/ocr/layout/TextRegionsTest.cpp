// Text regions found on a page's masks: lines of at least kMinRegionArea
// pixels, the marks and rules that join them, a heavy title's parts, marks
// and characters alone, and regions too flat for a line left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/PieceCap.h"
#include "ocr/layout/TextMask.h"
#include "ocr/layout/TextRegions.h"

namespace {

// The threshold offset the recogniser uses by default (CDocOCR::thresholdC).
constexpr int32_t kThresholdC = 20;

// FindTextRegions, each region's mask and rectangle apart.
void FindRegions(const cv::Mat& strokes, const cv::Mat& text, std::vector<cv::Mat>& regions,
                 std::vector<cv::Rect>& rects)
{
    std::vector<OcrRegion> found;
    FindTextRegions(strokes, text, found);
    for (const OcrRegion& r : found) {
        regions.push_back(r.mask);
        rects.push_back(r.rect);
    }
}

// FindPageRegions on a prepared grey page of print textHeight pixels high
// (0: the prepared size), each region's mask and rectangle apart.
void FindRegionsOfPage(const cv::Mat& grey, int textHeight, std::vector<cv::Mat>& regions,
                       std::vector<cv::Rect>& rects)
{
    OcrPage page;
    page.prepared.grey = grey;
    page.prepared.size = grey.size();
    page.textHeight = textHeight;
    FindPageRegions(page, kThresholdC);
    for (const OcrRegion& r : page.regions) {
        regions.push_back(r.mask);
        rects.push_back(r.rect);
        EXPECT_EQ(r.ink.size(), r.rect.size());
    }
}

} // namespace

TEST(TextRegions, RegionsOfAtLeast1024PixelsAreKept)
{
    struct Case {
        const char* name;
        cv::Rect stroke;  // grown to (x - w .. x + 2w) x (y .. y + h), frame cleared
        bool kept;
        cv::Rect rect;
    };
    const Case cases[] = {
        {"32 x 32", {10, 2, 11, 31}, true, {0, 1, 34, 34}},
        {"31 x 33", {9, 2, 11, 32}, false, {}},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(40, 40, CV_8UC1, cv::Scalar(255));
        strokes(c.stroke).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, strokes, regions, rects);
        ASSERT_EQ(rects.size(), c.kept ? 1u : 0u) << c.name;
        if (c.kept) {
            EXPECT_EQ(rects[0], c.rect) << c.name;
            EXPECT_EQ(cv::countNonZero(regions[0]), c.stroke.area()) << c.name;
        }
    }
}

// A mark standing off the end of a line, too small for a region of its own,
// joins the line whose rows hold it; ink further off, or above the line,
// does not.
TEST(TextRegions, ALoneMarkBesideALineJoinsIt)
{
    struct Case {
        const char* name;
        cv::Rect mark;
        bool joins;
    };
    const Case cases[] = {
        {"full stop half a character after the line", {86, 34, 4, 4}, true},
        {"opening quote before the line", {20, 12, 4, 5}, true},
        {"a speck two lines' heights off", {150, 30, 4, 4}, false},
        {"a dot above the line's rows", {86, 2, 4, 4}, false},
        {"an underscore under the line's rows", {86, 43, 12, 2}, true},
        {"a speck under the line's rows", {86, 43, 4, 2}, false},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(60, 200, CV_8UC1, cv::Scalar(255));
        for (const int x : {40, 56, 72})
            strokes(cv::Rect(x, 10, 6, 30)).setTo(0);
        strokes(c.mark).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, strokes, regions, rects);
        ASSERT_EQ(rects.size(), 1u) << c.name;
        EXPECT_EQ((rects[0] & c.mark) == c.mark, c.joins) << c.name << " " << rects[0];
        EXPECT_EQ(cv::countNonZero(regions[0]), 3 * 6 * 30 + (c.joins ? c.mark.area() : 0)) << c.name;
    }
}

// A character of a heavy title whose pieces do not reach each other (the
// stroke mask holds only the edges of its strokes) can end one group and
// begin the next: two groups sharing their rows and a good part of a
// character's width of columns are one line. A closing quote's few columns
// join nothing.
TEST(TextRegions, TwoGroupsOverlappingSidewaysInTheirRowsAreOneLine)
{
    struct Case {
        const char* name;
        int barWidth;  // its piece's box grows by its width to the left, twice it to the right
        size_t regions;
    };
    const Case cases[] = {
        {"over half a character's width shared", 50, 1},
        {"a few columns shared", 33, 2},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(90, 320, CV_8UC1, cv::Scalar(255));
        // The first group: two stems and, apart from them, a bar at their
        // tops' rows whose grown box reaches over the second group's first
        // columns.
        for (const int x : {20, 30})
            strokes(cv::Rect(x, 10, 6, 60)).setTo(0);
        strokes(cv::Rect(50, 10, c.barWidth, 4)).setTo(0);
        // The second: stems starting below the bar's rows, touching nothing
        // of the first.
        for (const int x : {120, 136, 152, 168})
            strokes(cv::Rect(x, 16, 6, 54)).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, strokes, regions, rects);
        EXPECT_EQ(rects.size(), c.regions) << c.name << ": " << (rects.empty() ? cv::Rect() : rects[0]);
    }
}

// A heavy title's character whose upper strokes the stroke mask leaves
// apart from the rest: two groups one right over the other, beside a line
// as tall as both, are one line, though the upper part's corners reach a
// few columns past the lower's (a bold 7's bar over its stem). Lines of a
// paragraph stand further apart, and parts with nothing as tall beside
// them and no ink between stay apart.
TEST(TextRegions, AHeavyTitlesUpperStrokesJoinTheRest)
{
    struct Case {
        const char* name;
        int lowerTop;  // the upper part's rows are 10 to 30
        int shift;     // the upper part's columns moved left by this
        bool beside;   // a line beside them, rows 10 to 70
        size_t regions;
    };
    const Case cases[] = {
        {"two rows apart, a line beside as tall as both", 32, 0, true, 2},
        {"a fifth of the upper part's height apart", 35, 0, true, 2},
        {"the upper part a few columns past the lower", 32, 14, true, 2},
        {"a paragraph's line gap apart", 40, 0, true, 3},
        {"nothing beside as tall", 32, 0, false, 2},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(90, 320, CV_8UC1, cv::Scalar(255));
        for (const int x : {30, 46, 62})
            strokes(cv::Rect(x - c.shift, 10, 6, 20)).setTo(0);
        for (const int x : {20, 36, 52, 68, 84})
            strokes(cv::Rect(x, c.lowerTop, 6, 70 - c.lowerTop)).setTo(0);
        if (c.beside)
            for (const int x : {170, 186, 202, 218})
                strokes(cv::Rect(x, 10, 6, 60)).setTo(0);
        // The text mask holds the heavy stroke that joins the parts, whose
        // inside the stroke mask leaves out; parts with nothing beside have
        // none (ink joining them would: see the tests of split ink).
        cv::Mat text = strokes.clone();
        if (c.beside)
            text(cv::Rect(40, 30, 6, 2)).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, text, regions, rects);
        EXPECT_EQ(rects.size(), c.regions) << c.name;
        if (rects.size() == 2 && c.regions == 2 && c.beside) {
            const auto title = std::find_if(rects.begin(), rects.end(), [](const cv::Rect& r) { return r.x < 100; });
            ASSERT_NE(title, rects.end());
            EXPECT_LE(title->y, 10) << c.name;
            EXPECT_GE(title->br().y, 70) << c.name;
            // Its ink is both parts' and the stroke in the rows between.
            EXPECT_EQ(cv::countNonZero(regions[size_t(title - rects.begin())]),
                      3 * 6 * 20 + 5 * 6 * (70 - c.lowerTop) + 12)
                << c.name;
        }
    }
}

// A sliver along the frame's edge, specks a few pixels tall in a row (what
// is left of a band's edge), is no line however wide; a line of the page's
// print height beside it is.
TEST(TextRegions, ARegionFarFlatterThanThePrintIsNoLine)
{
    cv::Mat grey(200, 600, CV_8UC1, cv::Scalar(230));
    for (int x = 40; x < 200; x += 16)
        grey(cv::Rect(x, 60, 6, 30)).setTo(20);
    for (int x = 20; x < 400; x += 8)
        grey(cv::Rect(x, 2 + (x / 8) % 2, 4, 4)).setTo(20);
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    FindRegionsOfPage(grey, 30, regions, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_GE(rects[0].y, 50);
}

// A table's last column of single digits, set right in their cells, reaches
// further right than its heading: a digit whose centre lies within the
// columns the page's lines take is a character alone in its row, not the
// frame's edge.
TEST(TextRegions, ALoneDigitEndingPastTheLastLineIsRead)
{
    // Groups are grown sideways by their width: the heading's to column
    // 426, the digit's from 403 to 442, its centre at 423.
    cv::Mat strokes(140, 500, CV_8UC1, cv::Scalar(255));
    for (const int x : {300, 346})
        strokes(cv::Rect(x, 10, 40, 40)).setTo(0);  // the column's heading
    for (int x = 20; x < 220; x += 46)
        strokes(cv::Rect(x, 80, 40, 40)).setTo(0);  // the row's cells
    const cv::Rect digit(416, 88, 13, 23);
    strokes(digit).setTo(0);
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    FindRegions(strokes, strokes, regions, rects);
    EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [&](const cv::Rect& r) { return (r & digit) == digit; }));
}

// A colon between two lines of a row, its dots slanted as a Kai face
// draws them, the upper one nearer the right line and the lower one the
// left: the two dots are one mark and join one line.
TEST(TextRegions, AColonsTwoDotsJoinOneLine)
{
    cv::Mat strokes(60, 240, CV_8UC1, cv::Scalar(255));
    for (const int x : {40, 56, 72, 130, 146, 162})
        strokes(cv::Rect(x, 10, 6, 30)).setTo(0);
    const cv::Rect upper(106, 16, 4, 4), lower(94, 30, 4, 4);
    strokes(upper).setTo(0);
    strokes(lower).setTo(0);
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    FindRegions(strokes, strokes, regions, rects);
    ASSERT_EQ(rects.size(), 2u);
    const auto holds = [&](const cv::Rect& dot) {
        int count = 0;
        for (const cv::Rect& r : rects)
            count += (r & dot) == dot;
        return count;
    };
    EXPECT_EQ(holds(upper), 1);
    EXPECT_EQ(holds(lower), 1);
    for (const cv::Rect& r : rects)
        EXPECT_EQ((r & upper) == upper, (r & lower) == lower) << r;
}

// A form's blank set under a line's characters (as some faces set the
// underscore) joins that line; a rule further down, or a band too thick for
// a rule, stays a region of its own.
TEST(TextRegions, ARuleUnderALineJoinsIt)
{
    struct Case {
        const char* name;
        cv::Rect rule;
        bool joins;
    };
    const Case cases[] = {
        {"a blank just under the line's rows", {86, 42, 150, 3}, true},
        {"a blank in the line's foot", {86, 36, 150, 3}, true},
        {"a rule a third of a line below", {86, 52, 150, 3}, false},
        {"a band a third of the line thick", {86, 42, 150, 12}, false},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(80, 500, CV_8UC1, cv::Scalar(255));
        for (const int x : {40, 56, 72})
            strokes(cv::Rect(x, 10, 6, 30)).setTo(0);
        strokes(c.rule).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, strokes, regions, rects);
        ASSERT_EQ(rects.size(), c.joins ? 1u : 2u) << c.name;
        const auto line =
            std::find_if(rects.begin(), rects.end(), [](const cv::Rect& r) { return r.contains({40, 10}); });
        ASSERT_NE(line, rects.end()) << c.name;
        EXPECT_EQ((*line & c.rule) == c.rule, c.joins) << c.name << " " << *line;
    }
}

// A mark wrapped onto a line of its own gets a region in that line's rows,
// one pitch below the line above, with any other mark of that row within
// reach; a speck, ink between two lines and a mark in a row another line
// holds do not.
TEST(TextRegions, AMarkAloneOnItsLineIsARegionInThatLinesRows)
{
    struct Case {
        const char* name;
        std::vector<cv::Rect> marks;
        bool kept;
    };
    const Case cases[] = {
        {"a full stop at the foot of the next line", {{42, 121, 8, 8}}, true},
        {"an exclamation mark's stem and dot", {{42, 100, 4, 20}, {42, 124, 4, 4}}, true},
        {"a speck", {{42, 124, 3, 3}}, false},
        {"a mark between two lines", {{42, 44, 8, 8}}, false},
        {"a mark in the rows of a line", {{160, 62, 8, 8}}, false},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(150, 200, CV_8UC1, cv::Scalar(255));
        for (const int top : {10, 55})
            for (const int x : {40, 56, 72, 88, 104})
                strokes(cv::Rect(x, top, 6, 30)).setTo(0);
        for (const cv::Rect& m : c.marks)
            strokes(m).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, strokes, regions, rects);
        ASSERT_EQ(rects.size(), c.kept ? 3u : 2u) << c.name;
        if (!c.kept)
            continue;
        const auto lone = std::find_if(rects.begin(), rects.end(), [](const cv::Rect& r) { return r.y > 90; });
        ASSERT_NE(lone, rects.end()) << c.name;
        EXPECT_EQ(lone->y, 99) << c.name << ": the rows of a line 45 below the one at 55";
        EXPECT_EQ(lone->height, 33) << c.name << ": its 31 rows, as the line above has them, and the border";
        int ink = 0;
        for (const cv::Rect& m : c.marks) {
            EXPECT_EQ(*lone & m, m) << c.name;
            ink += m.area();
        }
        EXPECT_EQ(cv::countNonZero(regions[size_t(lone - rects.begin())]), ink) << c.name;
    }
}

// Bold letters at the size pages are read at, stems about five pixels wide:
// their line is one region that holds their ink, not a line with the middle
// of some letters cut out and their tops a region of their own.
TEST(TextRegions, ALineOfHeavyPrintIsOneRegion)
{
    cv::Mat grey(80, 420, CV_8UC1, cv::Scalar(255));
    cv::putText(grey, "manual.html docs", cv::Point(12, 50), cv::FONT_HERSHEY_SIMPLEX, 1.2, cv::Scalar(0), 4,
                cv::LINE_AA);
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    FindRegionsOfPage(grey, 0, regions, rects);
    ASSERT_EQ(rects.size(), 1u);
    const cv::Mat ink = TextMask(grey, kThresholdC) == 0;
    const int all = cv::countNonZero(ink);
    const int held = cv::countNonZero(ink(rects[0]) & regions[0]);
    EXPECT_GT(held, all * 98 / 100) << held << " of " << all;
}

// A semicolon between two lines of a row: its dot joins the word before,
// grown sideways by its own width, while its comma, reaching below that
// word's rows, would join the line after as a mark of its own. Its two
// pieces, stacked in their columns, are one mark and go to one line. A
// full stop over a dot of the line below stays apart from it.
TEST(TextRegions, AStackedMarksPiecesJoinOneLine)
{
    struct Case {
        const char* name;
        cv::Rect upper, lower;
        bool oneLine;
    };
    const Case cases[] = {
        {"a semicolon's dot and comma", {88, 24, 4, 4}, {89, 34, 3, 9}, true},
        {"a full stop over a dot of the line below", {88, 33, 4, 4}, {88, 46, 4, 4}, false},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(100, 240, CV_8UC1, cv::Scalar(255));
        for (const int x : {40, 56, 72})
            strokes(cv::Rect(x, 20, 6, 18)).setTo(0);  // letters of x-height
        for (const int x : {110, 126, 142})
            strokes(cv::Rect(x, 10, 6, 34)).setTo(0);  // Chinese characters
        for (const int x : {40, 56, 72, 110, 126, 142})
            strokes(cv::Rect(x, 52, 6, 34)).setTo(0);  // the line below
        strokes(c.upper).setTo(0);
        strokes(c.lower).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, strokes, regions, rects);
        ASSERT_FALSE(rects.empty()) << c.name;
        // A region holds a piece when its mask holds the piece's ink.
        const auto holds = [&](size_t k, const cv::Rect& piece) {
            return (rects[k] & piece) == piece && cv::countNonZero(regions[k](piece - rects[k].tl())) == piece.area();
        };
        bool together = false;
        for (size_t k = 0; k < rects.size(); ++k)
            together |= holds(k, c.upper) && holds(k, c.lower);
        EXPECT_EQ(together, c.oneLine) << c.name;
    }
}

// A bold character's strokes are solid ink to the text mask, while the
// stroke mask keeps little more than their edges: a group grown sideways
// from a left edge and a top and a bottom bar misses the rows between the
// bars. The region holds the character's whole ink.
TEST(TextRegions, ABoldCharactersInkBetweenItsEdgesIsTheRegions)
{
    cv::Mat strokes(70, 160, CV_8UC1, cv::Scalar(255));
    const cv::Rect character(40, 10, 40, 41);
    for (const cv::Rect& edge : {cv::Rect(40, 15, 2, 31), cv::Rect(40, 10, 40, 4), cv::Rect(40, 47, 40, 4)})
        strokes(edge).setTo(0);
    cv::Mat text(strokes.size(), CV_8UC1, cv::Scalar(255));
    text(character).setTo(0);
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    FindRegions(strokes, text, regions, rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(cv::countNonZero(regions[0]), character.area());
}

// A bold character is one piece of ink, of whose heavy strokes the stroke
// mask keeps only edges that can fall in the groups either side of it: the
// two are one line. Ink reaching further down than the groups (into the
// line below) joins nothing.
TEST(TextRegions, InkOfOneCharacterSplitByTheGroupsJoinsThem)
{
    struct Case {
        const char* name;
        int inkHeight;  // the groups' rows are 10 to 50
        size_t regions;
    };
    const Case cases[] = {
        {"the character as tall as the line", 40, 1},
        {"ink reaching into the line below", 60, 2},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(90, 160, CV_8UC1, cv::Scalar(255));
        // Stems either side and the character's left and right edges: the
        // left edge's grown box reaches the left stems, the right's the
        // right stems, and the two leave columns 53 to 67 between them.
        for (const int x : {20, 30, 40, 74, 90, 100})
            strokes(cv::Rect(x, 10, 6, 40)).setTo(0);
        cv::Mat text = strokes.clone();
        text(cv::Rect(40, 10, 40, c.inkHeight)).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, text, regions, rects);
        EXPECT_EQ(rects.size(), c.regions) << c.name;
    }
}

// A bold character alone on a title's second line, its heavy strokes
// parted into an upper and a lower group with nothing beside them: one
// piece of ink spanning both joins them. Two lines of a paragraph a line
// gap apart stay apart, though blur joins their ink.
TEST(TextRegions, InkOfOneCharacterJoinsItsPartsOneOverTheOther)
{
    struct Case {
        const char* name;
        int lowerTop;  // the upper part's rows are 10 to 34
        size_t regions;
    };
    const Case cases[] = {
        {"parts two rows apart", 37, 1},
        {"lines a line gap apart", 47, 2},
    };
    for (const Case& c : cases) {
        cv::Mat strokes(100, 160, CV_8UC1, cv::Scalar(255));
        for (const int x : {40, 56, 72}) {
            strokes(cv::Rect(x, 10, 6, 24)).setTo(0);
            strokes(cv::Rect(x, c.lowerTop, 6, 24)).setTo(0);
        }
        cv::Mat text = strokes.clone();
        text(cv::Rect(40, 10, 38, c.lowerTop + 24 - 10)).setTo(0);
        std::vector<cv::Mat> regions;
        std::vector<cv::Rect> rects;
        FindRegions(strokes, text, regions, rects);
        EXPECT_EQ(rects.size(), c.regions) << c.name;
    }
}

// However many pieces a page's masks hold (a desk's grain, a photograph's
// texture), layout joins no more than kMostPagePieces: those nearest the
// print's height are kept, a line of print among specks with them, and
// the log says what the cap dropped. Under the cap nothing is dropped.
TEST(TextRegions, ThePiecesCapKeepsTheLinesOfThePrintsHeight)
{
    struct Case {
        const char* name;
        int speckRows;  // rows of 100 specks, 3 px square, 14 px apart
        bool capped;
    };
    const Case cases[] = {
        {"a few specks", 2, false},
        {"more specks than the cap", int(kMostPagePieces / 100) + 5, true},
    };
    constexpr int kTextHeight = 30;
    for (const Case& c : cases) {
        cv::Mat ink = cv::Mat::zeros(c.speckRows * 14 + 100, 1420, CV_8UC1);
        for (int r = 0; r < c.speckRows; ++r)
            for (int k = 0; k < 100; ++k)
                ink(cv::Rect(10 + 14 * k, 80 + 14 * r, 3, 3)).setTo(255);
        // A line of twenty characters' strokes, the print's height, above them.
        const cv::Rect line(20, 20, 20 * 36, kTextHeight);
        for (int k = 0; k < 20; ++k)
            ink(cv::Rect(line.x + 36 * k, line.y, 24, kTextHeight)).setTo(255);
        OcrPage page;
        std::vector<OcrRegion> regions;
        FindTextRegions(255 - ink, 255 - ink, regions, kTextHeight, &page.pieces, &page.log);
        EXPECT_GT(page.pieces, size_t(c.speckRows * 100)) << c.name;
        EXPECT_EQ(page.log.size(), c.capped ? 1u : 0u) << c.name;
        if (c.capped && !page.log.empty()) {
            const std::string dropped = "dropped " + std::to_string(page.pieces - kMostPagePieces);
            EXPECT_NE(page.log[0].find("pieces cap"), std::string::npos) << page.log[0];
            EXPECT_NE(page.log[0].find(dropped), std::string::npos) << page.log[0];
        }
        const bool lineKept = std::any_of(regions.begin(), regions.end(), [&](const OcrRegion& r) {
            return (r.rect & line).area() == line.area();
        });
        EXPECT_TRUE(lineKept) << c.name;
    }
}
