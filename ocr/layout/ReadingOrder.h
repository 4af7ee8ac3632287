#pragma once
// Reading order: the order a page's text regions are read in and how their
// texts join (six spaces between regions of one line, "\r\n" between
// lines), and the page-wide steps that read a region by the regions around
// it. Takes the regions' rectangles (and, for the joins, their chosen
// texts); gives an order, a text, or the neighbours' letters.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OcrPage.h"

// True when a is read before b: when either's centre row lies in the
// other's rows (bottom included) the centre columns decide (equal: true),
// else a's centre row above b's top. Not a strict ordering; the text order
// is what OcrList::Sort makes of it.
bool CompareReadingOrder(const OcrTextBlock& a, const OcrTextBlock& b);

// The blocks' indices in reading order: OcrList::Sort with
// CompareReadingOrder from the given order, then each chain of blocks whose
// centre rows lie in each other's read together, left to right, where its
// first block stands (a tilted line's pieces).
std::vector<size_t> ReadingOrder(const std::vector<OcrTextBlock>& blocks);

// The blocks' texts in reading order (ReadingOrder): six spaces (kRegionGap)
// before a block whose centre row lies above the previous block's bottom or
// in whose rows the previous block's centre row lies, else "\r\n".
std::string JoinTextBlocks(const std::vector<OcrTextBlock>& blocks);

// Sets OcrRegion::readingOrder of the page's text regions (isText) by
// their rectangles (ReadingOrder), a ruled cell that spans rows read in
// its first row (PlaceInFirstRowSpanned, by the page's rulingLines); -1
// for the others.
void SetReadingOrder(OcrPage& page);

// The page's text regions' texts, joined as JoinTextBlocks joins them, in
// their readingOrder (SetReadingOrder first).
std::string JoinInReadingOrder(const OcrPage& page);

// The letters or digits nearest line k in the regions just before and just
// after it on its row (within kNeighbourReach of its height; places: each
// line's rectangle), as ChooseReadingsByNeighbours takes them: 0 for a
// Chinese character, or no such region.
std::pair<char, char> LettersBeside(const std::vector<LineOfCharacters>& lines, const std::vector<cv::Rect>& places,
                                    size_t k);

// Regions of one line are joined by this, lines by "\r\n".
inline constexpr const char* kRegionGap = "      ";
// A region on a line's row this many of its heights away or nearer is its
// neighbour.
inline constexpr double kNeighbourReach = 2.0;
