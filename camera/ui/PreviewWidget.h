#pragma once
// The preview surface on screen: a widget that paints a CObjectContainer and
// forwards the mouse to it. The container belongs to the display, which
// guards it with a mutex; the widget takes that mutex for every call and
// never holds it while it talks to Qt, so threads that hand the display
// frames never wait for the GUI thread. GUI thread only.
#include <mutex>

#include <QImage>
#include <QWidget>

#include "camera/display/DrawObject.h"
#include "platform/WinTypes.h"

class CObjectContainer;

// Posted to the parent (wParam 0, lParam 0) at every left press on the
// preview, and at every left double click.
constexpr unsigned WM_PREVIEW_CLICK = WM_USER + 111;
constexpr unsigned WM_PREVIEW_DBLCLK = WM_USER + 102;

class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    // container and lock outlive the widget.
    PreviewWidget(CObjectContainer& container, std::mutex& lock, QWidget* parent = nullptr);

    // Repaints what the container asked to since the last events (after
    // changes made outside the widget's own event handlers).
    void FlushInvalidation();

    static Qt::CursorShape CursorShapeFor(CursorKind kind);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    // How long the last paint waited for the container's mutex.
    long long m_paintLockWaitMicroseconds = 0;

private:
    // After a forwarded event (lock released): the cursor and the repaints.
    void Apply(CursorKind cursor, const std::vector<RECT>& invalid);

    CObjectContainer& m_container;
    std::mutex& m_lock;
    QImage m_screenImage;  // the last scene in the screen's own format
};
