#pragma once
// Turning a capture request into finished images: the pictures of every
// camera of the display mode, each fitted to its configured size and
// resolution, processed by the document or picture pipeline and, in the
// two- and three-camera modes, joined into one image per document.
//
// A grab has two halves. FetchGrab runs on the GUI thread and only copies
// what the displays hold (frames, shown pictures, cut images, the crop
// rectangle, preview sizes). With still capture on, the caller takes the
// still of stillCamera on the GUI thread too, as every call that drives a
// camera is, and puts it into document.picture. FinishGrab may run on any
// thread: it fits, processes and joins. Nothing is saved and no message is
// shown.
#include <memory>
#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "app/CameraSeams.h"
#include "foundation/SettingsRecord.h"
#include "platform/WinTypes.h"

// A picture fits its configured size when the ratio lies inside this window.
constexpr double kFitRatioLow = 0.999;
constexpr double kFitRatioHigh = 1.001;

// What one camera's display held when the grab was asked for.
struct CameraPicture {
    cv::Mat picture;  // frame, shown picture or first cut image
    cv::Mat shown;    // the shown picture beside the frame (picture in picture)
    RECT selection;   // the crop rectangle in preview pixels; zero without one
    int width = 0;    // the preview size
    int height = 0;
};

// Everything FinishGrab needs; made on the GUI thread, moved to the worker.
struct GrabInput {
    SettingsRecord settings;  // the main record's copy, watermark prepared
    int mode = 0;
    bool pictureInPicture = false;
    bool still = false;
    // False when a camera the mode needs has no controller, or a shown
    // picture the mode needs is empty: the grab gives nothing.
    bool ready = false;
    CameraPicture document, portrait, additional;
    // With still: the camera that takes it; its still goes into
    // document.picture before FinishGrab.
    std::weak_ptr<ICameraController> stillCamera;
};

struct GrabOutput {
    std::vector<cv::Mat> images;  // empty: nothing could be grabbed
    // Picture in picture writes its scaled crop rectangle into the main
    // record too; the GUI thread applies it.
    std::optional<SettingsRect> mainCutRect;
};

// GUI thread: copies of what the cameras of settings.DeviceMode show.
GrabInput FetchGrab(const SettingsRecord& settings, const std::shared_ptr<ICameraController>& document,
                    const std::shared_ptr<ICameraController>& portrait,
                    const std::shared_ptr<ICameraController>& additional);

// Any thread: fitting, pipelines and joining; with still, of the still the
// caller put in (none: an empty result).
GrabOutput FinishGrab(GrabInput& input);

// Left and right times the horizontal factor, top and bottom times the
// vertical one, each truncated toward zero.
RECT ScaleRect(RECT rect, double vertical, double horizontal);

// The upper picture above the lower one, both at the left edge, the rest
// white. type: CV_8UC1 (0) converts both inputs to grey in place first, or
// CV_8UC3 (16). Empty when either input is empty.
cv::Mat CombineTwoImages(cv::Mat& lower, cv::Mat& upper, int type);

// Upper left and upper right side by side in a band as high as the higher,
// both bottom-aligned, the lower picture below from column 0; white canvas.
// type as CombineTwoImages; empty when any input is empty.
cv::Mat CombineThreeImages(cv::Mat& lower, cv::Mat& upperRight, cv::Mat& upperLeft, int type);

// The horizontal and vertical factors that fit a picture, before any DPI
// correction; for tests and the grab alone.
struct FitFactors {
    double fx = 1.0;
    double fy = 1.0;
    bool resize = false;  // false: the picture keeps its size
};
// Multiplies fx by XDPI/REFDPI and fy by YDPI/REFDPI when REFDPI > 0.
FitFactors WithDpi(FitFactors f, const SettingsRecord& settings);
// A portrait or additional camera's picture (configured size cw x ch,
// preview w x h): a picture wider than tall takes (rx, ry), any other (ry, rx).
FitFactors SideCameraFactors(const cv::Mat& picture, int cw, int ch, int w, int h);
