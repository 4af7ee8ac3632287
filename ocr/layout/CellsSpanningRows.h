#pragma once
// A ruled table's cell that spans rows holds its text at its vertical
// centre, between the rows beside it; a reader of the table reads it with
// the first row it spans.
#include <vector>

#include "ocr/OcrPage.h"
#include "ocr/layout/RulingLines.h"

// Moves the blocks of each cell that spans rows up into the cell's first
// row, for the reading order only: a cell is closed over and under a
// block's centre column by horizontal rules (lines), and it spans rows
// where the blocks beside it, in cells of their own within its rows, stand
// one over another (the rule between those rows may stop short of the
// cell, or carry on its text's rows and be no ruling line). The cell's
// blocks move together, keeping their order, so that the topmost's centre
// lies at the centre of the first row's block beside it; a block already in
// the first row, or in no ruled cell, stays.
void PlaceInFirstRowSpanned(std::vector<OcrTextBlock>& blocks, const std::vector<RulingLine>& lines);
