#pragma once
// Ink on a page that is no print: a logo, the block of squares of a QR
// code, a seal's ring on a grey picture. Such a blob is one joined piece of
// ink larger than any character, and read it gives a character or two
// however sure the classifier is; grown as strokes are to find lines, it
// also swallows the line beside it. So blobs are found on the text mask
// and taken out of the masks, with what they enclose, before regions are
// found.
#include <vector>

#include <opencv2/core.hpp>

struct InkBlob {
    cv::Rect box;
    std::vector<cv::Point> hull;  // its convex hull, on the page
};

// The blobs of a mask (ink 0 on 255) whose characters are about textHeight
// pixels high (0: a prepared page's): joined pieces of ink kLeastBlobSide
// to kLargestBlobSide character heights on their longer side, at least
// kThinnestBlob on their shorter and no more than kBlobElongation times
// longer one way than the other. A print's largest character (a title's,
// twice the body's size) stays below them, and two of them that touch (a
// heavy heading set tight) are twice as wide as high; a table's grid, far
// larger, is no blob (its rules are taken out as ruling lines). A QR code's
// block of squares, in many pieces near each other that fill a square of
// that size, is one too. Each blob takes the pieces that lie wholly within
// its box (a logo's letter inside its ring).
std::vector<InkBlob> FindInkBlobs(const cv::Mat& textMask, int textHeight);
inline constexpr double kLeastBlobSide = 2.6;
inline constexpr double kLargestBlobSide = 8.0;
inline constexpr double kThinnestBlob = 1.2;
inline constexpr double kBlobElongation = 1.5;

// Takes the blobs out of a mask of the same page (ink 0 on 255), in place:
// each one's hull, grown by a little of the character height to take the
// specks at its edge, becomes paper.
void RemoveInkBlobs(cv::Mat& mask, const std::vector<InkBlob>& blobs, int textHeight);
