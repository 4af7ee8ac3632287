#pragma once
// The user's crop rectangle on the preview: drawn by a first drag, then moved
// by its body and resized by eight grips, optionally keeping its aspect
// ratio; always in picture pixels. The picture-in-picture box and the
// watermark build on it. Same threading as CDrawObject.
#include <vector>

#include "camera/display/DrawObject.h"

// Grips, clockwise from the top-left corner of the box (l, t, r, b) in canvas
// pixels: (l, t), ((l + r) / 2, t), (r - 1, t), (r - 1, (t + b) / 2),
// (r - 1, b - 1), ((l + r) / 2, b - 1), (l, b - 1), (l, (t + b) / 2).
std::vector<cv::Point> GripCentres(const RECT& box);
// Cursor of a hit: a grip's arrow, the four-way move for the body (-1);
// nothing for -2.
std::optional<CursorKind> GripCursor(int hit);
// (x, y) lies in the 21 x 21 square from grip - 10 to grip + 10.
bool NearGrip(cv::Point grip, int x, int y);
// Left and top inclusive, right and bottom exclusive.
bool InsideRect(const RECT& r, int x, int y);

// Hit values: the body, nothing, or a grip number 0..7.
constexpr int kHitBody = -1;
constexpr int kHitNone = -2;

class CTrackRectangle : public CDrawObject {
public:
    // Not defined (the first drag draws it), not selected, pen 3.
    CTrackRectangle();

    bool OnLButtonDown(unsigned flags, int x, int y, float zoom) override;
    void OnMouseMove(unsigned flags, int x, int y, float zoom) override;
    void OnLButtonUp(unsigned flags, int x, int y, float zoom) override;
    void Draw(cv::Mat& canvas, const RECT& source, float zoom) override;
    bool HasCursor(int x, int y, float zoom) const override;
    RECT GetRect() const override;
    // Two corners; defined at once; the selection stays as it was.
    void SetRect(int left, int top, int right, int bottom, bool keepAspect) override;

    // The outline and grips, only while selected; rebuilds the grip centres.
    virtual void DrawGrips(cv::Mat& canvas, const RECT& source, float zoom);
    // Moves (hit -1) or resizes by a grip (0..7) by the mouse step from
    // (lastX, lastY) to (x, y) in canvas pixels. A resize that leaves the box
    // narrower than 10 or no taller than 10 picture pixels is ignored unless
    // it grows the box.
    virtual void MoveResize(std::vector<cv::Point2f>& points, float zoom, int lastX, int lastY, int x, int y,
                            int hit);
    // As MoveResize, keeping the ratio of height to width; a box with no
    // width or no height resizes as MoveResize does.
    virtual void MoveResizeKeepAspect(std::vector<cv::Point2f>& points, float zoom, int lastX, int lastY, int x,
                                      int y, int hit);

    bool IsDefined() const { return m_defined; }
    bool KeepsAspect() const { return m_keepAspect; }
    int Hit() const { return m_hit; }
    const std::vector<cv::Point>& Grips() const { return m_grips; }

protected:
    // The part at (x, y): the last grip whose square holds it, else the body
    // when inside the box, else none.
    int HitAt(int x, int y, float zoom, const std::vector<cv::Point>& grips) const;
    // Before the first drag is done: the anchor and (x, y) become the
    // corners; false once the rectangle is defined.
    bool StretchRubberBand(int x, int y, float zoom);
    // The end of a first drag without a minimum size or clamping (the box and
    // the watermark), and the button state every release resets.
    void ReleasePlain(int x, int y, float zoom);
    // Asks the owner to repaint the box at zoom grown by `grow` pixels.
    void InvalidateGrown(float zoom, int grow) const;
    // max(|x - last x|, |y - last y|) + max(5, round(pen x zoom)) + 1.
    int MoveMargin(int x, int y, float zoom) const;

    bool m_keepAspect = false;
    bool m_defined = false;
    bool m_buttonDown = false;
    int m_lastX = 0;
    int m_lastY = 0;
    int m_hit = kHitNone;
    std::vector<cv::Point> m_grips;
};
