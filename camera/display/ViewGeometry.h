#pragma once
// The view model of the preview surface: the scale at which the whole picture
// fits, the zoom ladder, the part of the scaled picture that is visible (the
// source rectangle, in canvas pixels: pixels of the picture scaled by the
// zoom) and where it lies in the client area (the destination rectangle), and
// the rendering of that part into the view canvas.
//
// Pictures are 8-bit three-channel (BGR) cv::Mat. Plain functions on what
// they are given: any thread, the caller guards the pictures. Rendering never
// writes outside its target; what does not fit is left out.
#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

// The zoom ladder.
constexpr float kZoomSteps[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f};
constexpr float kSmallestZoomStep = 0.125f;
constexpr float kLargestZoomStep = 8.0f;

// min(1, clientWidth / imageWidth, clientHeight / imageHeight); 1 when the
// client or the picture has no width or no height (a zoom of 0 would divide
// by zero on every mouse position).
float FitScale(int imageWidth, int imageHeight, int clientWidth, int clientHeight);

// True when zoom is one of the ladder's values exactly.
bool IsZoomStep(float zoom);
// The smallest step above zoom; 0.125 (the first step) from 8 up.
float NextZoomStep(float zoom);

// One step in: from a step, x2 below 1 and +1 from 1 on; from elsewhere to the
// next step; never below fitScale (there fit mode is set, else cleared).
// False, nothing changed, at zoom 8 or more.
bool ZoomStepIn(float& zoom, bool& fitMode, float fitScale);
// One step out: off the ladder first to the next step, then -1 from 2 on and
// x0.5 below, at least 0.125; never below fitScale (there fit mode is set).
// False, nothing changed, in fit mode or at 0.125 with a fit scale not above it.
bool ZoomStepOut(float& zoom, bool& fitMode, float fitScale);

// trunc(v + 0.5) above 0, trunc(v - 0.5) otherwise.
int RoundHalfAway(double v);

// Size of the picture scaled by zoom: trunc(W x zoom), trunc(H x zoom).
cv::Size ScaledSize(int width, int height, float zoom);

struct ViewRects {
    RECT source;       // visible part of the scaled picture, canvas pixels
    RECT destination;  // where it lies in the client area; same size
};

// The view that puts the picture point imageAnchor (picture pixels) under the
// client point clientAnchor, wherever the scaled picture is larger than the
// client; a direction in which it fits is centred. An anchor outside the
// picture or the client counts as its centre; a negative zoom counts as 1.
ViewRects ComputeViewRects(int width, int height, float zoom, cv::Point clientAnchor, cv::Point imageAnchor,
                           const RECT& client);

// Shifts source back inside the scaled picture on each axis, then cuts what
// still sticks out on the far side.
void ClampSourceRect(int width, int height, float zoom, RECT& source);

// Renders the part `region` (canvas pixels) of the picture scaled by zoom into
// target with its corner at `at`: reductions averaged (area), enlargements as
// exact zoom x zoom blocks. Parts outside the scaled picture or the target are
// left out. False, nothing drawn, when zoom is not a ladder step or the
// picture is empty.
bool RenderRegion(const cv::Mat& image, float zoom, const RECT& region, cv::Mat& target, cv::Point at);

// The source rectangle of the view into the view canvas at (0, 0).
// False, nothing drawn, off the ladder or without a picture.
bool RenderZoomed(const cv::Mat& image, float zoom, cv::Mat& viewCanvas, const RECT& source);

// The whole picture scaled by any zoom into the view canvas at (0, 0)
// (averaged below 1, blocks above). False without a picture.
bool RenderFit(const cv::Mat& image, float zoom, cv::Mat& viewCanvas);

// After a pan from source to source moved by (-dx, -dy): shifts the view
// canvas by (dx, dy) through scratch and renders only the uncovered strips,
// so the result equals RenderZoomed of the moved source rectangle.
// False, nothing changed, off the ladder or without a picture.
bool RenderPanned(const cv::Mat& image, float zoom, cv::Mat& viewCanvas, cv::Mat& scratch, const RECT& source,
                  int dx, int dy);

// A deep copy.
cv::Mat CopyCImage(const cv::Mat& picture);
// Turned copies: clockwise pixel (x, y) goes to (H - 1 - y, x), counter-clockwise
// to (y, W - 1 - x), half round to (W - 1 - x, H - 1 - y).
cv::Mat RotateImage90(const cv::Mat& picture);
cv::Mat RotateImage270(const cv::Mat& picture);
cv::Mat RotateImage180(const cv::Mat& picture);

// Stretches the whole picture onto box of target (averaged when smooth, else
// nearest pixel), clipped to target: only the visible part is computed, so a
// box far larger than target costs no more than target. Nothing for an empty
// picture or box.
void StretchOnto(cv::Mat& target, const cv::Mat& picture, const RECT& box, bool smooth);
