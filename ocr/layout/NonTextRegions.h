#pragma once
// Non-text regions a colour picture shows: a seal stamped over a signature,
// a coloured logo. They are found on the picture's coloured ink before its
// lines are levelled and its size set (the preparation takes them out of
// the grey that every later step reads), once the characters' height is
// known. Takes a mask of ink of a clear colour and the characters' height;
// gives the regions' boxes on the picture.
#include <vector>

#include <opencv2/core.hpp>

// The seals and logos among a picture's coloured ink (255 on it, 0 else)
// whose characters are textHeight pixels high: its pieces (a seal's ring is
// broken where it crosses black print) joined within MarkJoin(textHeight)
// pixels into blobs at least kLeastMarkSide character heights across both
// ways and no more than kMarkElongation times longer one way than the
// other; a longer one is a line of coloured print (a red heading) and no
// mark. Each box is grown by the join on every side, so that the mark's
// blurred fringe, too faint to count as its colour, lies inside it, and
// clipped to the picture. Empty for a height of 0 or less.
std::vector<cv::Rect> FindSealsAndLogos(const cv::Mat& colouredInk, int textHeight);
inline constexpr double kLeastMarkSide = 2.5;
inline constexpr double kMarkElongation = 2.0;

// The pixels within which a mark's pieces are joined: kMarkJoin of the
// characters' height, at least 1.
int MarkJoin(int textHeight);
inline constexpr double kMarkJoin = 0.3;
