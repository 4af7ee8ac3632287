#include "ocr/layout/CellsSpanningRows.h"

#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>

namespace {

// The rows and columns of the rules round a block: its cell. INT_MIN,
// INT_MAX where no rule closes that side.
struct Cell {
    int top = INT_MIN, bottom = INT_MAX, left = INT_MIN, right = INT_MAX;
    bool operator==(const Cell& o) const
    {
        return std::tie(top, bottom, left, right) == std::tie(o.top, o.bottom, o.left, o.right);
    }
};

int CentreRow(const OcrTextBlock& b)
{
    return b.y + b.height / 2;
}

int CentreColumn(const OcrTextBlock& b)
{
    return b.x + b.width / 2;
}

// The nearest horizontal rules over and under the block that cross its
// centre column, and the nearest vertical ones either side that cross its
// centre row; a form's blank is no border.
Cell CellOf(const OcrTextBlock& b, const std::vector<RulingLine>& lines)
{
    Cell cell;
    const int cx = CentreColumn(b), cy = CentreRow(b);
    for (const RulingLine& r : lines) {
        if (r.blank)
            continue;
        if (!r.vertical && cx >= r.box.x && cx < r.box.br().x) {
            const int row = r.box.y + r.box.height / 2;
            if (row <= b.y)
                cell.top = std::max(cell.top, row);
            else if (row >= b.y + b.height)
                cell.bottom = std::min(cell.bottom, row);
        } else if (r.vertical && cy >= r.box.y && cy < r.box.br().y) {
            const int column = r.box.x + r.box.width / 2;
            if (column <= b.x)
                cell.left = std::max(cell.left, column);
            else if (column >= b.x + b.width)
                cell.right = std::min(cell.right, column);
        }
    }
    return cell;
}

// The topmost of the blocks beside cell i (outside its columns, within its
// rows, in cells of their own) when they stand in two rows or more, one
// over the other: the first row the cell spans. blocks.size() for none.
size_t FirstRowBeside(const std::vector<OcrTextBlock>& blocks, const std::vector<Cell>& cells, size_t i)
{
    const Cell& cell = cells[i];
    const OcrTextBlock& b = blocks[i];
    const int left = cell.left == INT_MIN ? b.x : cell.left, right = cell.right == INT_MAX ? b.x + b.width : cell.right;
    size_t first = blocks.size();
    int lowestTop = INT_MIN;
    for (size_t j = 0; j < blocks.size(); ++j) {
        const OcrTextBlock& o = blocks[j];
        if (cells[j] == cell || o.y < cell.top || o.y + o.height > cell.bottom ||
            (o.x + o.width > left && o.x < right))
            continue;
        if (first == blocks.size() || CentreRow(o) < CentreRow(blocks[first]))
            first = j;
        lowestTop = std::max(lowestTop, o.y);
    }
    if (first == blocks.size() || lowestTop < blocks[first].y + blocks[first].height)
        return blocks.size();
    return first;
}

} // namespace

void PlaceInFirstRowSpanned(std::vector<OcrTextBlock>& blocks, const std::vector<RulingLine>& lines)
{
    std::vector<Cell> cells;
    for (const OcrTextBlock& b : blocks)
        cells.push_back(CellOf(b, lines));
    std::vector<int> shift(blocks.size(), 0);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Cell& cell = cells[i];
        if (cell.top == INT_MIN || cell.bottom == INT_MAX)
            continue;
        // The cell's topmost block decides for all of them.
        bool topmost = true;
        for (size_t j = 0; j < blocks.size() && topmost; ++j)
            topmost = j == i || !(cells[j] == cell) || blocks[j].y > blocks[i].y ||
                      (blocks[j].y == blocks[i].y && j > i);
        if (!topmost)
            continue;
        const size_t first = FirstRowBeside(blocks, cells, i);
        if (first == blocks.size() || CentreRow(blocks[i]) <= blocks[first].y + blocks[first].height)
            continue;
        const int dy = CentreRow(blocks[first]) - CentreRow(blocks[i]);
        for (size_t j = 0; j < blocks.size(); ++j)
            if (cells[j] == cell)
                shift[j] = dy;
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i].y += shift[i];
}
