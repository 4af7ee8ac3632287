#pragma once
// A line of text is a chain of character-sized pieces whose middle may bend
// (the page of an open book falling toward its spine). The curve through
// their middles is fitted per line region, and a bent line's region is
// straightened along it, each column moved up or down, so that recognition
// cuts and reads it as it reads a flat line: a character's place in its
// line's rows tells a small letter, a mark at the foot or a dash.
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OcrPage.h"

// The middle of a line along its columns: a polynomial in the region's
// column (coefficients from the constant term up), in region rows, between
// the first and last columns that told it and level beyond them (a rule or
// marks at a line's end tell nothing of its bend).
struct LineCurve {
    std::vector<double> coefficients;
    double scale = 1.0;  // columns are divided by this before the polynomial
    double first = 0.0;
    double last = 0.0;
    // The windows' scatter about the curve as a share of their scatter
    // about their mean row: small when the curve is the line's own bend.
    double unexplained = 1.0;

    double At(double x) const;
    // The most the curve rises or falls between two columns of [first, last].
    double Span(int first, int last) const;
};

// The curve through the middles of the region mask's ink (0 paper, other
// values ink), taken in windows one text height wide: each window whose ink
// is about a character tall (kCharacterRows..kTallestWindow of textHeight)
// gives its ink's middle row, weighted by its ink. A window that strays
// from the first fit by more than kStrayWindow of the text height is left
// out of the second. Empty coefficients when fewer than kLeastWindows
// windows tell.
LineCurve FitLineCurve(const cv::Mat& mask, int textHeight);

// Straightens a line region whose fitted curve rises or falls more than
// kClearBend of textHeight across its ink, or more than kBentLine of it
// leaving at most kUnexplainedScatter of its windows' scatter unexplained:
// each column of its mask and ink
// is moved up or down by whole pixels so that the curve runs level through
// the curve's mean row; rows moved in from outside are paper. The region's
// rectangle and size stay; a region alone (one or two characters), one
// without a curve and a level one are left as they are. True when moved.
bool StraightenRegion(OcrRegion& region, int textHeight);

// A window tells the line's middle when its ink is at least kCharacterRows
// and at most kTallestWindow of the text height tall (a comma or a small
// letter alone does not; nor ink of two lines).
inline constexpr double kCharacterRows = 0.6;
inline constexpr double kTallestWindow = 1.8;
inline constexpr double kStrayWindow = 0.3;
inline constexpr int kLeastWindows = 6;
// A curve rising or falling less than this share of the text height across
// its line leaves the line as it is: a level line's characters differ this
// much in their middles (Latin beside Chinese).
inline constexpr double kBentLine = 0.25;
// A level line's middles scatter by their characters' kinds (Latin letters
// with and without ascenders beside Chinese), which a smooth curve follows
// only in part; a bent line's follow its curve but for this share.
inline constexpr double kUnexplainedScatter = 0.25;
// Level lines' middles never make a curve rise or fall this far.
inline constexpr double kClearBend = 0.4;
