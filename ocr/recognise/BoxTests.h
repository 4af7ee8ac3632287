#pragma once
// What a candidate box's size and place in its line say of the answers the
// classifier gives for it. Some characters' shapes are one or nearly one
// after size normalisation: the full stop and the letters o and O and the
// digit 0, the character yi, the dash, the hyphen and underscore, lower- and
// upper-case c, s, v, w, x, z, the comma, the period and the apostrophe, the
// enumeration comma and the grave accent. Which of them a candidate is
// follows from its box against its line, as a reader tells them apart; and
// the box tells which answers could fill it at all.
#include <string>

#include <opencv2/core.hpp>

#include "ocr/recognise/Labels.h"

// The line a candidate stands in: the height of its characters and the
// rows its ink spans (in the candidate's coordinates).
struct LineMetrics {
    int charHeight = 0;
    int top = 0;
    int bottom = 0;  // last row
    // The page's face draws l as the digit one (the page's choices find it):
    // the classifier's preference between them tells nothing.
    bool onesLikeL = false;
};

// One answer for a candidate box: a label (as the template holds it) with
// its calibrated distance, and whether the box can hold it (BoxCanHold).
struct OcrAnswer {
    std::string label;
    double distance = 0.0;
    bool fits = true;
};

// The member of the label's look-alike group that a box of this size and
// place in the line is; any other label (GBK, two bytes) as it is.
std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// The label a class's answer stands for in the box: the round ring's class
// (the full stop, o and O, labelled as the full stop) is, in a box larger
// than a mark, the ring letter the box makes it (PickLookAlike); judged as
// a full stop there, no o could stand in a letter's box but through the
// zero's class (an oval), and a Ming face's round o read as e or split in
// two. Any other answer as it is.
std::string AnswerInBox(const std::string& label, const cv::Rect& box, const LineMetrics& line);

// False when no character of the label could fill the box: a Chinese
// character in a box much narrower or lower than the line's characters (a
// digit, Latin letters of x-height, half of a character) or whose largest
// connected piece of ink (its extent; 0 when not known) is small beside
// them (marks side by side), a small mark in a box of a whole character's
// size, a bracket in a low box, an arrow in a box as low as a bar, a bar
// (yi, a dash, hyphen, underscore, tilde or ellipsis) in a box narrower
// than any hyphen (a speck); a letter,
// digit or sign in a box whose ink stands apart, an empty column between
// (apart: a digit and a point side by side). A flat Chinese character the
// classifier reads surely (distance, its own) may be lower than the rest.
// True without line metrics.
bool BoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line, int largestPiece = 0,
                bool apart = false, double distance = 1.0);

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

// Where the box's centre lies in the line's rows: 0 at the top, 1 at the
// foot.
double CentreInLine(const cv::Rect& box, const LineMetrics& line);

// +1 for a box clearly as tall as a capital and standing as high, -1 for
// one clearly lower or standing well below the line's top, 0 in between or
// without line metrics.
int CaseByHeight(const cv::Rect& box, const LineMetrics& line);

// Whether the box's height lies near the border PickLookAlike draws between
// a lower-case letter's and a capital's, where a class whose members only
// the box tells apart (c and C, o and O) could be either. Needs line
// metrics.
bool NearCaseBorder(const cv::Rect& box, const LineMetrics& line);
