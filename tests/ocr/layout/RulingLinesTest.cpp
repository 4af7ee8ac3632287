// Ruling lines found on a page's text mask and taken out of it: a table's
// grid, a receipt's dashed rule, a rule turned a little, a rule down the
// page; a form's blank and a long dash that carry on a line of text stay,
// a blank with a value typed on it goes; characters touching a rule keep
// their strokes, and the rule leaves no foot under them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/RulingLines.h"
#include "tests/ocr/layout/SongPage.h"

namespace {

using namespace layouttest;
using RulingLines = SongPage;

cv::Mat Paper(int width = 900, int height = 500)
{
    return cv::Mat(height, width, CV_8UC1, cv::Scalar(255));
}

void Rule(cv::Mat& page, cv::Point a, cv::Point b, int thickness = 2)
{
    cv::line(page, a, b, cv::Scalar(0), thickness, cv::LINE_8);
}

void Dashes(cv::Mat& page, int y, int from, int to, int dash, int gap)
{
    for (int x = from; x + dash <= to; x += dash + gap)
        Rule(page, {x, y}, {x + dash - 1, y});
}

int Ink(const cv::Mat& mask)
{
    return cv::countNonZero(mask == 0);
}

} // namespace

TEST_F(RulingLines, RulesAloneOnTheirRowsAreFoundThoseCarryingOnALineAreNot)
{
    struct Case {
        const char* name;
        void (*draw)(RulingLines&, cv::Mat&);
        size_t across, down;
    };
    const Case cases[] = {
        {"a rule alone between two lines of text",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"北京上海广州", {40, 40});
             Rule(p, {40, 120}, {700, 120});
             t.Print(p, U"学校老师", {40, 160});
         },
         1, 0},
        {"a rule turned three degrees",
         [](RulingLines&, cv::Mat& p) { Rule(p, {40, 200}, {740, 200 - int(std::lround(700 * std::tan(0.0524)))}); },
         1, 0},
        {"a receipt's dashed rule",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"合计 8041", {40, 40});
             Dashes(p, 110, 40, 700, 12, 8);
         },
         1, 0},
        {"a dashed rule cut to its length, ending in a stub of a dash",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"合计 8041", {40, 40});
             // Dashes as thick as a photographed receipt's, the last cut
             // to a blot of more ink than a speck.
             for (int x = 40; x + 12 <= 700; x += 20)
                 cv::rectangle(p, cv::Rect(x, 108, 12, 4), cv::Scalar(0), cv::FILLED);
             cv::rectangle(p, cv::Rect(700, 107, 7, 6), cv::Scalar(0), cv::FILLED);
         },
         1, 0},
        {"a rule down the page, three lines tall", [](RulingLines&, cv::Mat& p) { Rule(p, {400, 40}, {400, 140}); }, 0,
         1},
        {"a form's blank after its label",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"电话：", {40, 40});
             Rule(p, {40 + 3 * kEm + 4, 40 + kEm - 4}, {600, 40 + kEm - 4});
         },
         0, 0},
        {"a value typed on the blank after its label",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"电话：", {40, 40});
             t.Print(p, U"8041", {40 + 4 * kEm, 40});
             Rule(p, {40 + 3 * kEm + 4, 40 + kEm - 4}, {600, 40 + kEm - 4});
         },
         1, 0},
        {"a short blank under one digit, through its foot",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"一式", {40, 40});
             t.Print(p, U"3", {40 + 2 * kEm + kEm / 2, 40});
             t.Print(p, U"份", {40 + 4 * kEm, 40});
             Rule(p, {40 + 2 * kEm + 4, 40 + kEm - 7}, {40 + 2 * kEm + 4 + 3 * kHeight / 2, 40 + kEm - 7});
         },
         1, 0},
        {"a long dash between words",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"北京", {40, 40});
             Rule(p, {40 + 2 * kEm + 4, 40 + kEm / 2}, {40 + 5 * kEm, 40 + kEm / 2});
             t.Print(p, U"上海", {40 + 5 * kEm + 4, 40});
         },
         0, 0},
        {"a thick solid band along the page's foot, a cut page's desk",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"北京上海广州", {40, 300});
             cv::rectangle(p, cv::Rect(20, 400, 840, kHeight * 2 / 5), cv::Scalar(0), cv::FILLED);
         },
         1, 0},
        {"heavy characters set so tight they touch",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"春天来了北京上海广州学校", {40, 40});
             cv::erode(p, p, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 3)));
         },
         0, 0},
        {"a large title over the text, its characters' foot strokes longer than a blank round a digit",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"工作王宣登", {40, 40}, 2 * kEm);
             t.Print(p, U"各部门、各分公司：", {40, 40 + 4 * kEm});
         },
         0, 0},
        {"a title half as large again as the text, in a heavy face",
         [](RulingLines& t, cv::Mat& p) {
             t.Print(p, U"工王宣", {40, 40}, 3 * kEm / 2);
             cv::erode(p, p, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
             t.Print(p, U"各部门、各分公司：", {40, 40 + 3 * kEm});
         },
         0, 0},
        {"text alone", [](RulingLines& t, cv::Mat& p) { t.Print(p, U"春天来了，一一对应 l|1 Il", {40, 40}); }, 0, 0},
        {"a row of full stops",
         [](RulingLines&, cv::Mat& p) {
             for (int x = 40; x < 400; x += kEm)
                 cv::circle(p, {x, 100}, 4, cv::Scalar(0), 2);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        cv::Mat page = Paper();
        c.draw(*this, page);
        const std::vector<RulingLine> lines = FindRulingLines(Mask(page), kHeight);
        size_t across = 0, down = 0;
        for (const RulingLine& line : lines)
            (line.vertical ? down : across)++;
        EXPECT_EQ(across, c.across) << c.name;
        EXPECT_EQ(down, c.down) << c.name;
    }
}

// The grid of a table goes; the characters in its cells, a few touching
// its borders, stay whole.
TEST_F(RulingLines, ATablesGridGoesItsCellsStay)
{
    cv::Mat text = Paper(), page = Paper();
    const int rows[] = {30, 90, 150, 210}, columns[] = {30, 260, 520, 820};
    const std::u32string cells[3][3] = {{U"日期", U"电话", U"学校"},
                                        {U"2026-03-15", U"010-6275", U"北京"},
                                        {U"2026-03-16", U"8041", U"上海广州"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Print(text, cells[r][c], {columns[c] + 12, rows[r] + 13});
    // A character standing on the border under it.
    Print(text, U"学", {columns[2] + 150, rows[1] + 60 - kEm + 6});
    page = text.clone();
    for (const int y : rows)
        Rule(page, {columns[0], y}, {columns[3], y});
    for (const int x : columns)
        Rule(page, {x, rows[0]}, {x, rows[3]});

    cv::Mat mask = Mask(page);
    const std::vector<RulingLine> lines = FindRulingLines(mask, kHeight);
    EXPECT_EQ(lines.size(), 8u);
    RemoveRulingLines(mask, lines, kHeight);
    const cv::Mat textMask = Mask(text);
    // Nothing of the grid is left beyond the characters' own ink...
    cv::Mat extra = (mask == 0) & (textMask != 0);
    EXPECT_LE(cv::countNonZero(extra), 20) << "ink of the grid left";
    // ...and the characters keep nearly all of theirs (the one standing on
    // a border loses no more than the border's rows under it).
    cv::Mat lost = (mask != 0) & (textMask == 0);
    EXPECT_LE(cv::countNonZero(lost), Ink(textMask) / 50) << "of " << Ink(textMask);
}

// A stroke crossing a rule keeps its pixels in the rule's rows, so the
// character does not fall apart.
TEST_F(RulingLines, AStrokeCrossingARuleStaysWhole)
{
    cv::Mat page = Paper();
    Rule(page, {40, 100}, {700, 100}, 3);
    Rule(page, {300, 85}, {300, 118}, 3);  // a stroke through it
    Rule(page, {500, 101}, {500, 128}, 3);  // a stroke ending on it
    cv::Mat mask = Mask(page);
    const std::vector<RulingLine> lines = FindRulingLines(mask, kHeight);
    ASSERT_EQ(lines.size(), 1u);
    RemoveRulingLines(mask, lines, kHeight);
    for (const int x : {300, 500}) {
        cv::Mat column = mask.col(x);
        int top = -1, bottom = -1;
        for (int r = 0; r < column.rows; ++r)
            if (column.at<uint8_t>(r) == 0) {
                if (top < 0)
                    top = r;
                bottom = r;
            }
        EXPECT_EQ(cv::countNonZero(column(cv::Range(top, bottom + 1), cv::Range::all()) != 0), 0)
            << "the stroke at column " << x << " is broken";
    }
    // The rule itself is gone away from the strokes.
    EXPECT_EQ(cv::countNonZero(mask.colRange(40, 280) == 0), 0);
}

// Digits typed on a blank, their feet on the rule or the rule through them:
// the rule goes whole, leaving no foot of its ink under the digits, and the
// digits keep their ink but for the rule's own rows.
TEST_F(RulingLines, DigitsStandingOnARuleKeepTheirInkAndNoneOfTheRules)
{
    struct Case {
        const char* name;
        int drop;  // the rule's top below the digits' foot
        int thickness;
    };
    const Case cases[] = {
        {"a rule touching the digits' feet", 0, 2},
        {"a thick rule touching the digits' feet", 0, 4},
        {"a rule through the digits' feet", -2, 2},
    };
    for (const Case& c : cases) {
        cv::Mat text = Paper();
        Print(text, U"租金", {40, 40});
        Print(text, U"2025.90", {40 + 3 * kEm, 40});
        const cv::Mat textMask = Mask(text);
        const cv::Rect digits = cv::boundingRect(textMask.colRange(40 + 3 * kEm, textMask.cols) == 0) +
                                cv::Point(40 + 3 * kEm, 0);
        cv::Mat page = text.clone();
        const int top = digits.br().y + c.drop;
        cv::rectangle(page, cv::Rect(40 + 2 * kEm + 8, top, digits.br().x + kEm - (40 + 2 * kEm + 8), c.thickness),
                      cv::Scalar(0), cv::FILLED);

        cv::Mat mask = Mask(page);
        const std::vector<RulingLine> lines = FindRulingLines(mask, kHeight);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        RemoveRulingLines(mask, lines, kHeight);
        const cv::Mat extra = (mask == 0) & (textMask != 0);
        EXPECT_LE(cv::countNonZero(extra), 4) << c.name << ": ink of the rule left";
        const cv::Mat lost = (mask != 0) & (textMask == 0);
        const int ruleRows = std::max(0, -c.drop);
        EXPECT_LE(cv::countNonZero(lost), ruleRows * digits.width / 2 + 4) << c.name << ": of " << Ink(textMask);
    }
}
