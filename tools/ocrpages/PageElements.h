#pragma once
// What the page-element benchmark does to a print or its photograph beyond
// the document itself: an open book's curve toward the spine, and a hand
// holding the page by its margin.
#include <cstdint>

#include <opencv2/core.hpp>

#include "PageCamera.h"

namespace ocrpages {

// Paper added above and below a print of text pixels an em, room for the
// largest bend BendTowardSpine draws; the flat twin of a bent page gets
// the same, so the two differ by the curve alone.
cv::Mat RoomToBend(const cv::Mat& print, int pixels);

// The print (8-bit grey or RGB, paper white) as an open book's page seen
// from above: over the part of the page nearest the spine (its left or
// right edge) the lines bend by up to 1.5 to 3.5 text heights, more
// toward the spine, differently above and below the page's middle; the
// page is foreshortened and shaded toward the spine. Drawn from seed.
cv::Mat BendTowardSpine(const cv::Mat& print, int pixels, uint32_t seed);

// Where a hand lies: over one side of the page or one corner, its
// fingertips on the paper's margin, never over the ink.
struct HandPlace {
    int side = 0;       // 0 top, 1 right, 2 bottom, 3 left: the hand comes from beyond it
    int corner = -1;    // -1, or the corner (0 top left .. 3 bottom left) it comes over
    cv::Rect ink;       // the print's ink, in the widened print's pixels
    int pixels = 0;     // the text's em
};

// The print with its margin widened on the side or the two sides of a
// corner, drawn from seed, so that fingers find paper beside the text;
// place gets where the hand is to lie. ink is the print's ink (pixels
// darker than paper), pixels the text's em.
cv::Mat WidenForHand(const cv::Mat& print, cv::Rect ink, int pixels, uint32_t seed, HandPlace& place);

// A skin-toned hand, shaded, with fingers and a thumb, over the
// photographed page where place says, a little out of focus and casting a
// soft shadow; fingertips stop short of the ink. Drawn from seed.
void LayHand(Photo& photo, const HandPlace& place, uint32_t seed);

} // namespace ocrpages
