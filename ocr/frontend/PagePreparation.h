#pragma once
// What comes before the recognition pipeline. The pipeline's thresholds,
// stroke filter and smallest region and box were chosen for dark print of
// about 30 to 40 pixels on white paper, in level lines; a camera's picture
// holds the desk around the page, uneven light, shade, a page turned a
// little and print of any size. So a picture is prepared once: the paper is
// found and nothing off it is read, its light is evened out (paper near 255,
// ink dark, whatever the gradient, vignetting or exposure), its lines are
// levelled and it is scaled so that its characters come out at the one size
// the pipeline and the template suit; what the pipeline finds is mapped back
// to the picture through the same turn and scale.
#include <opencv2/core.hpp>

// A page as the pipeline reads it.
struct PreparedPage {
    cv::Mat grey;        // 8-bit, one channel: paper near 255, ink dark, off the paper 255
    double scale = 1.0;  // prepared pixels per page pixel
    double angle = 0.0;  // degrees the page was turned (counterclockwise) to level its lines
    int textHeight = 0;  // characters' height on the page in pixels; 0: no text found
    cv::Size size;       // the picture's size
    // Prepared coordinates to the picture's (the inverse of the turn and scale).
    cv::Matx23d toPage = cv::Matx23d(1, 0, 0, 0, 1, 0);
};

// A BGR picture as grey; a grey one as it is (shared, not copied).
cv::Mat GreyPage(const cv::Mat& image);

// Where the paper lies in a picture that shows the desk or stand round it
// (a camera's frame, a photograph): 255 on the paper, a little inside its
// edges, 0 elsewhere. Empty when the picture shows no lighter sheet on a
// clearly darker surround, as a scan or a cut-out page: then all of it is
// paper. Grey in.
cv::Mat FindPaper(const cv::Mat& grey);

// A colour picture's grey with the coloured marks that are no print taken
// out: a seal stamped over a signature, a coloured logo. Ink of a clear
// colour (red, blue; the paper's own tint taken as white), where it gathers
// into a blob at least kLeastMarkSide character heights (textHeight
// pixels) across both ways and not much longer one way than the other,
// becomes the paper round it, and black print under it stays black;
// coloured print in lines (a red heading) stays as it is. Only on the paper where a mask is given.
// Empty where there is nothing to take out: no such blob, a grey picture,
// a height of 0.
cv::Mat GreyWithoutColourMarks(const cv::Mat& image, const cv::Mat& paper, int textHeight);
inline constexpr double kLeastMarkSide = 2.5;

// The grey page divided by its paper's light (a closing of the page at a
// quarter of its size, smoothed, taken from the paper only), then stretched
// so that the paper lands near 255 and the darkest ink near 0. A page without
// contrast (no ink) is only evened out. Off the paper (where the mask, when
// given, is 0) the result is 255. Grey or BGR in, 8-bit grey out; empty for
// empty.
cv::Mat EvenOutLight(const cv::Mat& image, const cv::Mat& paper = cv::Mat());

// The lines of text on an evened-out page: the turn (degrees,
// counterclockwise, within kMaxSkew) that levels them, whether they run
// down the page (a page turned by a quarter) rather than across, and the
// characters' height in pixels measured across the lines (the rows a line's
// ink fills, weighted by its ink, so that specks of noise between the lines
// count for nothing). height 0: too few lines to tell.
struct TextLines {
    double angle = 0.0;
    bool vertical = false;
    int height = 0;
};
TextLines FindTextLines(const cv::Mat& evenGrey);
inline constexpr double kMaxSkew = 10.0;

// The characters' height on an evened-out page whose lines are level (or
// turned by quarters): the lines' height, else, with too few lines, a high
// rank of the larger side of character-like ink components. 0 when nothing
// is found.
int EstimateTextHeight(const cv::Mat& evenGrey);

// The height measured on a page of print of this em (pixels): what the
// template's trainer sizes its samples by.
int TextHeightOfEm(int em);

// The one height, in pixels, every page's characters are brought to.
inline constexpr int kPreparedTextHeight = 30;

// The factor that brings characters of this height to the one size the
// pipeline and the template suit (kPreparedTextHeight); 1 for 0 (nothing measured) and within a
// few percent of that size.
double ScaleForTextHeight(int height);

// An evened-out page scaled by the factor as PreparePage scales it (cubic
// when enlarging, area when shrinking); the page itself for 1.
cv::Mat ScalePage(const cv::Mat& evenGrey, double scale);

// FindPaper, EvenOutLight, then the lines levelled (FindTextLines) and the
// page scaled by ScaleForTextHeight, within a bound on the prepared page's
// pixels; a colour picture's seals and coloured logos taken out
// (GreyWithoutColourMarks) once the lines tell the characters' height.
// Grey or BGR in; an empty page stays empty.
PreparedPage PreparePage(const cv::Mat& image);

// A rectangle of the prepared page on the picture: the box of its corners
// turned and scaled back, outward to whole pixels, clipped to the picture.
cv::Rect ToPageRect(const cv::Rect& prepared, const PreparedPage& page);
// The same for a page only scaled.
cv::Rect ToPageRect(const cv::Rect& prepared, double scale, cv::Size page);

// The contrast of one candidate or character crop (ink bright on 0): its
// paper or background level to 0 and its strong ink to 255, so that one
// glyph gives one feature vector under any light. The recogniser's callers
// and the template's trainer both pass every crop through it. A crop
// without spread comes back as it is. 8-bit one channel in, a new image out.
cv::Mat NormalizeCropContrast(const cv::Mat& crop);
