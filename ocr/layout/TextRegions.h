#pragma once
// The layout stage: a prepared page's text regions. Takes the page's
// prepared grey and text height (OcrPage::prepared, OcrPage::textHeight,
// OcrPage::binary) and gives OcrPage::regions, each with its rectangle, mask,
// ink and alone flag, in the order they are found (ReadingOrder.h orders
// them once their text is known). Ruling lines and blobs of ink that are no
// print are taken out first (RulingLines.h, InkBlobs.h); the stroke mask's
// boxes grown sideways join into groups (StrokeGroups.h), which are joined
// into lines and lone characters (PageGroups.h).
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OcrPage.h"

// Line regions: the text mask's pixels (255 text) of each joined group of
// grown stroke boxes of at least kMinRegionArea pixels (with the smaller
// marks that end or open it), with its rectangle grown by one pixel on
// every side; a mark alone on a line of its own gets a region in that
// line's rows, and so does a character alone in its row's stretch (a
// number alone in its column or cell, a yi), which OcrRegion::alone
// tells. Each column of a region's mask is filled from its first row to
// its last. Input masks are ink 0 on 255; regions gets rect, mask and
// alone (ink left empty); none for an empty stroke mask. At most
// kMostPagePieces groups are joined (KeepMostTextLikePieces, by the print's
// height textHeight, 0 for a prepared page's); pieces, when given, gets how
// many groups there were, and log a line when the cap is met.
void FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<OcrRegion>& regions, int textHeight = 0,
                     size_t* pieces = nullptr, std::vector<std::string>* log = nullptr);

// The page's regions (OcrPage::regions replaced) as the recognition reads
// them: the text mask and stroke mask of the grey (TextMask.h; a binary
// page's grey is its own text and stroke mask), ruling lines (kept in
// OcrPage::rulingLines), blobs of ink that are no print and check boxes
// taken out of both (FindRulingLines, FindInkBlobs, FindCheckBoxes), then
// FindTextRegions (OcrPage::pieces and OcrPage::log filled). A region at
// least kInPicture in a picture (PictureMask, a page not binary) is left
// out. A region under
// kFlattestLine of the print's height (OcrPage::textHeight,
// kPreparedTextHeight for 0) tall is no line and is left out; one at most
// kShortRegion of the print's heights wide and kLoneCharacterHeight of it
// tall holds a character or two alone. Each region's ink is 255 minus the
// grey of its rectangle. Lines stacked in one region, bending together,
// are parted first (StackedLines.h), and each bent line is straightened
// (LineCurve.h), its rectangle then cut to its ink's rows when it was
// over kSpansNeighbours text heights tall.
void FindPageRegions(OcrPage& page, int32_t thresholdC);

// A straightened region taller than this many text heights spans its
// neighbours' rows: its rectangle is cut to its ink's rows.
inline constexpr double kSpansNeighbours = 1.8;
// A region less tall than this share of the page's text height is no line.
inline constexpr double kFlattestLine = 0.3;
// A region at most this many of the print's heights wide holds a character
// or two alone.
inline constexpr double kShortRegion = 2.0;
