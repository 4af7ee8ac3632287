#pragma once
// The preview surface's state: the shown picture (BGR, picture pixels), its
// zoomed and panned view, the back buffer the widget paints, and the three
// overlay objects (crop rectangle, picture-in-picture box, watermark) it owns
// and routes the mouse to. On request it paints the box and the watermark
// into a full-resolution frame so that captures carry them.
//
// Not a widget and not locked: the display that owns it guards it with its
// mutex, and every call, from the widget on the GUI thread (painting, mouse)
// or from any other thread (frames, objects), is made under that lock. The
// surface never waits for the GUI thread: repaint requests are collected
// (TakeInvalidRects) and handed to the widget after the lock is released.
#include <memory>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "camera/display/DrawObject.h"
#include "camera/display/SubImageBox.h"
#include "camera/display/TrackRectangle.h"
#include "camera/display/WaterMarkObject.h"
#include "platform/Messages.h"
#include "platform/WinTypes.h"

// Raster operations for the overlay picture, with their Windows values.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;    // source OR destination
constexpr DWORD SRCAND = 0x008800C6;      // source AND destination
constexpr DWORD SRCINVERT = 0x00660046;   // source XOR destination
constexpr DWORD SRCERASE = 0x00440328;    // source AND NOT destination
constexpr DWORD NOTSRCCOPY = 0x00330008;  // NOT source
constexpr DWORD NOTSRCERASE = 0x001100A6; // NOT (source OR destination)
constexpr DWORD MERGEPAINT = 0x00BB0226;  // NOT source OR destination
constexpr DWORD DSTINVERT = 0x00550009;   // NOT destination

class CObjectContainer {
public:
    // No picture (zoom -1), fit scale 1, zoom enabled, a 0 x 0 client.
    CObjectContainer();
    ~CObjectContainer();
    CObjectContainer(const CObjectContainer&) = delete;
    CObjectContainer& operator=(const CObjectContainer&) = delete;

    // --- Window events (the widget forwards them; client pixels) ---

    // New client size: back buffer and canvases re-made, the view kept (fit
    // mode fits again; a zoomed view keeps its zoom and corner).
    void OnSize(int cx, int cy);
    // Composes the client area into the back buffer (cx x cy, BGR) and
    // answers it: white, the view, the box, the watermark, the crop
    // rectangle, the overlay picture. Empty for a 0-sized client.
    const cv::Mat& DrawScene();
    void OnLButtonDown(unsigned flags, int x, int y);
    void OnMouseMove(unsigned flags, int x, int y);
    void OnLButtonUp(unsigned flags, int x, int y);
    // Deselects the crop rectangle.
    void OnLButtonDblClk(unsigned flags, int x, int y);
    // With a crop rectangle: replaces it by a new one whose drag starts here;
    // false (ignored) without one.
    bool OnRButtonDown(unsigned flags, int x, int y);
    void OnRButtonUp(unsigned flags, int x, int y);
    // Zooms a step around the mouse (delta > 0 in, < 0 out) while zoom is
    // enabled, (x, y) lies in the client area and a picture is shown.
    void OnMouseWheel(unsigned flags, int delta, int x, int y);

    // --- Messages ---

    // Paints the box and the watermark (deselected, zoom 1) into a
    // full-resolution frame. 0; 1 (nothing drawn) for a null pointer or a
    // frame that is not 8-bit BGR with pixels.
    int OnDrawToImage(cv::Mat* frame);
    // wParam 0: 1. lParam 0: SetImage of the cv::Mat wParam points to.
    // Otherwise wParam points to packed BGR24 pixels, lParam's low word is
    // the width and the high word the height, for the box's SetPicture. 0.
    int OnSetImage(WPARAM wParam, LPARAM lParam);

    // --- Operations of the display ---

    // Shows a picture: 8-bit grey (shown grey) or BGR. The first picture,
    // or one of a new size, is shown whole and centred; later ones of the
    // same size keep zoom and pan. False, nothing changed, for an empty
    // picture or any other kind.
    bool SetImage(const cv::Mat& picture);
    // A new empty crop rectangle that the next drag draws (the old one goes).
    void CreateTrackRect();
    void SetTrackRect(const RECT& rect, bool keepAspect);
    void RemoveTrackRect();
    // The crop rectangle in picture pixels; false, out untouched, without one.
    bool GetTrackRect(RECT& out) const;
    bool SetSubImageRect(int left, int top, int right, int bottom);
    void RemoveSubImageBox();
    bool SetWaterMark(WaterMarkParams params);
    void RemoveWaterMark();
    // 0 the crop rectangle, 1 the box's rectangle (picture pixels);
    // false, out untouched, without that object or for another number.
    bool GetObjectInfo(int which, RECT& out) const;
    // 2 the watermark's record with its current box; false otherwise.
    bool GetObjectInfo(int which, WaterMarkParams& out) const;
    // A picture stretched over the shown view with a raster operation (the
    // values above; any other draws as SRCCOPY). An empty picture removes
    // it; false, nothing changed, for a picture that is not 8-bit grey or BGR.
    bool SetOverlayImage(DWORD rasterOperation, const cv::Mat& picture);

    // --- View ---
    void ZoomIn();
    void ZoomOut();
    void FitToWindow();
    // Turn the shown picture and the crop rectangle; the view keeps the
    // picture point at its centre. Nothing is rendered: the display's next
    // frame comes turned. True.
    bool RotateView90();
    bool RotateView270();
    bool RotateView180();
    // The wheel zooms only while enabled; switching it off also fits.
    void EnableZoom(bool enabled);
    bool ZoomEnabled() const { return m_zoomEnabled; }

    // --- Services to the objects ---

    // Repaint of a rectangle in canvas pixels, as client pixels.
    void InvalidateImageRect(const RECT& canvasRect);
    // Size of the shown picture; 0 x 0 without one.
    int ImageWidth() const { return m_image.cols; }
    int ImageHeight() const { return m_image.rows; }

    // --- For the widget ---

    // Client rectangles to repaint since the last call.
    std::vector<RECT> TakeInvalidRects();
    CursorKind Cursor() const { return m_cursor; }

    // --- State ---
    float Zoom() const { return m_zoom; }
    float FitScaleValue() const { return m_fitScale; }
    bool FitMode() const { return m_fitMode; }
    const RECT& SourceRect() const { return m_source; }
    const RECT& DestinationRect() const { return m_destination; }
    const cv::Mat& Image() const { return m_image; }
    const cv::Mat& ViewCanvas() const { return m_viewCanvas; }
    CDrawObject* ActiveObject() const { return m_active; }
    CTrackRectangle* TrackRect() const { return m_trackRect.get(); }
    CSubImageBox* SubImageBox() const { return m_subImageBox.get(); }
    CWaterMarkObject* WaterMark() const { return m_waterMark.get(); }

private:
    // Canvas position of a client point, and the zoom the objects get.
    cv::Point ToCanvas(int x, int y) const;
    float ObjectZoom() const;
    RECT ClientRect() const { return RECT{0, 0, m_clientWidth, m_clientHeight}; }
    bool InClient(int x, int y) const;
    cv::Point ClientCentre() const;
    // Collects a client rectangle to repaint; many pending collapse into
    // the whole client, so a surface nobody paints keeps no growing list.
    void AddInvalid(const RECT& r);
    void InvalidateClient() { AddInvalid(ClientRect()); }
    void InvalidateDestination() { AddInvalid(m_destination); }
    // Fit mode: zoom := fit scale (recomputed for the client first when
    // asked), the whole picture centred and rendered.
    void FitView(bool recomputeScale);
    void Render();
    // Re-anchors the view after a zoom change, renders and repaints.
    void ApplyZoom(cv::Point clientAnchor, cv::Point imageAnchor);
    void Pan(int x, int y);
    void ReleaseButton(int x, int y);
    bool RotateView(int quarterTurnsClockwise);
    // Replaces the crop rectangle by a new empty one and makes it active.
    void NewTrackRect();
    // Clears the active object when it is `object`.
    void Forget(const CDrawObject* object);

    int m_clientWidth = 0;
    int m_clientHeight = 0;
    cv::Mat m_backBuffer;
    CDrawObject* m_active = nullptr;  // one of the three below or null
    std::unique_ptr<CTrackRectangle> m_trackRect;
    std::unique_ptr<CSubImageBox> m_subImageBox;
    std::unique_ptr<CWaterMarkObject> m_waterMark;
    DWORD m_overlayRop = SRCCOPY;
    bool m_zoomEnabled = true;
    bool m_buttonDown = false;
    cv::Mat m_image;
    cv::Mat m_scratch;
    cv::Mat m_viewCanvas;
    RECT m_source;
    cv::Mat m_overlay;
    RECT m_destination;
    float m_zoom = -1.0f;
    float m_fitScale = 1.0f;
    bool m_fitMode = false;
    int m_lastX = 0;
    int m_lastY = 0;
    CursorKind m_cursor = CursorKind::Arrow;
    std::vector<RECT> m_invalid;
};
