#pragma once
// The watermark on the preview: one line (the capture time, the user's text,
// both, or a picture file) in a colour, size and transparency, which the user
// drags to another place and turns by dragging a corner. A capture gets it at
// full resolution without selection marks. WaterMarkParams carries the
// settings from the main window to the camera layer and the object's place
// back. Same threading as CDrawObject. Text needs a QGuiApplication (fonts):
// without one a text measures 0 x 0 and nothing is drawn.
#include <functional>
#include <string>

#include <opencv2/core/mat.hpp>

#include "camera/display/TrackRectangle.h"

struct WaterMarkParams {
    COLORREF Color = 0;  // text colour: red in the low byte, blue in the third
    int Mode = 0;        // 0 text only, 1 picture file, 2 time only, 3 time and text
    // In picture pixels. Given: the area in whose centre the watermark is
    // placed; read back: the object's current bounding box.
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    std::wstring Text;     // the text; in mode 1 the picture file's path
    int Transparency = 0;  // percent, 0 opaque to 100 invisible
    int Size = 0;          // font height in pixels
    float Angle = 0;       // radians; positive turns clockwise on screen
};

// The line the watermark shows now: mode 2 the local time
// "YYYY/MM/DD-hh:mm:ss" (platform::GetClock()), 0 the text, 3 the time, two
// blanks and the text; any other mode nothing.
std::wstring ComposeWaterMarkText(const WaterMarkParams& params);

// Width and height of the content in pixels. Modes 0, 2, 3: the extent of
// `text` in the "Arial" face of height params.Size. Mode 1: the picture file
// named by params.Text (at most 127 bytes in the narrow encoding), read in
// colour into *sourcePicture (emptied when it cannot be read; may be null).
// (0, 0) for anything that cannot be measured.
cv::Size MeasureWaterMark(const WaterMarkParams& params, const std::wstring& text, cv::Mat* sourcePicture);

// Paints colour into canvas wherever the grey mask, placed with its corner at
// `at` (canvas pixels), is not 0: round(colour x (1 - t) + canvas x t) per
// channel, with t = transparency in 0..1. Parts outside the canvas are left out.
void BlendWaterMarkText(cv::Mat& canvas, const cv::Mat& mask, cv::Point at, COLORREF color, double transparency);

// Even-odd rule with a ray to the right.
bool PointInPolygon(int x, int y, const std::vector<cv::Point>& polygon);

// Largest side of the square the content is turned in; beyond it (a font or
// picture far larger than any frame) nothing is drawn.
constexpr int kMaxWaterMarkSide = 8192;

class CWaterMarkObject : public CTrackRectangle {
public:
    using Measure = std::function<cv::Size(const WaterMarkParams&, const std::wstring&, cv::Mat*)>;

    // Defined, not selected, pen 3, no points. `measure` sizes the content
    // (tests give a fixed size).
    explicit CWaterMarkObject(Measure measure = MeasureWaterMark);

    // Stores the record and places the box, with a 20-pixel margin for text,
    // in the centre of the record's area turned by its angle. Content that
    // measures 0 x 0 (an empty text, an unreadable file) leaves the box where
    // it was and shows nothing.
    void SetParams(const WaterMarkParams& params);
    // The record, with the area set to the current bounding box.
    void GetParams(WaterMarkParams& out) const;

    bool OnLButtonDown(unsigned flags, int x, int y, float zoom) override;
    void OnMouseMove(unsigned flags, int x, int y, float zoom) override;
    void OnLButtonUp(unsigned flags, int x, int y, float zoom) override;
    void Draw(cv::Mat& canvas, const RECT& source, float zoom) override;
    // The outline through the four corners and a round grip on each.
    void DrawGrips(cv::Mat& canvas, const RECT& source, float zoom) override;
    // Body (-1): moves; a corner (0..3): turns about the centre by the angle
    // the mouse swept, the box keeping its size.
    void MoveResize(std::vector<cv::Point2f>& points, float zoom, int lastX, int lastY, int x, int y,
                    int hit) override;

    // Turns the content by the angle into the cached shape; rebuilt only when
    // the zoom or angle moved by 0.01 or more or the text changed.
    void RenderWaterMark(float zoom);

    const std::wstring& CurrentText() const { return m_currentText; }
    float Angle() const { return m_params.Angle; }

private:
    // The mask (and picture) of the shape scaled by the rendered zoom, for the
    // part of it inside `window` (scaled-shape pixels).
    void ScaleWindow(const cv::Rect& window);

    Measure m_measure;
    WaterMarkParams m_params;
    float m_renderedZoom = -1.0f;
    float m_renderedAngle = 0.0f;
    std::wstring m_renderedText;
    std::wstring m_currentText;
    cv::Mat m_source;  // mode 1: the picture read from the file
    // The content turned by the angle at zoom 1, and its size at the zoom.
    cv::Mat m_turnedPicture;
    cv::Mat m_turnedMask;
    cv::Size m_scaledSize;
    cv::Rect m_inked;  // the part of the scaled shape that can be inked
    // The visible part of the scaled shape, as last made.
    cv::Mat m_picture;
    cv::Mat m_mask;
    cv::Rect m_window;
    bool m_windowStale = true;
};
