#pragma once
// The print of an evened-out page, apart from rules, a table's grid and the
// edge of something the page does not cover: what the lines' angle and the
// characters' height are measured from. Takes an evened-out grey page;
// gives a mask.
#include <opencv2/core.hpp>

// Ink below this grey, on an evened-out page, is what lines and components
// are measured from.
inline constexpr int kInkLevel = 128;

// The page's ink (below kInkLevel) less each piece that is a line, not
// print: one long for the page and thin, or as sparse as a grid. One such
// piece would outweigh every line of print (a rule down the
// page would make the lines run down it, a table's rules would set the
// rows' fullness). 255 print, 0 else. Grey or BGR in.
cv::Mat PrintInk(const cv::Mat& evenGrey);
