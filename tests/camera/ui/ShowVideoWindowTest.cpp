/*
 * Tests the live display window from creation to destruction: placement, painting, paint
 * statistics, and the two orders in which the display and its widget can go away. The tests run on
 * the GUI thread with no event loop running, so ServeUntil handles events while they wait for a
 * frame or a paint. Frames enter through Feed, and results are read from the display's statistics,
 * the DisplayScene or a grab of the widget.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "camera/CameraUiHooks.h"
#include "camera/display/ShowVideoThread.h"
#include "camera/ui/InstallCameraUi.h"
#include "camera/ui/ShowVideoWindow.h"

namespace {

// Serves the GUI thread's events until done() holds (at most 10 s).
template <typename Done>
bool ServeUntil(Done done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Puts one packed BGR frame into the display's main channel.
void Feed(CShowVideoPro& display, const cv::Mat& frame)
{
    // The buffer must be free before it is filled again. A failed assertion leaves Feed only, and
    // the calling test goes on. The length is in bytes, three a pixel: a 400 x 300 frame gives
    // 360000.
    ASSERT_TRUE(ServeUntil([&] { return display.incomingBuffers[0].IsFree(); }));
    display.incomingBuffers[0].SetData(frame.data, static_cast<int>(frame.total() * 3), frame.cols, frame.rows,
                                       SUBTYPE_PACKED_BGR24);
}

// Installs the hooks for each test and empties them after it. Displays local to a test body are
// destroyed before the hooks go.
class ShowVideoWindowTest : public ::testing::Test {
protected:
    ShowVideoWindowTest() { InstallCameraUi(); }
    ~ShowVideoWindowTest() override { SetCameraUiHooks({}); }
};

TEST_F(ShowVideoWindowTest, ChildAtTheRectangleOrTopLevelWithoutParent)
{
    QWidget parent;
    parent.resize(800, 600);
    parent.show();
    CShowVideoThread child;
    // The numbers are left, top, right and bottom, not a size: 330 - 10 and 260 - 20 give 320 x
    // 240. MoveShowWindow takes them the same way.
    ASSERT_TRUE(child.CreateShowWindow(&parent, 10, 20, 330, 260));
    QWidget* widget = child.GetHWnd();
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowTitle(), "ShowVideoWindow");
    EXPECT_EQ(widget->parentWidget(), &parent);
    EXPECT_EQ(widget->geometry(), QRect(10, 20, 320, 240));
    EXPECT_TRUE(widget->isVisible());

    child.MoveShowWindow(50, 60, 250, 210);
    EXPECT_EQ(widget->geometry(), QRect(50, 60, 200, 150));
    EXPECT_TRUE(child.Show(false));
    EXPECT_FALSE(widget->isVisible());

    CShowVideoThread top;
    ASSERT_TRUE(top.CreateShowWindow(nullptr, 100, 100, 420, 340));
    EXPECT_TRUE(top.GetHWnd()->isWindow());
    EXPECT_EQ(top.GetHWnd()->size(), QSize(320, 240));
}

TEST_F(ShowVideoWindowTest, FramesArePaintedAndMeasured)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    CShowVideoThread display;
    ASSERT_TRUE(display.CreateShowWindow(&parent, 0, 0, 400, 300));
    const cv::Mat frame(300, 400, CV_8UC3, cv::Scalar(40, 80, 160));
    Feed(display, frame);
    // Both counts are awaited, since a frame taken in and a paint of the window are counted apart.
    ASSERT_TRUE(ServeUntil([&] { return display.Statistics().shown == 1 && display.Statistics().paints > 0; }));
    const QImage shot = display.GetHWnd()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(200, 150), QColor(160, 80, 40));
    EXPECT_GT(display.Statistics().longestFrameBlockMs, 0.0);
    EXPECT_EQ(display.Statistics().unpaintedDrops, 0);
}

TEST_F(ShowVideoWindowTest, APaintThatWaitsForTheDisplayLockCountsTheWaitApart)
{
    auto scene = std::make_shared<DisplayScene>();
    ShowVideoWidget widget(scene, nullptr);
    widget.resize(64, 48);
    widget.show();
    // The first paint is over before the lock is taken, so the count read below is a settled
    // starting point.
    ASSERT_TRUE(ServeUntil([&] { return scene->paints.load() > 0; }));
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        std::lock_guard guard(scene->lock);
        // Set with the lock already held, so the repaint below cannot get in first.
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    });
    while (!holding)
        std::this_thread::yield();
    const long paints = scene->paints.load();
    // repaint() paints before it returns, so the GUI thread sits out what is left of the 40 ms
    // here. The limit of 30 ms leaves 10 ms for a late start.
    widget.repaint();
    holder.join();
    ASSERT_GT(scene->paints.load(), paints);

    const long long block = scene->longestFrameBlockMicroseconds.load();
    const long long wait = scene->longestBlockLockWaitMicroseconds.load();
    EXPECT_GE(wait, 30000);
    // The wait is a part of the whole block, so it can never be the longer of the two.
    EXPECT_GE(block, wait);
    // Waiting for a lock is off the CPU.
    EXPECT_LT(scene->longestBlockCpuMicroseconds.load(), wait);
    EXPECT_GE(scene->slowPaints.load(), 1);
}

TEST_F(ShowVideoWindowTest, DisplayDestroyedOffTheGuiThreadLeavesAWidgetThatStillPaints)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    auto display = std::make_unique<CShowVideoThread>();
    ASSERT_TRUE(display->CreateShowWindow(&parent, 0, 0, 400, 300));
    Feed(*display, cv::Mat(300, 400, CV_8UC3, cv::Scalar(0, 200, 0)));
    ASSERT_TRUE(ServeUntil([&] { return display->Statistics().paints > 0; }));
    const QPointer<QWidget> widget = display->GetHWnd();

    // The GUI thread is stuck in join() while the display is destroyed, so a destructor that
    // waited for the GUI thread would never return. Widgets may be deleted on the GUI thread only,
    // which is why this one must outlive its display for a while.
    std::thread([&] { display.reset(); }).join();
    ASSERT_FALSE(widget.isNull()) << "deleted later, on the GUI thread";
    widget->repaint();  // paints the surface the widget kept alive
    // What the event loop does for a deleteLater between events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(ShowVideoWindowTest, ParentDeletedFirst)
{
    auto parent = std::make_unique<QWidget>();
    CShowVideoThread display;
    ASSERT_TRUE(display.CreateShowWindow(parent.get(), 0, 0, 200, 100));
    parent.reset();  // takes the display's widget with it
    // With the widget gone, showing, moving and feeding the display must still work: Show reports
    // success and the frame is counted as shown, though no window is left to paint it.
    EXPECT_TRUE(display.Show(true));
    display.MoveShowWindow(0, 0, 100, 100);
    Feed(display, cv::Mat(100, 200, CV_8UC3, cv::Scalar(1, 2, 3)));
    ASSERT_TRUE(ServeUntil([&] { return display.Statistics().shown == 1; }));
    QCoreApplication::processEvents();
}

} // namespace
