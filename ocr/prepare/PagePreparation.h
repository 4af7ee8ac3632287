#pragma once
// The preparation stage, the first of recognition: a picture becomes the
// one grey page every later stage reads. The pipeline's thresholds, stroke
// filter and smallest region and box were chosen for dark print of about
// 30 to 40 pixels on white paper, in level lines; a camera's picture holds
// the desk around the page, uneven light, shade, coloured seals and logos,
// a page turned a little and print of any size. So a picture is prepared
// once, in steps that each have their own file here: the paper is found
// (Paper.h, DeskBands.h) and nothing off it is read, its light is evened
// out (Light.h: paper near 255, ink dark, whatever the gradient,
// vignetting or exposure), coloured marks are taken out (ColourMarks.h),
// its lines are levelled (Angle.h) and it is scaled so that its characters
// come out at the one size the pipeline and the template suit (TextHeight.h,
// Size.h); what the pipeline finds is mapped back to the picture through
// the same turn and scale.
//
// Takes a grey or BGR picture; gives a PreparedPage: the grey page, the
// turn and scale applied, the characters' height and the way back.
#include <string>
#include <vector>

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
    // The picture's areas of a colour unlike the paper's (ColourAreas.h), on
    // the picture's pixels; empty for a grey picture or none.
    cv::Mat colourAreas;
    // One line for each bound met or thing left out on the way (a picture
    // without print, a scale held within kMostPreparedPixels); empty for
    // an ordinary page.
    std::vector<std::string> log;
};

// The most pixels of paper a prepared page may have: what every later
// stage's work grows with. About twice the largest page of print prepared
// (a tall page of large print, some three million).
inline constexpr double kMostPreparedPixels = 6e6;

// FindPaper (else the desk bands along the edges kept off the paper; a
// picture without either and without print, HoldsPrint, is prepared as
// blank paper, said in the log), EvenOutLight, then the lines levelled (FindTextLines) and the page scaled
// by ScaleForTextHeight, within kMostPreparedPixels (said in the log when
// met); a
// colour picture's seals and coloured logos taken out
// (GreyWithoutColourMarks) and its colour areas found (ColourAreas) once
// the lines tell the characters' height. The
// prepared page is cut down to the paper and a margin. Grey or BGR in; an
// empty page stays empty.
PreparedPage PreparePage(const cv::Mat& image);

// A rectangle of the prepared page on the picture: the box of its corners
// turned and scaled back, outward to whole pixels, clipped to the picture.
cv::Rect ToPageRect(const cv::Rect& prepared, const PreparedPage& page);
// The same for a page only scaled.
cv::Rect ToPageRect(const cv::Rect& prepared, double scale, cv::Size page);
