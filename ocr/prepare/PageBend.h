#pragma once
// A page that bends (an open book falling toward its spine) carries its
// lines down or up by how far each column lies from the flat part, and by
// more toward one end of the page than the other. Traced line by line, a
// steep tail is lost where the sideways grouping of strokes reaches the
// next line; measured over the whole page the bend is plain: each narrow
// column's rows of ink are its neighbour's moved up or down. The page is
// flattened by that field before its lines are looked for.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// How far each column of a page lies moved down from where its lines
// stand level, at the top and at the bottom row of its print (between and
// beyond them the move is linear in the row), in prepared pixels; both
// empty when the page holds too little print to tell.
struct PageBend {
    std::vector<float> top;
    std::vector<float> bottom;
    int topRow = 0;
    int bottomRow = 0;

    float At(int x, int y) const;
    // The most the bend leaves of a straight tilt, over the columns of print.
    double Curvature() const;
};

// The bend of a grey page (paper light, ink dark) whose characters are
// textHeight pixels tall. The page is cut into columns kStripWidth of the
// text height wide; each column's rows of ink are matched to those of the
// column before it, moved by at most kStripStep text heights more than
// that one's move foretells, over all the print's rows and, for how much
// farther one end of the page moves than the other, over its upper and
// lower halves. A column with less ink than kLeastStripLines lines' worth
// moves no further than the one before it. The moves are smoothed over
// kSmoothStrips columns and counted from their median (the flat part of a
// bent page is the larger).
PageBend MeasurePageBend(const cv::Mat& grey, int textHeight);

// Flattens grey (in place) when its bend leaves more than kBentPage of
// textHeight beyond a straight tilt; rows moved in from beyond the page are
// paper. A level or tilted page, one without print, one whose columns would
// move less than kLeastPageMove text heights (its lines are straightened
// one by one, LineCurve.h) or more than kMostPageMove (columns matched to
// the wrong lines: no page held to a camera bends so far) are left as they are,
// and so is one whose ink, flattened, gathers in its rows (the sum of its
// rows' ink squared) less than kLevelGain more than it did.
// The bend is measured on the print alone: pixels of pictures (255 where a
// picture lies, grey's size; empty for none) count as paper.
// Once flattened, its shaded sides are cleared (ClearShadedSides).
// A line saying how far the page was moved goes to log. True when moved.
bool FlattenBentPage(cv::Mat& grey, int textHeight, std::vector<std::string>* log, const cv::Mat& pictures = {});

// Paints paper over the columns at either side of a grey page inked as
// thickly between its lines as on them (kEvenShade; the paper falling away
// toward a book's spine, its light evened to speckle), from the page's
// edge up to its first column of print, within a quarter of its width; a
// column with too little ink on its lines' rows (kLeastShade) to tell
// neither ends the shade nor is painted unless shade lies beyond it.
// The number of columns painted.
int ClearShadedSides(cv::Mat& grey, int textHeight);

inline constexpr double kStripWidth = 1.0;
// A column a character wide moves at most this much beyond the move its
// neighbour foretells (a book's fall toward the spine steepens slowly), and
// lines a pitch apart are never taken for each other.
inline constexpr double kStripStep = 0.35;
// The lower half of a page's print moves at most this share of the page's
// move more (or less) than its upper half.
inline constexpr double kMostHalvesRatio = 1.0;
// Fewer lines than this in a column match as well one way as another.
inline constexpr double kLeastStripLines = 6.0;
inline constexpr double kSmoothStrips = 1.0;
// A level page's columns match to within a pixel or two, whose sum over
// the page strays from a straight line far less than this.
inline constexpr double kBentPage = 0.35;
inline constexpr double kLeastPageMove = 0.45;
inline constexpr double kMostPageMove = 6.0;
// A bent page flattened gathers its ink in its lines' rows: by a fifth and
// more where many lines bend, by this much where few columns do.
inline constexpr double kLevelGain = 0.02;
// A column of shade is inked on at least this share of its lines' rows,
// and between them at least kEvenShade as thickly; print keeps to its
// lines. Its lines' rows are told by the kShadeReference text heights of
// columns a character inward of it.
inline constexpr double kLeastShade = 0.05;
inline constexpr double kEvenShade = 0.4;
inline constexpr double kShadeReference = 2.0;
