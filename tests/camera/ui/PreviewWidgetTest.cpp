/*
 * Sends made-up mouse and wheel events to a PreviewWidget and checks their effects: messages
 * posted to the parent, the state of the shared surface, the cursor and the painted pixels. Mouse
 * events are handled at once inside sendEvent, but messages to the parent are queued until
 * Posted() delivers them. Each test builds its own Preview, so no selection or message carries
 * over.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "camera/display/ObjectContainer.h"
#include "camera/ui/PreviewWidget.h"
#include "platform/Messages.h"

namespace {

// The display's window: records the messages posted to it.
class Parent : public QWidget {
public:
    std::vector<unsigned> messages;

protected:
    // AsMessage gives null for ordinary Qt events, which go on to QWidget. Both message parameters
    // must be 0 for every message that arrives.
    bool event(QEvent* e) override
    {
        if (const platform::MessageEvent* m = platform::AsMessage(e)) {
            EXPECT_EQ(m->wParam, 0u);
            EXPECT_EQ(m->lParam, 0);
            messages.push_back(m->message);
            return true;
        }
        return QWidget::event(e);
    }
};

// The order of the members matters. The widget refers to the surface and the lock and is a child
// of parent, so it is declared last and destroyed first; a parent destroyed before it would try to
// delete a member that was never on the heap.
struct Preview {
    Parent parent;
    CObjectContainer surface;
    std::mutex lock;
    PreviewWidget widget{surface, lock, &parent};

    Preview()
    {
        widget.resize(400, 300);
        // The widget is never shown, and Qt holds back the resize event of a hidden widget, so it
        // is sent by hand. The picture has the widget's size, which lets the tests use the same
        // coordinates for both.
        QResizeEvent resize(QSize(400, 300), QSize());
        QCoreApplication::sendEvent(&widget, &resize);
        surface.SetImage(cv::Mat(300, 400, CV_8UC3, cv::Scalar(40, 80, 120)));
    }
    // button is the one that changed, held are those down after the event: a move passes NoButton
    // first, a release leaves its own button out of held.
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent e(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &e);
    }
    void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        Mouse(QEvent::MouseButtonPress, at, button, button);
        Mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // Returns all messages since the Preview was built, not just the new ones.
    std::vector<unsigned> Posted()
    {
        QCoreApplication::sendPostedEvents(&parent);
        return parent.messages;
    }
};

} // namespace

TEST(PreviewWidget, ClickOnEmptyAreaStillPostsTheClick)
{
    Preview p;
    p.Click({200, 150});
    EXPECT_EQ(p.Posted(), std::vector<unsigned>{WM_PREVIEW_CLICK});
    EXPECT_EQ(WM_PREVIEW_CLICK, WM_USER + 111);
    // The list still holds the left click, so a size of 1 means that nothing was added.
    p.Click({10, 10}, Qt::RightButton);
    EXPECT_EQ(p.Posted().size(), 1u) << "the right button posts nothing";
}

TEST(PreviewWidget, DoubleClickDeselectsAndPosts)
{
    Preview p;
    p.surface.SetTrackRect(RECT{50, 50, 150, 150}, false);
    p.surface.TrackRect()->Select(true);
    p.Click({100, 100});
    // Qt reports a double click as press, release, double click, release. Comparing the whole list
    // shows that the last release posts no second click.
    p.Mouse(QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    p.Mouse(QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(p.surface.TrackRect()->IsSelected());
    EXPECT_EQ(p.Posted(), (std::vector<unsigned>{WM_PREVIEW_CLICK, WM_PREVIEW_DBLCLK}));
    EXPECT_EQ(WM_PREVIEW_DBLCLK, WM_USER + 102);
}

TEST(PreviewWidget, RightDragWithoutCropRectangleDoesNothing)
{
    Preview p;
    p.Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
    p.Mouse(QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::RightButton);
    p.Mouse(QEvent::MouseButtonRelease, {150, 120}, Qt::RightButton, Qt::NoButton);
    RECT crop;
    EXPECT_FALSE(p.surface.GetTrackRect(crop));
    EXPECT_EQ(p.surface.ActiveObject(), nullptr);

    p.surface.CreateTrackRect();
    p.surface.SetTrackRect(RECT{0, 0, 10, 10}, false);
    // The drag starts outside the old 10 x 10 rectangle and replaces it: its start and end points
    // become the corners 50, 50 and 150, 120.
    p.Mouse(QEvent::MouseButtonPress, {50, 50}, Qt::RightButton, Qt::RightButton);
    p.Mouse(QEvent::MouseMove, {150, 120}, Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(p.widget.cursor().shape(), Qt::CrossCursor) << "drawing a new rectangle";
    p.Mouse(QEvent::MouseButtonRelease, {150, 120}, Qt::RightButton, Qt::NoButton);
    ASSERT_TRUE(p.surface.GetTrackRect(crop));
    EXPECT_EQ(crop, (RECT{50, 50, 150, 120}));
}

// Mouse events keep coming after the object they might act on is gone. The second half is the
// harder case: the press at 150, 150 makes the box active, and it is removed with the button still
// down, so the move and the release arrive in the middle of a drag.
TEST(PreviewWidget, RemovedActiveObjectAndAMouseMove)
{
    Preview p;
    p.surface.CreateTrackRect();
    p.surface.RemoveTrackRect();
    p.Mouse(QEvent::MouseMove, {120, 80}, Qt::NoButton, Qt::NoButton);
    p.Click({120, 80});
    p.surface.SetSubImageRect(100, 100, 200, 200);
    const cv::Mat second(10, 10, CV_8UC3, cv::Scalar::all(9));
    p.surface.SubImageBox()->SetPicture(second.data, 10, 10);
    p.Mouse(QEvent::MouseButtonPress, {150, 150}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(p.surface.ActiveObject(), p.surface.SubImageBox());
    p.surface.RemoveSubImageBox();
    p.Mouse(QEvent::MouseMove, {160, 160}, Qt::NoButton, Qt::LeftButton);
    p.Mouse(QEvent::MouseButtonRelease, {160, 160}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(p.surface.ActiveObject(), nullptr);
}

TEST(PreviewWidget, CursorFollowsTheGripUnderTheMouse)
{
    Preview p;
    p.surface.SetTrackRect(RECT{100, 100, 300, 200}, false);
    p.surface.TrackRect()->Select(true);
    p.surface.DrawScene();  // places the grips
    struct Case {
        QPoint at;
        Qt::CursorShape shape;
    } const cases[] = {
        {{100, 100}, Qt::SizeFDiagCursor}, {{299, 100}, Qt::SizeBDiagCursor}, {{200, 100}, Qt::SizeVerCursor},
        {{100, 150}, Qt::SizeHorCursor},   {{200, 150}, Qt::SizeAllCursor},   {{380, 280}, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        p.Mouse(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(p.widget.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
}

TEST(PreviewWidget, PaintsThePictureAndZoomsWithTheWheel)
{
    Preview p;
    const QImage shot = p.widget.grab().toImage();
    // OpenCV stores blue, green, red and QColor takes red, green, blue, hence the reversed
    // numbers.
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(120, 80, 40));

    p.surface.SetImage(cv::Mat(600, 800, CV_8UC3, cv::Scalar(40, 80, 120)));
    // 800 x 600 fits into 400 x 300 at one half. An angle of 120 is one wheel notch, which brings
    // the zoom to 1. Both values are exact as floats.
    EXPECT_EQ(p.surface.Zoom(), 0.5f);
    p.Mouse(QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::NoButton);
    QWheelEvent wheel(QPointF(200, 150), p.widget.mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&p.widget, &wheel);
    EXPECT_EQ(p.surface.Zoom(), 1.0f);
}
