#pragma once
// Lines of a region parted along their curves. Near a book's spine the
// lines fall steeply and close together, and the stroke boxes grown
// sideways join the pieces of neighbouring lines into one region; a line's
// curve cannot be fitted through two lines' ink, nor can recognition cut
// them. The region is parted into its lines before each is straightened
// (LineCurve.h).
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OcrPage.h"

// The region's lines, top first, each with its own rectangle (on the page,
// one pixel round its ink) and mask (its pieces of the region's mask);
// ink left as it was. A line is traced along the tops of its characters
// from the highest piece as tall as a character (kCharacterTall) in the
// middle third of the columns, window by window to either side, following
// its slope; its pieces are those whose middles lie within kAboveTop above
// and kLineBand text heights below that trace; the pieces above and below
// are parted again. A region whose pieces as tall as a character are
// taller, by the height kCharacterHeightRank of them reach, than textHeight
// (a title in a larger print, a face filling more of its em) is parted by
// that height, its own.
// The region is given back whole, as the only line, when it is alone or
// under two of its own heights tall, or when no trace holds
// kLeastTopWindows windows. Pieces above or below a line that hold no line
// of their own (less ink than kLeastLineShare of the line's, or narrower
// than one text height: a mark that hangs low) stay with it.
// At most kMostStackedLines lines.
std::vector<OcrRegion> SplitStackedLines(const OcrRegion& region, int textHeight);

// A piece whose middle lies this many text heights or less below its line's
// top is the line's: a character's pieces lie within one height of it, the
// next line's a line's pitch (at least this far) below.
inline constexpr double kLineBand = 1.1;
// A piece whose middle lies above the traced top by more than this share
// of the text height belongs to a line above it.
inline constexpr double kAboveTop = 0.25;
// A character's top lies within this share of the text height of the top
// its neighbours' slope foretells; the next line's lies a pitch away.
inline constexpr double kTopReach = 0.4;
// The slope is fitted through this many of the trace's last windows, and
// is never steeper than kSteepestSlope rows a column.
inline constexpr int kSlopeWindows = 4;
inline constexpr double kSteepestSlope = 1.0;
// Windows without a character in reach (a gap, a mark) passed over before
// a line's trace ends.
inline constexpr int kMostMissedWindows = 2;
inline constexpr int kLeastTopWindows = 4;
// The piece a trace starts from is at least this share of the text height
// tall (no quote mark or dot).
inline constexpr double kCharacterTall = 0.6;
// A piece smaller than this share of the text height both ways is a speck.
inline constexpr double kSpeckSize = 0.15;
inline constexpr double kLeastLineShare = 0.1;
// The share of a region's pieces as tall as a character that are no
// taller than its characters: a character of one piece stands as tall as
// the line, and pieces of two lines joined are few.
inline constexpr double kCharacterHeightRank = 0.8;
inline constexpr int kMostStackedLines = 64;
