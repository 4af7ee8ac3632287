// Reading order: regions in rows, rows top to bottom, a tilted line's
// pieces kept together; their texts joined by six spaces or a line break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/layout/ReadingOrder.h"

namespace {

// Turns a literal and four numbers into the block type JoinTextBlocks takes, so the case tables
// can stay one line to a block.
OcrTextBlock Block(const char* text, int x, int y, int width, int height)
{
    // The values fill the members by position, so x, y, width and height must keep this order.
    return {text, x, y, width, height};
}

// A text region of a page: its text and rectangle.
struct Region {
    // Points at a string literal, so copying a Region copies only the pointer.
    const char* text;
    cv::Rect rect;
};

} // namespace

// Several cases list their blocks out of reading order, so joining them as given would fail.
TEST(ReadingOrder, BlocksJoinInReadingOrder)
{
    struct Case {
        const char* name;
        std::vector<OcrTextBlock> blocks;
        std::string text;
    };
    // Whether two blocks share a row turns on vertical centres; their order in it, on horizontal
    // ones. In the tilted case a's rows are 40 to 70 and b's centre, 43, falls in them; c's
    // centre, 31, lies above a's top but inside b's rows, 28 to 58, so b links the two. In the
    // case of equal centres both blocks are centred on column 5, and the input order decides.
    const Case cases[] = {
        {"centre 125 above the bottom 140: same line", {Block("a", 0, 100, 50, 40), Block("b", 60, 110, 50, 30)},
         "a      b"},
        {"centre 160 at the bottom 140 or below: next line", {Block("a", 0, 100, 50, 40), Block("b", 0, 140, 50, 40)},
         "a\r\nb"},
        {"a above b", {Block("b", 0, 15, 10, 20), Block("a", 100, 0, 10, 20)}, "a\r\nb"},
        {"centre 30 below b's rows: b first", {Block("a", 0, 20, 10, 20), Block("b", 100, 0, 10, 20)}, "b\r\na"},
        {"in b's rows: the smaller centre column first",
         {Block("a", 100, 2, 10, 20), Block("b", 0, 5, 10, 20)}, "b      a"},
        {"a price set higher than its label: its centre in the label's rows, one line, the label first",
         {Block("label", 49, 1125, 122, 34), Block("price", 515, 1116, 106, 25)}, "label      price"},
        {"equal centres keep their order", {Block("a", 0, 2, 10, 20), Block("b", 0, 5, 10, 20)}, "a      b"},
        {"empty texts keep their separators", {Block("", 0, 0, 10, 20), Block("b", 0, 40, 10, 20)}, "\r\nb"},
        {"a tilted line's blocks, its end's centre above its start's top: one row, left to right",
         {Block("c", 220, 16, 100, 30), Block("a", 0, 40, 100, 30), Block("b", 110, 28, 100, 30),
          Block("d", 0, 80, 300, 30)},
         "a      b      c\r\nd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinTextBlocks(c.blocks), c.text) << c.name;
}

// A page's text regions take their places in reading order and join as
// their blocks do; regions that are no text take none and give nothing.
TEST(ReadingOrder, APagesTextRegionsJoinInTheirPlaces)
{
    // Hides the namespace's Region within this test.
    struct Region {
        const char* text;
        cv::Rect rect;
        bool isText;
        // Expected readingOrder, counted from 0 over text regions only; -1 where the region is no
        // text.
        int place;
    };
    // The noise lies topmost, at rows 0 to 10, so it would take place 0 if it were counted.
    const Region regions[] = {
        {"d", {0, 80, 300, 30}, true, 3},
        {"noise", {0, 0, 400, 10}, false, -1},
        {"c", {220, 16, 100, 30}, true, 2},
        {"a", {0, 40, 100, 30}, true, 0},
        {"b", {110, 28, 100, 30}, true, 1},
    };
    OcrPage page;
    std::vector<OcrTextBlock> blocks;
    for (const Region& r : regions) {
        OcrRegion region;
        region.text = r.text;
        region.rect = r.rect;
        region.isText = r.isText;
        page.regions.push_back(region);
        // Text regions only, in the page's own order, so both ways of joining start from the same
        // input.
        if (r.isText)
            blocks.push_back(Block(r.text, r.rect.x, r.rect.y, r.rect.width, r.rect.height));
    }
    SetReadingOrder(page);
    // Relies on SetReadingOrder writing places into the regions without moving them, as index i
    // must still match the table.
    for (size_t i = 0; i < std::size(regions); ++i)
        EXPECT_EQ(page.regions[i].readingOrder, regions[i].place) << regions[i].text;
    EXPECT_EQ(JoinInReadingOrder(page), "a      b      c\r\nd");
    // Ties the page's join to the plain blocks' join: a change to rows or separators in one must
    // be made in the other.
    EXPECT_EQ(JoinInReadingOrder(page), JoinTextBlocks(blocks));
}

// A ruled table's cell spanning rows, the cells beside it in rows one over
// another, is read with the first row it spans, whether or not the rule
// between those rows was found; a cell of one row, text between rules
// with one line beside it, and a value between a form's blanks (no cell's
// borders), stay where they stand.
TEST(ReadingOrder, ACellSpanningRowsIsReadInItsFirstRow)
{
    // Columns at 0, 200, 400, 600; rows at 0, 60, 120, 180, 240, each rule
    // two pixels thick.
    const auto across = [](int y, int from, int to) {
        // The rule's two rows straddle y: across(60, 200, 600) gives x 200, y 59, width 400,
        // height 2.
        return RulingLine{false, false, {from, y - 1, to - from, 2}, {}};
    };
    const auto down = [](int x, int from, int to) { return RulingLine{true, false, {x - 1, from, 2, to - from}, {}}; };
    // Differs from across only in the last flag, which marks the rule as a form's blank.
    const auto blank = [](int y, int from, int to) {
        return RulingLine{false, false, {from, y - 1, to - from, 2}, {}, true};
    };
    // Centres the text in a 200 by 60 cell: column 1, row 2 gives x 250, y 135, its centre at 150,
    // midway between the rules at 120 and 180.
    const auto cell = [](const char* text, int column, int row) {
        return Region{text, {column * 200 + 50, row * 60 + 15, 100, 30}};
    };
    struct Case {
        const char* name;
        std::vector<RulingLine> rules;
        std::vector<Region> regions;
        std::string text;
    };
    // Only the frame and the column borders; each case adds the inner rules across, and where
    // these stop decides which cells span rows.
    const std::vector<RulingLine> grid = {down(0, 0, 240),    down(200, 0, 240),    down(400, 0, 240),
                                          down(600, 0, 240),  across(0, 0, 600),    across(240, 0, 600)};
    const auto with = [&](std::vector<RulingLine> more) {
        more.insert(more.end(), grid.begin(), grid.end());
        return more;
    };
    const std::vector<Region> others = {cell("a", 1, 0), cell("b", 2, 0), cell("c", 1, 1), cell("d", 2, 1),
                                        cell("e", 1, 2), cell("f", 2, 2), cell("g", 1, 3), cell("h", 2, 3)};
    const auto plus = [&](std::vector<Region> more) {
        more.insert(more.end(), others.begin(), others.end());
        return more;
    };
    // In the three-row case on the left m covers rows 75 to 105, exactly c's, yet must be read
    // with a, where its cell begins. On the form, w stands between the blanks at 45 and 165,
    // beside both b and c; were blanks taken for borders, it would seem to span both rows and move
    // up to b.
    const Case cases[] = {
        {"two rows spanned on the left",
         with({across(60, 200, 600), across(120, 0, 600), across(180, 0, 600)}),
         plus({{"m", {50, 45, 100, 30}}, cell("x", 0, 2), cell("y", 0, 3)}),
         "m      a      b\r\nc      d\r\nx      e      f\r\ny      g      h"},
        {"two rows spanned, the rule between the rows beside it not found",
         with({across(120, 0, 600), across(180, 0, 600)}), plus({{"m", {50, 45, 100, 30}}}),
         "m      a      b\r\nc      d\r\ne      f\r\ng      h"},
        {"three rows spanned on the left, the rules beside ending a pixel short",
         with({across(60, 202, 600), across(120, 202, 600), across(180, 0, 600)}),
         plus({{"m", {50, 75, 100, 30}}, cell("y", 0, 3)}),
         "m      a      b\r\nc      d\r\ne      f\r\ny      g      h"},
        {"three rows spanned on the right", with({across(60, 0, 400), across(120, 0, 400), across(180, 0, 600)}),
         {cell("a", 0, 0), cell("b", 1, 0), cell("c", 0, 1), cell("d", 1, 1), {"m", {450, 75, 100, 30}},
          cell("e", 0, 2), cell("f", 1, 2), cell("g", 0, 3), cell("h", 1, 3), cell("i", 2, 3)},
         "a      b      m\r\nc      d\r\ne      f\r\ng      h      i"},
        {"every cell a row of its own", with({across(60, 0, 600), across(120, 0, 600), across(180, 0, 600)}),
         plus({cell("w", 0, 0), cell("x", 0, 1)}),
         "w      a      b\r\nx      c      d\r\ne      f\r\ng      h"},
        {"a line beside text between page-wide rules",
         {across(0, 0, 1400), across(240, 0, 1400), across(120, 1000, 1400)},
         {{"p", {50, 105, 600, 30}}, {"q", {1100, 30, 200, 30}}},
         "q\r\np"},
        {"values on a form's blanks, labels in rows one over another between them",
         {blank(45, 300, 900), blank(165, 300, 700), blank(225, 300, 700)},
         {{"a", {0, 15, 250, 30}}, {"v", {350, 15, 500, 30}}, {"b", {0, 75, 250, 30}}, {"c", {0, 135, 250, 30}},
          {"w", {350, 135, 300, 30}}, {"d", {0, 195, 250, 30}}, {"x", {350, 195, 300, 30}}},
         "a      v\r\nb\r\nc      w\r\nd      x"},
    };
    for (const Case& c : cases) {
        OcrPage page;
        page.rulingLines = c.rules;
        for (const Region& r : c.regions) {
            OcrRegion region;
            region.text = r.text;
            region.rect = r.rect;
            region.isText = true;
            page.regions.push_back(region);
        }
        // Needs the rules and all regions in place first, as spanning cells are worked out from
        // both.
        SetReadingOrder(page);
        EXPECT_EQ(JoinInReadingOrder(page), c.text) << c.name;
    }
}
