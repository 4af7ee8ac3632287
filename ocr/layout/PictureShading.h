#pragma once
// Pictures on a page: a photograph, a hand over the page, the desk beside
// it. Print is strokes on clean paper: grey between ink and paper lies at
// its strokes and their blurred flanks, under half of any window of a
// character's height. A picture is shading: such grey over whole areas
// several characters across both ways, with whatever lies within its
// outline (a white wall, a window, a highlight, a light area the light's
// evening took for paper), and areas of a colour unlike the paper's. Takes
// the prepared grey, its colour areas and the print's height; gives the
// pictures' pixels, and tells how much of a region lies in them.
#include <opencv2/core.hpp>

// The pictures of a prepared grey page (255 in a picture, 0 else) whose
// print is textHeight pixels high (kPreparedTextHeight for 0 or less): the
// pixels whose window of kShadingWindow of the print's height holds more
// than kShadedWindow of grey at least kInkGrey and darker than clean paper
// (within kPaperTolerance of the grey at the page's kPaperRank), or less
// than kLeastPaperInWindow of clean paper, or no clean paper within kPaperReach of the print's height,
// kept where a disc of kSolidShading of the print's height across lies all
// in them, joined within kShadingJoin of the print's height into areas; each area
// at least kLeastPictureSide of the print's heights both ways is a picture,
// grown to its convex hull and by kPictureMargin of the print's height
// round it. The areas of a colour unlike the paper's (colourAreas, the
// grey's size, from ColourAreasOnPage; may be empty) are shading as well:
// a light hand is as light as the paper in grey. Empty for an empty grey.
cv::Mat PictureMask(const cv::Mat& grey, int textHeight, const cv::Mat& colourAreas = cv::Mat());
inline constexpr int kInkGrey = 96;
inline constexpr double kPaperRank = 0.9;
inline constexpr int kPaperTolerance = 15;
inline constexpr double kShadingWindow = 1.0;
inline constexpr double kShadedWindow = 0.5;
inline constexpr double kLeastPaperInWindow = 0.1;
inline constexpr double kSolidShading = 0.3;
inline constexpr double kShadingJoin = 0.5;
inline constexpr double kLeastPictureSide = 2.5;
inline constexpr double kPaperReach = 0.3;
inline constexpr double kPictureMargin = 0.5;

// The share (0 to 1) of rect's pixels inside a picture of a mask from
// PictureMask; 0 for an empty rect or mask.
double PictureShare(const cv::Mat& pictures, const cv::Rect& rect);

// A region with at least this share of its rectangle in a picture is part
// of the picture, whatever it reads as.
inline constexpr double kInPicture = 0.5;

// Clears from a region's mask (255 ink, at rect on the page of a mask from
// PictureMask) each piece of ink, 8-connected, with at least kInPicture of
// its pixels in a picture: a fingertip's outline or a shadow's edge a line
// of text reached. Whether any was cleared.
bool ClearPiecesInPictures(cv::Mat& mask, const cv::Rect& rect, const cv::Mat& pictures);
