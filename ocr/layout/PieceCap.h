#pragma once
// What layout may cost on one page, whatever the picture holds: the pieces
// (joined groups of grown stroke boxes) it joins into lines are bounded, as
// joining them compares each with the others. A page of print has a few
// hundred; a desk's grain or a photograph's texture read as print can give
// tens of thousands. Takes the groups' outlines and the print's height;
// keeps the most text-like.
#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// The most pieces layout joins on one page: several times what the densest
// page of print gives (a table or a form of small print, a few hundred).
inline constexpr size_t kMostPagePieces = 1500;

// How far a box's height lies from the print's height, on a scale of
// ratios (0 when equal, as far for twice as for half): the smaller, the
// more a line of text or a character it can be. A print height of 0 or
// less compares with kPreparedTextHeight.
double HeightMismatch(const cv::Rect& box, int textHeight);

// Keeps at most most of the groups: those whose boxes are nearest the
// print's height (HeightMismatch), the wider first among equals, in their
// own order. Returns how many were dropped (0 when within the cap), and
// says so in note when it drops any: which cap, what was kept and dropped.
size_t KeepMostTextLikePieces(std::vector<std::vector<cv::Point>>& groups, int textHeight, size_t most,
                              std::string& note);
