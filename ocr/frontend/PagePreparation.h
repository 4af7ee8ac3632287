#pragma once
// What comes before the recognition pipeline. The pipeline's thresholds,
// stroke filter and smallest region and box were chosen for dark print of
// about 30 to 40 pixels on white paper; a camera's page has uneven light,
// shade and small print. So a page is first evened out (paper near 255, ink
// dark, whatever the gradient, vignetting or exposure) and scaled so that its
// characters come out at the size those numbers suit; what the pipeline
// finds is mapped back to the page with the same scale.
#include <opencv2/core.hpp>

// A page as the pipeline reads it.
struct PreparedPage {
    cv::Mat grey;        // 8-bit, one channel: paper near 255, ink dark
    double scale = 1.0;  // prepared pixels per page pixel
    int textHeight = 0;  // characters' height on the page in pixels; 0: no text found
};

// The grey page divided by its paper's light (a closing of the page at a
// quarter of its size, smoothed), then stretched so that the paper lands
// near 255 and the darkest ink near 0. A page without contrast (no ink) is
// only evened out. Grey or BGR in, 8-bit grey out; empty for empty.
cv::Mat EvenOutLight(const cv::Mat& image);

// A BGR picture as grey; a grey one as it is (shared, not copied).
cv::Mat GreyPage(const cv::Mat& image);

// The height in pixels of the page's characters on an evened-out page: a
// high rank of the larger side of its character-like ink components, so
// turned text measures alike. 0 when fewer than a handful are found.
int EstimateTextHeight(const cv::Mat& evenGrey);

// The factor that brings characters of this height to the size the pipeline
// suits: 1 inside that range and for 0 (nothing measured).
double ScaleForTextHeight(int height);

// An evened-out page scaled by the factor as PreparePage scales it (cubic
// when enlarging, area when shrinking); the page itself for 1.
cv::Mat ScalePage(const cv::Mat& evenGrey, double scale);

// EvenOutLight, then ScalePage by ScaleForTextHeight, within a bound on the
// prepared page's pixels. Grey or BGR in; an empty page stays empty.
PreparedPage PreparePage(const cv::Mat& image);

// A rectangle of the prepared page on the page of the given size: scaled
// back, outward to whole pixels, and clipped to the page.
cv::Rect ToPageRect(const cv::Rect& prepared, double scale, cv::Size page);

// The contrast of one candidate or character crop (ink bright on 0): its
// paper or background level to 0 and its strong ink to 255, so that one
// glyph gives one feature vector under any light. The recogniser's callers
// and the template's trainer both pass every crop through it. A crop
// without spread comes back as it is. 8-bit one channel in, a new image out.
cv::Mat NormalizeCropContrast(const cv::Mat& crop);
