/*
 * Shows a container's scene and feeds it mouse input. Each mouse handler calls the container under
 * the shared mutex, lets the lock go, then runs FlushInvalidation, which collects the cursor and
 * dirty rectangles and passes them to Qt. Qt later answers with paintEvent, which draws the scene
 * under the same mutex.
 */
#include "camera/ui/PreviewWidget.h"

#include <chrono>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "camera/display/CanvasPainting.h"
#include "camera/display/ObjectContainer.h"
#include "platform/Messages.h"

PreviewWidget::PreviewWidget(CObjectContainer& container, std::mutex& lock, QWidget* parent)
    : QWidget(parent), m_container(container), m_lock(lock)
{
    // Moves without a button pressed set the hit part and cursor of the
    // selected object, and the wheel zooms around the last position.
    setMouseTracking(true);
    // The surface paints every pixel of its client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Qt::CursorShape PreviewWidget::CursorShapeFor(CursorKind kind)
{
    switch (kind) {
    case CursorKind::SizeNWSE:
        return Qt::SizeFDiagCursor;
    case CursorKind::SizeNESW:
        return Qt::SizeBDiagCursor;
    case CursorKind::SizeNS:
        return Qt::SizeVerCursor;
    case CursorKind::SizeWE:
        return Qt::SizeHorCursor;
    case CursorKind::SizeAll:
        return Qt::SizeAllCursor;
    case CursorKind::Cross:
        return Qt::CrossCursor;
    case CursorKind::Arrow:
        break;
    }
    // Arrow and a value outside the enumeration both end here.
    return Qt::ArrowCursor;
}

void PreviewWidget::Apply(CursorKind cursor, const std::vector<RECT>& invalid)
{
    const Qt::CursorShape shape = CursorShapeFor(cursor);
    // Setting the cursor only on a change spares Qt the work on every mouse move.
    if (this->cursor().shape() != shape)
        setCursor(shape);
    for (const RECT& r : invalid)
        update(QRect(r.left, r.top, r.Width(), r.Height()));
}

// Rectangles and cursor are read in one locked block so that both describe the same state. The
// mutex is not recursive, so a caller must have released it first.
void PreviewWidget::FlushInvalidation()
{
    std::vector<RECT> invalid;
    CursorKind cursor;
    {
        std::lock_guard guard(m_lock);
        invalid = m_container.TakeInvalidRects();
        cursor = m_container.Cursor();
    }
    Apply(cursor, invalid);
}

void PreviewWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The clock starts just before the lock is requested, so the figure holds waiting time only,
    // no drawing.
    const auto asked = std::chrono::steady_clock::now();
    std::lock_guard guard(m_lock);
    m_paintLockWaitMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked).count();
    const cv::Mat& scene = m_container.DrawScene();
    // Without a usable scene the area must still be filled, because an opaque widget gets no
    // background from Qt. The guard stays held until the pixels are drawn.
    if (!CopyToScreenImage(scene, m_screenImage))
        painter.fillRect(rect(), Qt::white);
    else
        painter.drawImage(0, 0, m_screenImage);
}

void PreviewWidget::resizeEvent(QResizeEvent*)
{
    {
        std::lock_guard guard(m_lock);
        m_container.OnSize(width(), height());
        m_container.TakeInvalidRects();  // the whole widget repaints after a resize
    }
    // Asking for the full area makes up for the rectangles discarded above.
    update();
}

void PreviewWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    bool takeFocus = false;
    {
        std::lock_guard guard(m_lock);
        if (event->button() == Qt::LeftButton) {
            m_container.OnLButtonDown(0, p.x(), p.y());
            // Focus is decided under the lock but set after it: a left press takes it only while
            // zooming is enabled, a right press only when the container returns true.
            takeFocus = m_container.ZoomEnabled();
        } else if (event->button() == Qt::RightButton) {
            takeFocus = m_container.OnRButtonDown(0, p.x(), p.y());
        }
    }
    // The parent is told of every left press, whatever the container did with it.
    if (event->button() == Qt::LeftButton)
        platform::PostMessage(parentWidget(), WM_PREVIEW_CLICK, 0, 0);
    if (takeFocus)
        setFocus(Qt::MouseFocusReason);
    FlushInvalidation();
}

void PreviewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    {
        std::lock_guard guard(m_lock);
        if (event->button() == Qt::LeftButton)
            m_container.OnLButtonUp(0, p.x(), p.y());
        else if (event->button() == Qt::RightButton)
            m_container.OnRButtonUp(0, p.x(), p.y());
    }
    FlushInvalidation();
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    {
        std::lock_guard guard(m_lock);
        m_container.OnMouseMove(0, p.x(), p.y());
    }
    FlushInvalidation();
}

// Qt delivers the second press of a double click here instead of to mousePressEvent, so the parent
// gets one click message and one double-click message for the pair.
void PreviewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint p = event->position().toPoint();
    {
        std::lock_guard guard(m_lock);
        m_container.OnLButtonDblClk(0, p.x(), p.y());
    }
    platform::PostMessage(parentWidget(), WM_PREVIEW_DBLCLK, 0, 0);
    FlushInvalidation();
}

void PreviewWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint p = event->position().toPoint();
    {
        std::lock_guard guard(m_lock);
        // Qt gives the wheel angle in eighths of a degree; a common mouse notch is 120.
        m_container.OnMouseWheel(0, event->angleDelta().y(), p.x(), p.y());
    }
    FlushInvalidation();
    // An accepted wheel event does not travel on to the parent widget.
    event->accept();
}
