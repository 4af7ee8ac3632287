#pragma once
// Colour areas: where a colour picture shows something of a colour unlike
// the paper's over whole areas (a hand over the page, a photograph, a wooden
// desk). A light-skinned hand is about as light as the paper in grey, so
// that once the light is evened out only its outline and folds are left,
// as strokes; in colour all of it differs from the paper. Print, black or
// coloured, is strokes and fills no area. Takes the BGR picture, its
// paper's mask and the characters' height; gives the areas' mask, carried
// to the prepared page by its way back to the picture.
#include <opencv2/core.hpp>

struct PreparedPage;

// The picture's pixels (255, else 0) of a colour unlike the paper's: the
// paper's tint divided out (the median colour of the pixels of the evened
// grey even at least kPaperGrey within kPaperBesidePrint of the height of
// its print, darker than kPrintGrey), channels at least kLeastAreaChroma
// apart and kAreaChromaShare of the pixel's brightest; kept where a disc
// of kSolidColour of the height across lies all in them, then where their
// window of kColourWindow of the height holds more than kColouredWindow
// of them; on the paper only (its mask; empty: all of the picture). Empty
// for a grey picture, a height of 0, or no such area.
cv::Mat ColourAreas(const cv::Mat& image, const cv::Mat& even, const cv::Mat& paper, int textHeight);
inline constexpr int kPrintGrey = 128;
inline constexpr int kPaperGrey = 224;
inline constexpr double kPaperBesidePrint = 0.5;
inline constexpr int kLeastAreaChroma = 20;
inline constexpr double kAreaChromaShare = 0.12;
inline constexpr double kColourWindow = 1.0;
inline constexpr double kColouredWindow = 0.5;
inline constexpr double kSolidColour = 0.45;

// A prepared page's colour areas on its own pixels (page.grey's size,
// through page.toPage, whatever turn and scale led there); empty when the
// page has none.
cv::Mat ColourAreasOnPage(const PreparedPage& page);
