#include "ocr/layout/ReadingOrder.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "ocr/layout/CellsSpanningRows.h"

namespace {

// Whether b's centre row lies in a's rows, its bottom included.
bool CentreInRows(const OcrTextBlock& a, const OcrTextBlock& b)
{
    const int cy = b.y + b.height / 2;
    return cy >= a.y && cy <= a.y + a.height;
}

// Rows: blocks side by side each of whose centre rows lies in the other's
// chain into one row, which is read where its first block stands, left to
// right. A line a photograph leaves tilted, found as several regions, has
// ends a line's height apart: pair by pair its blocks stand in one row, yet
// its higher end would sort before its lower start. order: indices of
// blocks, sorted in place.
void KeepRowsTogether(const std::vector<OcrTextBlock>& blocks, std::vector<size_t>& order)
{
    std::vector<size_t> row(order.size());
    std::iota(row.begin(), row.end(), size_t(0));
    const auto rowOf = [&](size_t i) {
        while (row[i] != i)
            i = row[i] = row[row[i]];
        return i;
    };
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j) {
            const OcrTextBlock& a = blocks[order[i]];
            const OcrTextBlock& b = blocks[order[j]];
            if (CentreInRows(a, b) && CentreInRows(b, a)) {
                const size_t ra = rowOf(i), rb = rowOf(j);
                row[std::max(ra, rb)] = std::min(ra, rb);
            }
        }
    std::vector<size_t> index(order.size());
    std::iota(index.begin(), index.end(), size_t(0));
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        const size_t ra = rowOf(a), rb = rowOf(b);
        if (ra != rb)
            return ra < rb;
        const OcrTextBlock& ba = blocks[order[a]];
        const OcrTextBlock& bb = blocks[order[b]];
        return ba.x + ba.width / 2 < bb.x + bb.width / 2;
    });
    std::vector<size_t> sorted;
    for (const size_t i : index)
        sorted.push_back(order[i]);
    order = std::move(sorted);
}

// The blocks' texts joined in the given order.
std::string JoinInOrder(const std::vector<OcrTextBlock>& blocks, const std::vector<size_t>& order)
{
    std::string text;
    const OcrTextBlock* previous = nullptr;
    for (const size_t i : order) {
        const OcrTextBlock& block = blocks[i];
        if (previous)
            text += block.y + block.height / 2 < previous->y + previous->height || CentreInRows(block, *previous)
                        ? kRegionGap
                        : "\r\n";
        text += block.text;
        previous = &block;
    }
    return text;
}

// The page's text regions as blocks (their chosen texts and rectangles on
// the prepared page, a cell spanning rows placed in its first), with each
// one's index in the page's regions.
std::vector<OcrTextBlock> TextBlocks(const OcrPage& page, std::vector<size_t>* regionOf = nullptr)
{
    std::vector<OcrTextBlock> blocks;
    for (size_t i = 0; i < page.regions.size(); ++i) {
        const OcrRegion& r = page.regions[i];
        if (!r.isText)
            continue;
        blocks.push_back({r.text, r.rect.x, r.rect.y, r.rect.width, r.rect.height});
        if (regionOf)
            regionOf->push_back(i);
    }
    PlaceInFirstRowSpanned(blocks, page.rulingLines);
    return blocks;
}

} // namespace

bool CompareReadingOrder(const OcrTextBlock& a, const OcrTextBlock& b)
{
    // Either centre in the other's rows makes one row: a price set a little
    // higher than its label (a photograph's keystone), the label's centre
    // just under the price's bottom, is still read after the label.
    if (CentreInRows(b, a) || CentreInRows(a, b))
        return a.x + a.width / 2 <= b.x + b.width / 2;
    return a.y + a.height / 2 < b.y;
}

std::vector<size_t> ReadingOrder(const std::vector<OcrTextBlock>& blocks)
{
    // The list sorts indices: its merges compare the blocks they stand for,
    // so the order is the one sorting the blocks themselves gives.
    OcrList<size_t> list;
    for (size_t i = 0; i < blocks.size(); ++i)
        list.Insert(list.count, i);
    list.Sort([&](size_t a, size_t b) { return CompareReadingOrder(blocks[a], blocks[b]); });
    std::vector<size_t> order;
    for (const auto* n = list.head; n; n = n->next)
        order.push_back(n->value);
    KeepRowsTogether(blocks, order);
    return order;
}

std::string JoinTextBlocks(const std::vector<OcrTextBlock>& blocks)
{
    return JoinInOrder(blocks, ReadingOrder(blocks));
}

void SetReadingOrder(OcrPage& page)
{
    std::vector<size_t> regionOf;
    const std::vector<OcrTextBlock> blocks = TextBlocks(page, &regionOf);
    for (OcrRegion& r : page.regions)
        r.readingOrder = -1;
    const std::vector<size_t> order = ReadingOrder(blocks);
    for (size_t k = 0; k < order.size(); ++k)
        page.regions[regionOf[order[k]]].readingOrder = int(k);
}

std::string JoinInReadingOrder(const OcrPage& page)
{
    std::vector<size_t> regionOf;
    const std::vector<OcrTextBlock> blocks = TextBlocks(page, &regionOf);
    std::vector<size_t> order(blocks.size());
    for (size_t k = 0; k < blocks.size(); ++k)
        order[size_t(page.regions[regionOf[k]].readingOrder)] = k;
    return JoinInOrder(blocks, order);
}

std::pair<char, char> LettersBeside(const std::vector<LineOfCharacters>& lines, const std::vector<cv::Rect>& places,
                                    size_t k)
{
    const cv::Rect& r = places[k];
    const int centre = r.y + r.height / 2;
    const auto letter = [](const CharacterReading& c) -> char {
        const std::string& l = c.label;
        return l.size() == 2 && l[1] == ' ' && std::isalnum(static_cast<unsigned char>(l[0])) ? l[0] : 0;
    };
    int bestLeft = -1, bestRight = -1;
    for (size_t i = 0; i < places.size(); ++i) {
        const cv::Rect& o = places[i];
        if (i == k || lines[i].characters.empty() || centre < o.y || centre >= o.br().y)
            continue;
        if (o.br().x <= r.x && r.x - o.br().x <= kNeighbourReach * r.height &&
            (bestLeft < 0 || o.br().x > places[size_t(bestLeft)].br().x))
            bestLeft = int(i);
        if (o.x >= r.br().x && o.x - r.br().x <= kNeighbourReach * r.height &&
            (bestRight < 0 || o.x < places[size_t(bestRight)].x))
            bestRight = int(i);
    }
    const char before = bestLeft < 0 ? 0 : letter(lines[size_t(bestLeft)].characters.back());
    const char after = bestRight < 0 ? 0 : letter(lines[size_t(bestRight)].characters.front());
    return {before, after};
}
