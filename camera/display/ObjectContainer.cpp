/*
 * Keeps one picture with its zoom and scroll position, and builds the scene shown in the client
 * area, overlay objects included. A new picture or view change renders into m_viewCanvas;
 * DrawScene copies that to m_scratch, lets the objects draw there and assembles m_backBuffer.
 * m_source is the visible part in canvas pixels and m_destination its place in the client area, so
 * both have to match m_zoom before rendering. A negative m_zoom means no view has been worked out
 * yet. Mouse input is turned into canvas pixels and goes to the objects first; a drag pans only
 * when no object claims the cursor. Changes collect invalid rectangles until TakeInvalidRects
 * fetches them.
 */
#include "camera/display/ObjectContainer.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include <opencv2/imgproc.hpp>

#include "camera/display/AreaResize.h"
#include "camera/display/CanvasPainting.h"
#include "camera/display/ViewGeometry.h"
#include "camera/frames/BGR24Data.h"

namespace {

QPainter::CompositionMode CompositionFor(DWORD rop)
{
    // Each GDI raster operation listed has a Qt mode with the same bit logic; any other code,
    // SRCCOPY among them, is drawn as a plain copy.
    switch (rop) {
    case SRCPAINT:
        return QPainter::RasterOp_SourceOrDestination;
    case SRCAND:
        return QPainter::RasterOp_SourceAndDestination;
    case SRCINVERT:
        return QPainter::RasterOp_SourceXorDestination;
    case SRCERASE:
        return QPainter::RasterOp_SourceAndNotDestination;
    case NOTSRCCOPY:
        return QPainter::RasterOp_NotSource;
    case NOTSRCERASE:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case MERGEPAINT:
        return QPainter::RasterOp_NotSourceOrDestination;
    case DSTINVERT:
        return QPainter::RasterOp_NotDestination;
    default:
        return QPainter::CompositionMode_Source;
    }
}

// The picture as BGR, or empty for a kind the surface does not show.
bool ToBgr(const cv::Mat& picture, cv::Mat& out)
{
    if (picture.type() != CV_8UC1 && picture.type() != CV_8UC3)
        return false;
    // Live frames of one size come again and again: the buffer stays.
    qvcam::ReserveFrame(out, picture.rows, picture.cols);
    if (picture.type() == CV_8UC1)
        cv::cvtColor(picture, out, cv::COLOR_GRAY2BGR);
    else
        picture.copyTo(out);
    return true;
}

} // namespace

CObjectContainer::CObjectContainer() = default;

CObjectContainer::~CObjectContainer()
{
    // m_active owns nothing; it points at one of the objects held by the unique pointers.
    m_active = nullptr;
}

cv::Point CObjectContainer::ToCanvas(int x, int y) const
{
    // With the destination starting at 100 and the source at 40, client x = 150 is canvas x = 90.
    return cv::Point(x - m_destination.left + m_source.left, y - m_destination.top + m_source.top);
}

float CObjectContainer::ObjectZoom() const
{
    // Before the first picture the zoom is -1; positions then map 1:1.
    return m_zoom > 0 ? m_zoom : 1.0f;
}

bool CObjectContainer::InClient(int x, int y) const
{
    return InsideRect(ClientRect(), x, y);
}

cv::Point CObjectContainer::ClientCentre() const
{
    return cv::Point(m_clientWidth / 2, m_clientHeight / 2);
}

void CObjectContainer::OnSize(int cx, int cy)
{
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    // An empty client area has no back buffer, and DrawScene then returns the empty picture at
    // once.
    if (cx > 0 && cy > 0)
        m_backBuffer.create(cy, cx, CV_8UC3);
    else
        m_backBuffer.release();
    m_clientWidth = cx;
    m_clientHeight = cy;
    // Large enough for any destination rectangle.
    const int width = std::max(1, cx), height = std::max(width, cy);
    m_scratch = cv::Mat(height, width, CV_8UC3, cv::Scalar::all(255));
    m_viewCanvas = cv::Mat(height, width, CV_8UC3, cv::Scalar::all(255));

    if (m_image.empty() || m_zoom < 0)
        return;
    // In fit mode the zoom follows the window. Otherwise the zoom stays, and only the two
    // rectangles are adapted below.
    if (m_fitMode) {
        FitView(true);
        return;
    }
    // Refreshed even though the zoom stays, since the zoom steps and FitToWindow use this stored
    // scale.
    m_fitScale = FitScale(m_image.cols, m_image.rows, cx, cy);
    const cv::Size scaled = ScaledSize(m_image.cols, m_image.rows, m_zoom);
    // A side smaller than the client is centred, a larger one fills it. A size of 600 in a client
    // of 800 gives 100 to 700. The source keeps its low edge and takes the same length, so the
    // drawing stays unscaled; the clamp afterwards deals with a source that now reaches past the
    // picture.
    auto place = [](int size, int client, int& dLow, int& dHigh, int sLow, int& sHigh) {
        if (size < client) {
            dLow = (client - size) / 2;
            dHigh = dLow + size;
        } else {
            dLow = 0;
            dHigh = client;
        }
        sHigh = sLow + (dHigh - dLow);
    };
    place(scaled.width, cx, m_destination.left, m_destination.right, m_source.left, m_source.right);
    place(scaled.height, cy, m_destination.top, m_destination.bottom, m_source.top, m_source.bottom);
    ClampSourceRect(m_image.cols, m_image.rows, m_zoom, m_source);
    RenderZoomed(m_image, m_zoom, m_viewCanvas, m_source);
}

void CObjectContainer::FitView(bool recomputeScale)
{
    // Without recomputing, m_fitScale has to belong to the present picture and client size.
    // OnSize, SetImage and RotateView see to that when either changes.
    if (recomputeScale)
        m_fitScale = FitScale(m_image.cols, m_image.rows, m_clientWidth, m_clientHeight);
    m_zoom = m_fitScale;
    m_fitMode = true;
    const ViewRects v = ComputeViewRects(m_image.cols, m_image.rows, m_zoom, ClientCentre(),
                                         cv::Point(m_image.cols / 2, m_image.rows / 2), ClientRect());
    m_source = v.source;
    m_destination = v.destination;
    // Rendering comes last because it needs the zoom set above.
    RenderFit(m_image, m_zoom, m_viewCanvas);
}

void CObjectContainer::Render()
{
    if (m_fitMode)
        RenderFit(m_image, m_zoom, m_viewCanvas);
    else
        RenderZoomed(m_image, m_zoom, m_viewCanvas, m_source);
}

bool CObjectContainer::SetImage(const cv::Mat& picture)
{
    // Checked before anything changes, so a refused picture leaves the old one and its view in
    // place. It also means ToBgr cannot fail below.
    if (picture.empty() || (picture.type() != CV_8UC1 && picture.type() != CV_8UC3))
        return false;
    // Another size makes the old zoom and scroll position meaningless, so the view is fitted anew.
    // Frames of the same size keep both and are only rendered again.
    if (m_image.rows != picture.rows || m_image.cols != picture.cols)
        m_zoom = -1.0f;
    ToBgr(picture, m_image);
    if (m_zoom >= 0) {
        Render();
    } else {
        FitView(true);
    }
    InvalidateClient();
    return true;
}

const cv::Mat& CObjectContainer::DrawScene()
{
    if (m_backBuffer.empty())
        return m_backBuffer;
    const RECT& d = m_destination;
    // The view is cut to the back buffer and the view canvas, as every copy below needs a
    // rectangle inside both.
    const int left = std::max(d.left, 0), top = std::max(d.top, 0);
    const int w = std::min({d.right - left, m_viewCanvas.cols, m_backBuffer.cols - left});
    const int h = std::min({d.bottom - top, m_viewCanvas.rows, m_backBuffer.rows - top});
    if (m_image.empty() || m_zoom < 0 || w < 1 || h < 1) {
        m_backBuffer.setTo(cv::Scalar::all(255));
        return m_backBuffer;
    }
    // White around the view; the view's own pixels are all drawn below.
    const int cw = m_backBuffer.cols, ch = m_backBuffer.rows;
    // Bands above, below, left and right. A 600 x 400 view at (100, 100) in an 800 x 600 client
    // leaves two bands of 800 x 100 and two of 100 x 400; empty bands are skipped.
    const cv::Rect around[] = {{0, 0, cw, top}, {0, top + h, cw, ch - top - h}, {0, top, left, h},
                               {left + w, top, cw - left - w, h}};
    for (const cv::Rect& r : around)
        if (r.width > 0 && r.height > 0)
            m_backBuffer(r).setTo(cv::Scalar::all(255));
    const cv::Rect corner(0, 0, w, h);
    m_viewCanvas(corner).copyTo(m_scratch(corner));
    // The view canvas stays as rendered; the objects draw on the copy.
    if (m_subImageBox)
        m_subImageBox->Draw(m_scratch, m_source, m_zoom);
    if (m_waterMark)
        m_waterMark->Draw(m_scratch, m_source, m_zoom);
    // Drawn last, the crop rectangle lies on top of the other two, although they are offered a
    // press before it.
    if (m_trackRect)
        m_trackRect->Draw(m_scratch, m_source, m_zoom);
    m_scratch(corner).copyTo(m_backBuffer(cv::Rect(left, top, w, h)));

    // The overlay is scaled to the visible view, not to the whole client area, and combined after
    // the objects, so it affects them too. The wrapped images borrow their pixels, so both
    // canvases have to live until the painter is gone at the end of this block.
    if (!m_overlay.empty()) {
        cv::Mat stretched;
        ResizeArea(m_overlay, stretched, cv::Size(w, h));
        QImage back = WrapCanvas(m_backBuffer);
        QPainter painter(&back);
        painter.setCompositionMode(CompositionFor(m_overlayRop));
        painter.drawImage(left, top, WrapCanvas(stretched));
    }
    return m_backBuffer;
}

void CObjectContainer::OnLButtonDown(unsigned flags, int x, int y)
{
    // Position and button are recorded even for a press outside the client area, because later
    // moves measure their distance from here.
    m_lastX = x;
    m_lastY = y;
    m_buttonDown = true;
    const cv::Point c = ToCanvas(x, y);
    const float zoom = ObjectZoom();
    if (!InClient(x, y))
        return;
    // The box and the watermark lie over the crop rectangle and get the press first.
    CDrawObject* const order[] = {m_subImageBox.get(), m_waterMark.get()};
    for (CDrawObject* object : order) {
        if (!object)
            continue;
        // The object that takes the press becomes the active one and the others lose their
        // selection, so at most one stays selected by a press.
        if (object->OnLButtonDown(flags, c.x, c.y, zoom)) {
            for (CDrawObject* other : {static_cast<CDrawObject*>(m_trackRect.get()),
                                       static_cast<CDrawObject*>(m_subImageBox.get()),
                                       static_cast<CDrawObject*>(m_waterMark.get())})
                if (other && other != object)
                    other->Select(false);
            m_active = object;
            return;
        }
        object->Select(false);
        InvalidateDestination();
    }
    // Reached only when neither object above took the press; both have been deselected by then. If
    // the crop rectangle declines too, m_active keeps its earlier value.
    if (m_trackRect) {
        if (m_trackRect->OnLButtonDown(flags, c.x, c.y, zoom)) {
            m_active = m_trackRect.get();
        } else {
            m_trackRect->Select(false);
            InvalidateDestination();
        }
    }
}

void CObjectContainer::OnMouseMove(unsigned flags, int x, int y)
{
    const cv::Point c = ToCanvas(x, y);
    const float zoom = ObjectZoom();
    bool objectCursor = false;
    if (m_active) {
        m_active->OnMouseMove(flags, c.x, c.y, zoom);
        // The request is taken even if HasCursor then says no, so an old one cannot turn up at a
        // later move; the arrow replaces it below.
        if (const auto cursor = m_active->TakeCursorRequest())
            m_cursor = *cursor;
        objectCursor = m_active->HasCursor(c.x, c.y, zoom);
    }
    if (!objectCursor) {
        m_cursor = CursorKind::Arrow;
        // Only the left button sets m_buttonDown, so dragging with the right one does not pan. In
        // fit mode there is nothing to scroll.
        if (m_buttonDown && !m_fitMode)
            Pan(x, y);
    }
    // Stored after Pan, which needs the previous position to get the distance moved.
    m_lastX = x;
    m_lastY = y;
}

void CObjectContainer::Pan(int x, int y)
{
    if (m_image.empty() || m_zoom < 0)
        return;
    // The source moves against the mouse so that the picture follows it: a drag from x = 100 to
    // 110 takes a left edge of 50 to 40.
    RECT moved{m_source.left + m_lastX - x, m_source.top + m_lastY - y, m_source.right + m_lastX - x,
               m_source.bottom + m_lastY - y};
    ClampSourceRect(m_image.cols, m_image.rows, m_zoom, moved);
    // At the picture's edge the clamp can give back the old rectangle, and nothing needs drawing.
    if (moved == m_source)
        return;
    // Gets the old source and the shift (50 - 40 = 10 in the example above), so m_source may
    // change only afterwards. m_scratch can serve as work space because DrawScene fills the part
    // it uses again.
    RenderPanned(m_image, m_zoom, m_viewCanvas, m_scratch, m_source, m_source.left - moved.left,
                 m_source.top - moved.top);
    m_source = moved;
    InvalidateDestination();
}

void CObjectContainer::ReleaseButton(int x, int y)
{
    // Shared by both buttons. The object stays active after the release, so it still gets moves
    // and can set the cursor while the mouse hovers.
    if (!m_active)
        return;
    const cv::Point c = ToCanvas(x, y);
    m_active->OnLButtonUp(0, c.x, c.y, ObjectZoom());
    InvalidateDestination();
}

void CObjectContainer::OnLButtonUp(unsigned, int x, int y)
{
    m_buttonDown = false;
    ReleaseButton(x, y);
}

void CObjectContainer::OnLButtonDblClk(unsigned, int, int)
{
    if (m_trackRect) {
        m_trackRect->Select(false);
        InvalidateDestination();
    }
}

bool CObjectContainer::OnRButtonDown(unsigned flags, int x, int y)
{
    // Without a crop rectangle the press is not handled. With one, a fresh rectangle replaces it
    // and gets this same press, so the drag that follows shapes the new one.
    if (!m_trackRect)
        return false;
    NewTrackRect();
    m_lastX = x;
    m_lastY = y;
    const cv::Point c = ToCanvas(x, y);
    m_trackRect->OnLButtonDown(flags, c.x, c.y, ObjectZoom());
    return true;
}

void CObjectContainer::OnRButtonUp(unsigned, int x, int y)
{
    ReleaseButton(x, y);
}

void CObjectContainer::OnMouseWheel(unsigned, int delta, int x, int y)
{
    if (!m_zoomEnabled || !InClient(x, y) || m_image.empty() || m_zoom < 0 || !InClient(m_lastX, m_lastY))
        return;
    // The picture point under the mouse is to stay put while zooming. The anchor is the last
    // position from a press or move, with x and y serving only for the check above; outside the
    // view, the centres are used.
    cv::Point clientAnchor = ClientCentre();
    cv::Point imageAnchor(m_image.cols / 2, m_image.rows / 2);
    if (InsideRect(m_destination, m_lastX, m_lastY)) {
        clientAnchor = cv::Point(m_lastX, m_lastY);
        // With source left 200, destination left 0, mouse at 100 and zoom 0.5 this is picture
        // column 600. It has to be computed before the step, with the zoom the rectangles belong
        // to.
        imageAnchor = cv::Point(RoundHalfAway((m_source.left - m_destination.left + m_lastX) / m_zoom),
                                RoundHalfAway((m_lastY - m_destination.top + m_source.top) / m_zoom));
    }
    if (delta > 0)
        ZoomStepIn(m_zoom, m_fitMode, m_fitScale);
    else if (delta < 0)
        ZoomStepOut(m_zoom, m_fitMode, m_fitScale);
    ApplyZoom(clientAnchor, imageAnchor);
}

void CObjectContainer::ApplyZoom(cv::Point clientAnchor, cv::Point imageAnchor)
{
    // Expects m_zoom to be the new value already. The rectangles are set before Render, which
    // reads m_source outside fit mode.
    const ViewRects v =
        ComputeViewRects(m_image.cols, m_image.rows, m_zoom, clientAnchor, imageAnchor, ClientRect());
    m_source = v.source;
    m_destination = v.destination;
    Render();
    InvalidateClient();
}

void CObjectContainer::ZoomIn()
{
    if (m_image.empty() || m_zoom < 0)
        return;
    // The picture point in the middle of the view, taken before the zoom changes: a source from
    // 300 to 700 at zoom 0.5 gives column 1000.
    const cv::Point centre(RoundHalfAway(((m_source.left + m_source.right) / 2) / m_zoom),
                           RoundHalfAway(((m_source.top + m_source.bottom) / 2) / m_zoom));
    if (ZoomStepIn(m_zoom, m_fitMode, m_fitScale))
        ApplyZoom(ClientCentre(), centre);
}

void CObjectContainer::ZoomOut()
{
    if (m_image.empty() || m_zoom < 0)
        return;
    const cv::Point centre(RoundHalfAway(((m_source.left + m_source.right) / 2) / m_zoom),
                           RoundHalfAway(((m_source.top + m_source.bottom) / 2) / m_zoom));
    if (ZoomStepOut(m_zoom, m_fitMode, m_fitScale))
        ApplyZoom(ClientCentre(), centre);
}

void CObjectContainer::FitToWindow()
{
    if (m_image.empty() || m_zoom < 0)
        return;
    FitView(false);
    InvalidateClient();
}

void CObjectContainer::EnableZoom(bool enabled)
{
    m_zoomEnabled = enabled;
    // With zooming off the wheel does nothing, so the view goes back to the whole picture.
    if (!enabled)
        FitToWindow();
}

bool CObjectContainer::RotateView90()
{
    return RotateView(1);
}

bool CObjectContainer::RotateView270()
{
    return RotateView(3);
}

bool CObjectContainer::RotateView180()
{
    return RotateView(2);
}

bool CObjectContainer::RotateView(int quarterTurnsClockwise)
{
    if (m_image.empty() || m_zoom < 0)
        return true;
    // The size before the turn; both the crop rectangle and the new centre are computed from it
    // after m_image may have been replaced.
    const int w0 = m_image.cols, h0 = m_image.rows;
    const int ix = RoundHalfAway(((m_source.left + m_source.right) / 2) / m_zoom);
    const int iy = RoundHalfAway(((m_source.top + m_source.bottom) / 2) / m_zoom);
    cv::Point centre;
    switch (quarterTurnsClockwise) {
    case 1:
        if (m_trackRect)
            m_trackRect->Rotate90(0, 0, w0, h0);
        m_image = RotateImage90(m_image);
        // The middle of the view turns by the same formula as the object points: in a picture 480
        // high, (100, 50) goes to (429, 100).
        centre = cv::Point(h0 - 1 - iy, ix);
        break;
    case 3:
        if (m_trackRect)
            m_trackRect->Rotate270(0, 0, w0, h0);
        m_image = RotateImage270(m_image);
        centre = cv::Point(iy, w0 - 1 - ix);
        break;
    default:
        if (m_trackRect)
            m_trackRect->Rotate180(0, 0, w0, h0);
        m_image = RotateImage180(m_image);
        centre = cv::Point(w0 - 1 - ix, h0 - 1 - iy);
        break;
    }
    // A quarter turn swaps the sides, so the fitting scale can change. A zoom chosen by the user
    // is kept.
    m_fitScale = FitScale(m_image.cols, m_image.rows, m_clientWidth, m_clientHeight);
    if (m_fitMode)
        m_zoom = m_fitScale;
    const ViewRects v = ComputeViewRects(m_image.cols, m_image.rows, m_zoom, ClientCentre(), centre, ClientRect());
    m_source = v.source;
    m_destination = v.destination;
    return true;
}

int CObjectContainer::OnDrawToImage(cv::Mat* frame)
{
    if (!frame || frame->empty() || frame->type() != CV_8UC3)
        return 1;
    if (m_subImageBox)
        m_subImageBox->DrawIntoImage(*frame);
    if (m_waterMark) {
        // Saved frames never carry selection marks.
        const bool selected = m_waterMark->Select(false);
        // At zoom 1 with the whole frame as source, canvas pixels and picture pixels are the same.
        // The crop rectangle is not drawn into frames at all.
        m_waterMark->Draw(*frame, RECT{0, 0, frame->cols, frame->rows}, 1.0f);
        m_waterMark->Select(selected);
    }
    return 0;
}

int CObjectContainer::OnSetImage(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 0)
        return 1;
    // lParam decides what wParam points at: zero means a cv::Mat, anything else raw pixels for the
    // box with the width in the low 16 bits and the height in the next 16. 0x01E00280 is 640 x
    // 480. A picture SetImage refuses still answers 0.
    if (lParam == 0) {
        SetImage(*reinterpret_cast<const cv::Mat*>(wParam));
        return 0;
    }
    const int width = static_cast<int>(lParam & 0xFFFF), height = static_cast<int>((lParam >> 16) & 0xFFFF);
    if (m_subImageBox)
        m_subImageBox->SetPicture(reinterpret_cast<const unsigned char*>(wParam), width, height);
    return 0;
}

void CObjectContainer::Forget(const CDrawObject* object)
{
    // Has to run before the object is destroyed, or the next mouse move would reach a dead
    // pointer.
    if (m_active == object)
        m_active = nullptr;
}

void CObjectContainer::NewTrackRect()
{
    // The new rectangle takes the mouse from whichever object was active, the box and watermark
    // included.
    auto fresh = std::make_unique<CTrackRectangle>();
    fresh->SetOwner(this);
    m_active = fresh.get();  // before the old one goes
    m_trackRect = std::move(fresh);
    InvalidateDestination();
}

void CObjectContainer::CreateTrackRect()
{
    NewTrackRect();
}

void CObjectContainer::SetTrackRect(const RECT& rect, bool keepAspect)
{
    NewTrackRect();
    m_trackRect->SetRect(rect.left, rect.top, rect.right, rect.bottom, keepAspect);
}

void CObjectContainer::RemoveTrackRect()
{
    Forget(m_trackRect.get());
    m_trackRect.reset();
    InvalidateDestination();
}

bool CObjectContainer::GetTrackRect(RECT& out) const
{
    if (!m_trackRect)
        return false;
    out = m_trackRect->GetRect();
    return true;
}

bool CObjectContainer::SetSubImageRect(int left, int top, int right, int bottom)
{
    // An existing box is moved, not replaced, so m_active stays valid if it points there.
    if (!m_subImageBox) {
        m_subImageBox = std::make_unique<CSubImageBox>();
        m_subImageBox->SetOwner(this);
    }
    m_subImageBox->SetRect(left, top, right, bottom, false);
    InvalidateDestination();
    return true;
}

void CObjectContainer::RemoveSubImageBox()
{
    Forget(m_subImageBox.get());
    m_subImageBox.reset();
    InvalidateDestination();
}

bool CObjectContainer::SetWaterMark(WaterMarkParams params)
{
    if (!m_waterMark) {
        m_waterMark = std::make_unique<CWaterMarkObject>();
        m_waterMark->SetOwner(this);
    }
    m_waterMark->SetParams(params);
    InvalidateDestination();
    return true;
}

void CObjectContainer::RemoveWaterMark()
{
    Forget(m_waterMark.get());
    m_waterMark.reset();
    InvalidateDestination();
}

bool CObjectContainer::GetObjectInfo(int which, RECT& out) const
{
    // The numbers are 0 for the crop rectangle, 1 for the box and 2 for the watermark, which has
    // its own overload. On false, out is untouched.
    if (which == 0)
        return GetTrackRect(out);
    if (which == 1 && m_subImageBox) {
        out = m_subImageBox->GetRect();
        return true;
    }
    return false;
}

bool CObjectContainer::GetObjectInfo(int which, WaterMarkParams& out) const
{
    if (which != 2 || !m_waterMark)
        return false;
    m_waterMark->GetParams(out);
    return true;
}

bool CObjectContainer::SetOverlayImage(DWORD rasterOperation, const cv::Mat& picture)
{
    if (picture.empty()) {
        m_overlay.release();
        InvalidateDestination();
        return true;
    }
    // Converted into a separate picture first, so a refused kind leaves the present overlay and
    // its operation as they were.
    cv::Mat overlay;
    if (!ToBgr(picture, overlay))
        return false;
    m_overlay = overlay;
    m_overlayRop = rasterOperation;
    InvalidateDestination();
    return true;
}

void CObjectContainer::InvalidateImageRect(const RECT& r)
{
    // The reverse of ToCanvas: with destination 100 and source 40, canvas x = 90 becomes client x
    // = 150.
    const int dx = m_destination.left - m_source.left, dy = m_destination.top - m_source.top;
    AddInvalid(RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy});
}

void CObjectContainer::AddInvalid(const RECT& r)
{
    constexpr size_t kMaxPending = 32;
    // A full list shrinks to one rectangle over the whole client area. That covers r as far as it
    // is visible, so r itself is not added.
    if (m_invalid.size() >= kMaxPending) {
        m_invalid.assign(1, ClientRect());
        return;
    }
    m_invalid.push_back(r);
}

std::vector<RECT> CObjectContainer::TakeInvalidRects()
{
    std::vector<RECT> taken;
    // The swap empties the list, so each rectangle is handed out once.
    taken.swap(m_invalid);
    return taken;
}
