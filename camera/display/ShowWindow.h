#pragma once
// The display window as a display sees it: a widget on the GUI thread that
// paints the display's preview surface. The camera library links no widgets,
// so windows are made by the factory that camera_ui installs
// (CameraUiHooks::createShowWindow); tests install a fake one.
//
// A display and its window share a DisplayScene: the display lock and the
// surface under it. Both hold it, so a window that outlives its display (a
// display destroyed off the GUI thread leaves its widget to be deleted there
// later) still paints a valid surface.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "camera/display/ObjectContainer.h"
#include "platform/WinTypes.h"

class QObject;
class QWidget;

struct DisplayScene {
    // The display lock: the surface and the display's frames, documents and
    // rotation are touched only under it. Nobody holding it waits for the
    // GUI thread.
    std::mutex lock;
    CObjectContainer surface;

    // For the probe. The display numbers the frames it hands to the
    // surface; the window notes the number its last paint showed.
    std::atomic<long> handedFrame{0};
    std::atomic<long> paintedFrame{0};
    std::atomic<long> paints{0};
    // The longest time the GUI thread spent on one frame: taking the
    // surface's repaint requests plus painting, lock waits included.
    std::atomic<long long> longestFrameBlockMicroseconds{0};
    // Where the longest block went: waiting for the display lock, and on the
    // CPU; the rest the thread spent descheduled.
    std::atomic<long long> longestBlockLockWaitMicroseconds{0};
    std::atomic<long long> longestBlockCpuMicroseconds{0};
    std::atomic<long> longestBlockFaults{0};
    std::atomic<long> longestBlockPreemptions{0};
    std::atomic<long> longestBlockSleeps{0};
    // The longest on-CPU time of one paint, and the paints that blocked
    // the GUI thread over 16 ms.
    std::atomic<long long> longestPaintCpuMicroseconds{0};
    std::atomic<long> slowPaints{0};

    // The window, after each paint: frame is the handedFrame it read before
    // painting.
    void NotePainted(long frame)
    {
        {
            std::lock_guard guard(paintLock);
            paintedFrame.store(frame);
            ++paints;
        }
        paintSignal.notify_all();
    }

    // The render thread, without the display lock, before handing over a
    // frame: waits up to bound for the window to paint the last one, so two
    // frames finished within one paint both reach the screen. Answers at once
    // while the window has never painted, and after a wait that ran out until
    // the window paints again (hidden, or a window that does not paint).
    enum class PaintWait { Painted, NotWaited, TimedOut };
    PaintWait WaitForPaint(std::chrono::milliseconds bound)
    {
        std::unique_lock guard(paintLock);
        const long painted = paints.load();
        if (painted == 0 || painted == paintsAtLastTimeout)
            return PaintWait::NotWaited;
        if (paintSignal.wait_for(guard, bound, [&] { return paintedFrame.load() >= handedFrame.load(); }))
            return PaintWait::Painted;
        paintsAtLastTimeout = paints.load();
        return PaintWait::TimedOut;
    }

private:
    std::mutex paintLock;
    std::condition_variable paintSignal;
    long paintsAtLastTimeout = -1;  // render thread only
};

class ShowWindow {
public:
    // Any thread; the widget itself is deleted on the GUI thread (at once
    // there, else by its event loop).
    virtual ~ShowWindow() = default;
    // The widget; it stays the window's (never delete it).
    virtual QWidget* Widget() const = 0;
    // GUI thread only.
    virtual void SetVisible(bool visible) = 0;
    // GUI thread only; rect in the parent's client pixels (the screen's
    // without a parent).
    virtual void Move(const RECT& rect) = 0;
    // Any thread, also under the display lock: never waits. The window takes
    // the surface's repaint requests later on the GUI thread; requests made
    // before that happens are served once.
    virtual void RequestRepaint() = 0;
};

// Makes a display window on the GUI thread: a child of parent (a widget) at
// rect, shown on top of its siblings, or a top-level window at rect without a
// parent widget. Null when no window can be made.
using ShowWindowFactory =
    std::function<std::unique_ptr<ShowWindow>(QObject* parent, const RECT& rect, std::shared_ptr<DisplayScene> scene)>;
