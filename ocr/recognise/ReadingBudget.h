#pragma once
// What recognition may cost on one page, whatever the picture holds: the
// candidate boxes the classifier reads are bounded. A page of print has a
// few thousand; a desk's grain read as lines can give tens of thousands,
// each a classifier call. Regions are read most text-like first, so that
// when the budget is spent what is left unread is what least looks like a
// line of the page's print.
#include <cstddef>
#include <vector>

#include "ocr/OcrPage.h"

// The most candidate boxes read on one page: about twice what the densest
// page of print gives (a page of small print, some fifteen hundred), a
// second or so of the classifier's time.
inline constexpr size_t kMostCandidateBoxes = 3000;

// The page's regions in the order they are read: those whose rectangles'
// heights lie nearest the print's height (HeightMismatch, textHeight 0 for
// a prepared page's) first, the wider first among equals, else in the
// order they were found.
std::vector<size_t> MostTextLikeFirst(const std::vector<OcrRegion>& regions, int textHeight);
