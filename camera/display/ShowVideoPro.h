#pragma once
// A display: one camera shown live in a window, with an optional
// picture-in-picture picture from a second camera. Sources write frames into
// its incoming buffers; its decode thread turns them into BGR pictures, its
// render thread cuts the margins, turns them by the rotation, draws the
// outlines of the documents on the desk and hands them to the preview
// surface its window paints. Any thread may ask it for the current frame,
// the cut-out documents or the frame with its overlays.
//
// Every operation may be called from any thread unless it says otherwise,
// and none waits for the GUI thread: each takes the display lock, does its
// work and answers. Settings change at the next frame.
//
// IShowHWnd answers the display's window; CShowVideoPro is the display as
// its users see it (CShowVideoThread implements it).
#include <atomic>
#include <vector>

#include <opencv2/core.hpp>

#include "camera/display/WaterMarkObject.h"
#include "camera/frames/FrameBuffer.h"
#include "platform/WinTypes.h"

class QObject;
class QWidget;

// 0, 90, 180 or 270 for a multiple of 90 (-90 gives 270, 450 gives 90); -1
// for any other angle.
inline int NormalizeRotation(int angle)
{
    return angle % 90 != 0 ? -1 : (angle % 360 + 360) % 360;
}

// The minimum-area ratio of live document detection until EnableAutoCut
// gives another.
constexpr float kDefaultDetectRatio = 0.03f;

class IShowHWnd {
public:
    virtual ~IShowHWnd() = default;
    // The display window's widget; null while the display has no window.
    virtual QWidget* GetHWnd() const = 0;
};

// What each stage of a display did, for the probe. Counts since creation.
struct DisplayStatistics {
    long decoded[2] = {0, 0};  // frames decoded, per channel
    long shown = 0;            // channel-0 frames handed to the surface
    // Dropped by the decode stage: MJPG frames over the frame-rate limit,
    // and frames that do not decode, have an impossible size or an unknown
    // subtype.
    long limitDrops = 0;
    long badDrops = 0;
    // Dropped by the render stage: frames turned the old way when the
    // rotation changed meanwhile.
    long staleDrops = 0;
    // Dropped by the window: frames replaced on the surface before the
    // window painted them.
    long unpaintedDrops = 0;
    double threadCpuSeconds = 0;        // decode and render threads together
    long paints = 0;                    // window paints
    double longestFrameBlockMs = 0;     // see DisplayScene
    double longestBlockLockWaitMs = 0;  // of it, waiting for the display lock
    double longestBlockCpuMs = 0;       // of it, on the CPU
    long longestBlockFaults = 0;        // page faults during it
    long longestBlockPreemptions = 0;   // times the GUI thread was preempted in it
    long longestBlockSleeps = 0;        // times it waited of itself in it
    double longestPaintCpuMs = 0;       // the longest on-CPU paint
    long slowPaints = 0;                // paints that blocked over 16 ms
};

class CShowVideoPro : public IShowHWnd {
public:
    ~CShowVideoPro() override = default;

    // GUI thread only. Makes the display window through the installed
    // factory (a child of parent, a widget, at the rectangle; top-level
    // without one) and starts the frame threads; a second call replaces the
    // window. False, after telling the user through the notifier, when no
    // window can be made (no factory installed, or not on the GUI thread).
    virtual bool CreateShowWindow(QObject* parent, int left, int top, int right, int bottom) = 0;

    // Shrinks r by the cut margins when all four are set (>= 0); leaves r
    // as it was when they are not, or when they would leave nothing.
    virtual void ApplyCutMargins(RECT* r) = 0;
    // Frames turn clockwise by angle from the next frame on, and the view
    // with its crop rectangle turns with them. A multiple of 90 (negative
    // ones too) becomes 0, 90, 180 or 270. False, nothing changed, for any
    // other angle or while there is no window.
    virtual bool SetRotation(int angle) = 0;
    // Margins in frame pixels, each rounded to the nearest multiple of 4
    // (10 -> 12, 1 -> 0, 2 -> 4, -1 -> 0); one that rounds below 0 unsets
    // them all.
    virtual void SetCutMargins(int left, int top, int right, int bottom) = 0;

    // Automatic cut: documents are detected with ratio (see
    // DrawDocumentOutline), outlined in blue and cut out by GetCutImages;
    // multi finds several. Turning it on removes the crop rectangle; turning
    // it off forgets the documents.
    virtual void EnableAutoCut(bool on, bool multi, float ratio) = 0;
    // outlineOnly: outlines in green, without automatic cut.
    virtual void SetAutoCutParams(bool outlineOnly, bool multi, float ratio) = 0;

    // show: automatic cut goes off and a new empty crop rectangle waits for
    // the user's drag; otherwise the crop rectangle goes.
    virtual void ShowTrackRectangle(bool show) = 0;
    // The crop rectangle in frame pixels; false without one (or a window).
    virtual bool GetTrackRect(RECT* out) = 0;
    // Left and top below 0 become 0. False without a window.
    virtual bool SetTrackRect(int left, int top, int right, int bottom, bool keepAspect) = 0;

    // GUI thread only. Show answers true.
    virtual bool Show(bool show) = 0;
    virtual void MoveShowWindow(int left, int top, int right, int bottom) = 0;

    // Deep copies: the last frame (margins cut, turned, without outlines)
    // and the last picture-in-picture frame; empty before the first.
    virtual cv::Mat GetFrame() = 0;
    virtual cv::Mat GetSecondFrame() = 0;
    // The last frame's size, without copying it; empty before the first.
    virtual cv::Size GetFrameSize() = 0;
    // The frame with the picture-in-picture box and the watermark drawn in,
    // cut: every document automatic cut found, else the part inside the
    // crop rectangle (nothing when it lies wholly outside), else the whole
    // picture. Empty before the first frame.
    virtual std::vector<cv::Mat> GetCutImages() = 0;

    // The picture-in-picture box, in frame pixels. False without a window
    // (and GetSubImageRect without a box).
    virtual bool SetSubImageRect(int left, int top, int right, int bottom) = 0;
    virtual bool GetSubImageRect(RECT* out) = 0;
    virtual void RemoveSubImageBox() = 0;
    virtual bool SetWaterMark(WaterMarkParams params) = 0;
    virtual bool GetWaterMark(WaterMarkParams* out) = 0;
    virtual void RemoveWaterMark() = 0;
    // A picture over the view with a raster operation (ObjectContainer.h).
    // False without a window.
    virtual bool SetOverlayImage(cv::Mat image, DWORD rasterOperation) = 0;
    virtual void EnableZoom(bool on) = 0;
    virtual void Zoom(bool zoomIn) = 0;

    // The frame with the picture-in-picture box and the watermark (no
    // outlines, no crop rectangle), 8-bit BGR, contiguous, top row first;
    // empty before the first frame. GetRecordFrame answers it only while
    // the recording flag is set, else empty.
    virtual cv::Mat GetFrameImage() = 0;
    virtual cv::Mat GetRecordFrame() = 0;

    virtual DisplayStatistics Statistics() const = 0;

    // The sources' frame sinks: channel 0 the main camera, 1 the
    // picture-in-picture camera (FrameBuffer.h's protocol).
    CFrameBuffer incomingBuffers[2];
    // Decoded BGR frames from the decode thread to the render thread.
    CFrameBuffer workingBuffers[2];

    std::atomic<bool> autoCutOn{false};
    std::atomic<bool> outlineOnly{false};
    std::atomic<bool> multiDocument{false};
    std::atomic<float> detectRatio{kDefaultDetectRatio};
    // Set while a recording takes frames through GetRecordFrame.
    std::atomic<bool> recording{false};
    // Frames per second MJPG decoding may reach on each channel; -1 none.
    std::atomic<int> frameRateLimit{-1};
};
