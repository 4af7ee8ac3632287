#pragma once
// Characters whose shapes are one or nearly one after size normalisation:
// the full stop and the letters o and O and the digit 0, the character yi
// and the hyphen and underscore, lower- and upper-case c, s, v, w, x, z, the
// comma, the period and the apostrophe, the enumeration comma and the grave
// accent. Which of them a candidate is follows from its box against its
// line, as a reader tells them apart.
#include <string>

#include <opencv2/core.hpp>

// The line a candidate stands in: the height of its characters and the
// rows its ink spans (in the candidate's coordinates).
struct LineMetrics {
    int charHeight = 0;
    int top = 0;
    int bottom = 0;  // last row
};

// The member of the label's look-alike group that a box of this size and
// place in the line is; any other label (GBK, two bytes) as it is.
std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// False when no character of the label could fill the box: a Chinese
// character in a box much narrower or lower than the line's characters (a
// digit, Latin letters of x-height, half of a character) or whose largest
// connected piece of ink (its extent; 0 when not known) is small beside
// them (marks side by side), a small mark in a box of a whole character's
// size, a bracket in a low box. True without line metrics.
bool BoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line, int largestPiece = 0);

// The classifier's distance for the label in the box, calibrated so that
// the lattice weighs readings alike: a letter's, digit's or sign's (% @ & #)
// is put on a Chinese character's scale (shortened), unless its box is too
// low for any letter (a mark's box, where the mark must keep its chance) or
// as tall as the line's characters; a Chinese character's in a box much
// narrower than the line's characters is lengthened, as half of a split
// character.
double CalibratedDistance(const std::string& label, double distance, const cv::Rect& box, const LineMetrics& line);

// True when the label, picked for the box (PickLookAlike), is a full stop,
// comma, point or enumeration comma in a box as small as a full stop at the
// foot of the line: the classifier's distance says little of a mark of a
// few pixels blurred by a camera, so such a reading stands even when it is
// far.
bool SmallMarkStands(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// A region's reading (GBK) with letters and digits that look alike read by
// their neighbours: in a word first (a zero next to a letter as o, O between
// capitals; a one beside a lower-case letter or between letters as l; I
// after a lower-case letter as l, l beside capitals alone as I), then in a
// number (l, I, | and a bracket without its partner as 1, o and O as 0 next
// to a digit and no letter; a run of two or more l with no letter beside it
// as ones); a full-width comma between two digits as
// the thousands' comma before three digits, else as a point, and between two
// lower-case letters as a point; two single quotes side by side as a double
// one. Dates, phone numbers, prices, codes, versions, addresses and words in
// a Chinese line.
std::string ReadDigitsInNumbers(const std::string& gbk);
