// Reading order: regions in rows, rows top to bottom, a tilted line's
// pieces kept together; their texts joined by six spaces or a line break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ocr/layout/ReadingOrder.h"

namespace {

OcrTextBlock Block(const char* text, int x, int y, int width, int height)
{
    return {text, x, y, width, height};
}

} // namespace

TEST(ReadingOrder, BlocksJoinInReadingOrder)
{
    struct Case {
        const char* name;
        std::vector<OcrTextBlock> blocks;
        std::string text;
    };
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
    struct Region {
        const char* text;
        cv::Rect rect;
        bool isText;
        int place;
    };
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
        if (r.isText)
            blocks.push_back(Block(r.text, r.rect.x, r.rect.y, r.rect.width, r.rect.height));
    }
    SetReadingOrder(page);
    for (size_t i = 0; i < std::size(regions); ++i)
        EXPECT_EQ(page.regions[i].readingOrder, regions[i].place) << regions[i].text;
    EXPECT_EQ(JoinInReadingOrder(page), "a      b      c\r\nd");
    EXPECT_EQ(JoinInReadingOrder(page), JoinTextBlocks(blocks));
}
