#pragma once
// Size: the scale that brings a page's characters to the one height the
// recognition pipeline and the template suit, and the page scaled by it.
// Takes the characters' measured height and an evened-out page; gives the
// factor and the scaled page.
#include <opencv2/core.hpp>

// The one height, in pixels, every page's characters are brought to.
inline constexpr int kPreparedTextHeight = 30;

// The factor that brings characters of this height to kPreparedTextHeight;
// 1 for 0 (nothing measured) and within a few percent of that size.
double ScaleForTextHeight(int height);

// An evened-out page scaled by the factor as PreparePage scales it (cubic
// when enlarging, area when shrinking); the page itself for 1.
cv::Mat ScalePage(const cv::Mat& evenGrey, double scale);

// A grey page enlarged by scale, whose camera's blur was widened as much:
// its strokes' edges sharpened back (an unsharp mask as wide as the blur
// now is) when scale reaches kSharpenedScale, where strokes blurred into
// their neighbours no longer part; the page itself below it. The pictures
// (255 on a mask of the page's size, when given) are left as they are: a
// picture's shading sharpened would be edges and specks the size of
// strokes.
cv::Mat SharpenEnlarged(const cv::Mat& grey, double scale, const cv::Mat& pictures = cv::Mat());
