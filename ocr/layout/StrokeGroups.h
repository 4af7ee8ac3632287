#pragma once
// The stroke mask's boxes grown sideways until a line's strokes join: the
// groups of a page from which its text regions are made (PageGroups.h,
// TextRegions.h).
#include <vector>

#include <opencv2/core.hpp>

// The stroke mask's boxes (strokes white, changed in place), each grown to
// kGrownWidth times its width, one width to either side, so that a line's
// strokes join: the outlines of the joined groups, with the text mask's
// pieces of ink (text: ink white) that they split joined. Pieces of one
// mark stacked in its columns that growing leaves in two groups of one row
// are bridged (kStackedPiece...), and so is the ink of one bold character
// whose heavy strokes fall into two groups.
std::vector<std::vector<cv::Point>> JoinStrokeBoxes(cv::Mat strokes, const cv::Mat& text);

// How many of its own widths a stroke box is grown to.
inline constexpr double kGrownWidth = 3.0;
// Pieces of one mark stacked: each at least kStackedPieceLeast and at most
// kStackedPiece of its row's height across, at most kStackedPieceGap of it
// apart, the stack's rows within its row's (kStackedRows).
inline constexpr double kStackedPiece = 0.5;
inline constexpr double kStackedPieceGap = 0.5;
inline constexpr double kStackedPieceLeast = 0.08;
inline constexpr double kStackedRows = 0.75;
// Parts of one line over each other stand at most this share of the
// smaller's height apart.
inline constexpr double kStackedGap = 0.2;
