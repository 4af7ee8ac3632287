#pragma once
// Check boxes beside a form's options: an empty or ticked square of thin
// ruling strokes, often larger than the print's characters. Read, a box
// gives a character of a square (口, 围, 困, 圆) that is not printed; so
// boxes are found on the text mask and taken out of the masks, with their
// ticks, before regions are found. A character 口 of the print stays: it is
// smaller than a box, and its strokes are the print's weight.
#include <vector>

#include <opencv2/core.hpp>

// The check boxes of a mask (ink 0 on 255) whose characters are about
// textHeight pixels high (0: a prepared page's). A box is the square within
// a joined piece of ink between its outermost columns and rows that hold a
// straight run of ink kClosedSide of the least box's side long (a tick
// reaching out over the box adds none: its strokes slant), the piece
// reaching past that square by no more than kTickReach of its side (a
// tick's end; an empty square by no more than a pixel of blur on any side)
// and its upright sides standing on no feet below its bottom (a
// character's frame, 口, does). The square is kLeastBoxSide to
// kLargestBoxSide character heights on each side, no more than
// kBoxElongation times longer one way than the other; each of its sides is
// inked along at least kClosedSide of its length, and its upright sides
// are no thicker (at the middle of their lengths' thickness, counted from
// the edge to the first gap) than kThickestBoxSide of the square's side
// (an empty square's by the pixels a photograph's blur adds to a side
// more). Its inside (within the sides), thinned by a pixel, holds no more
// than a tick or a cross: at most kMostTickStrokes pieces of ink, at most
// kMostTickInk of its area, no run of it along a row or a column longer
// than kLongestTickRun of the inside's side (a tick's strokes slant; the
// strokes inside 国, 回, 因 or 田 run along the sides), and no ring (回).
// The boxes, each its piece's box (with a tick's end).
std::vector<cv::Rect> FindCheckBoxes(const cv::Mat& textMask, int textHeight);
inline constexpr double kLeastBoxSide = 0.75;
inline constexpr double kLargestBoxSide = 2.0;
inline constexpr double kBoxElongation = 1.3;
inline constexpr double kClosedSide = 0.85;
inline constexpr double kTickReach = 0.4;
inline constexpr double kThickestBoxSide = 0.12;
inline constexpr int kMostTickStrokes = 2;
inline constexpr double kMostTickInk = 0.45;
inline constexpr double kLongestTickRun = 0.6;

// Takes the boxes out of a mask of the same page (ink 0 on 255), in place:
// within each box, grown by a little of the character height to take a
// tick's end past its side and the specks at its edge, every piece of ink
// that lies wholly inside becomes paper; a neighbour's strokes reaching in
// stay.
void RemoveCheckBoxes(cv::Mat& mask, const std::vector<cv::Rect>& boxes, int textHeight);
