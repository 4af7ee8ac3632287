#pragma once
// The overlay objects of the preview surface (the crop rectangle, the
// picture-in-picture box and the watermark) share this base: how the surface
// talks to an object. An object keeps its shape as points in picture pixels
// (floats) and gets mouse positions in canvas pixels (the picture scaled by
// the zoom) together with the zoom. It draws onto 8-bit BGR canvases.
//
// Objects are plain data: they take no lock. The surface that owns them is
// guarded by its display's lock, and every call reaches an object under it.
#include <optional>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

class CObjectContainer;

// Outline colour of every object: pure blue.
constexpr COLORREF kObjectColor = 0xFF0000;

// Mouse cursors an object asks for.
enum class CursorKind {
    Arrow,
    SizeNWSE,  // diagonal, top left to bottom right
    SizeNESW,  // diagonal, top right to bottom left
    SizeNS,
    SizeWE,
    SizeAll,   // four-way move
    Cross,
};

class CDrawObject {
public:
    explicit CDrawObject(int penWidth);
    virtual ~CDrawObject() = default;
    CDrawObject(const CDrawObject&) = delete;
    CDrawObject& operator=(const CDrawObject&) = delete;

    // Mouse input at canvas pixel (x, y); flags are the key flags and unused.
    // A press answers whether it took the object (selected it).
    virtual bool OnLButtonDown(unsigned flags, int x, int y, float zoom) = 0;
    virtual void OnMouseMove(unsigned flags, int x, int y, float zoom) = 0;
    virtual void OnLButtonUp(unsigned flags, int x, int y, float zoom) = 0;
    // Draws onto canvas, whose pixel (0, 0) is canvas pixel (source.left,
    // source.top); nothing outside the source rectangle's size is touched.
    virtual void Draw(cv::Mat& canvas, const RECT& source, float zoom) = 0;
    // Whether the object shows its own cursor at (x, y).
    virtual bool HasCursor(int x, int y, float zoom) const;
    virtual void Reserved5() {}
    virtual bool SetZoom(float zoom);
    // Stores the flag; answers the previous one.
    virtual bool Select(bool selected);
    // Turn every point with the picture (0, 0, W, H) before it turns:
    // clockwise (x, y) -> (H - 1 - y, x), counter-clockwise (y, W - 1 - x),
    // half round (W - 1 - x, H - 1 - y).
    virtual void Rotate90(int left, int top, int right, int bottom);
    virtual void Rotate270(int left, int top, int right, int bottom);
    virtual void Rotate180(int left, int top, int right, int bottom);
    // The bounding box in picture pixels.
    virtual RECT GetRect() const = 0;
    virtual void SetRect(int left, int top, int right, int bottom, bool keepAspect) = 0;

    bool IsSelected() const { return m_selected; }
    int PenWidth() const { return m_penWidth; }
    COLORREF Color() const { return m_color; }
    const std::vector<cv::Point2f>& Points() const { return m_points; }
    CObjectContainer* Owner() const { return m_owner; }
    void SetOwner(CObjectContainer* owner) { m_owner = owner; }

    // The cursor the object asked for since the last call, once; nothing
    // when it left the cursor alone.
    std::optional<CursorKind> TakeCursorRequest();

protected:
    void ShowCursor(CursorKind kind) { m_cursorRequest = kind; }

    bool m_selected = false;
    int m_penWidth;
    COLORREF m_color = kObjectColor;
    std::vector<cv::Point2f> m_points;
    CObjectContainer* m_owner = nullptr;

private:
    std::optional<CursorKind> m_cursorRequest;
};

// Extent of a point set; all zero for no points.
struct PointsExtent {
    float minX = 0;
    float maxX = 0;
    float minY = 0;
    float maxY = 0;
};
PointsExtent PointsBounds(const std::vector<cv::Point2f>& points);

// (min x, min y, max x, max y) of the points times zoom, each rounded half
// away from zero; all zero for no points.
RECT PointsRect(const std::vector<cv::Point2f>& points, float zoom);

// Picture position of canvas pixel (x, y): (x, y) / zoom, plus trunc(0.5 / zoom)
// on each axis below zoom 1.
cv::Point2f CanvasToImage(int x, int y, float zoom);

// The key grey that BlendKeyed leaves out (B, G, R).
constexpr unsigned char kKeyGrey = 100;

// For two BGR pictures in the same coordinates: every source pixel inside
// region and both pictures whose colour is not the key grey replaces the
// destination pixel by round(source x (1 - mix) + destination x mix).
void BlendKeyed(cv::Mat& destination, const cv::Mat& source, const RECT& region, float mix);
