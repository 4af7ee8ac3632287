#include "camera/ui/ShowVideoWindow.h"

#include <atomic>
#include <chrono>
#include <ctime>

#include <sys/resource.h>

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

using Clock = std::chrono::steady_clock;

long long MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// What the calling thread has used so far: CPU time (what of a block was
// work, not waiting), page faults and the times it was preempted.
struct ThreadUsage {
    long long cpuMicroseconds = 0;
    long faults = 0;
    long preemptions = 0;
    long sleeps = 0;  // gave up the CPU itself (waited)

    static ThreadUsage Now()
    {
        ThreadUsage u;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        u.cpuMicroseconds = static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
        rusage r{};
        if (getrusage(RUSAGE_THREAD, &r) == 0) {
            u.faults = r.ru_minflt + r.ru_majflt;
            u.preemptions = r.ru_nivcsw;
            u.sleeps = r.ru_nvcsw;
        }
        return u;
    }
};

void RaiseTo(std::atomic<long long>& longest, long long value)
{
    long long seen = longest.load();
    while (value > seen && !longest.compare_exchange_weak(seen, value)) {
    }
}

constexpr long long kSlowPaintMicroseconds = 16000;

bool OnGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Lives on the GUI thread and owns the widget there, unless the widget's
// parent deleted it first; the guarded pointer is read on the GUI thread
// only. Other threads reach it through its event queue.
class WidgetKeeper : public QObject {
public:
    explicit WidgetKeeper(ShowVideoWidget* widget) : m_widget(widget) {}
    ~WidgetKeeper() override { delete m_widget.data(); }

    ShowVideoWidget* Widget() const { return m_widget.data(); }  // GUI thread

    void RequestRepaint()  // any thread
    {
        if (m_queued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_queued = false;
                if (m_widget)
                    m_widget->Repaint();
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<ShowVideoWidget> m_widget;
    std::atomic<bool> m_queued{false};
};

class ShowVideoWindow final : public ShowWindow {
public:
    explicit ShowVideoWindow(ShowVideoWidget* widget) : m_keeper(new WidgetKeeper(widget)), m_widget(widget) {}

    ~ShowVideoWindow() override
    {
        if (OnGuiThread())
            delete m_keeper;
        else
            m_keeper->deleteLater();  // the widget keeps the scene it paints
    }

    QWidget* Widget() const override { return m_widget; }

    void SetVisible(bool visible) override
    {
        if (ShowVideoWidget* widget = m_keeper->Widget())
            widget->setVisible(visible);
    }

    void Move(const RECT& rect) override
    {
        if (ShowVideoWidget* widget = m_keeper->Widget())
            widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    }

    void RequestRepaint() override { m_keeper->RequestRepaint(); }

private:
    WidgetKeeper* m_keeper;
    QWidget* m_widget;
};

} // namespace

ShowVideoWidget::ShowVideoWidget(std::shared_ptr<DisplayScene> scene, QWidget* parent)
    : PreviewWidget(scene->surface, scene->lock, parent), m_scene(std::move(scene))
{
    setWindowTitle(QStringLiteral("ShowVideoWindow"));
}

void ShowVideoWidget::Repaint()
{
    const Clock::time_point start = Clock::now();
    FlushInvalidation();
    m_requestMicroseconds += MicrosecondsSince(start);
}

void ShowVideoWidget::paintEvent(QPaintEvent* event)
{
    // Read before painting: a frame handed over meanwhile counts as not
    // painted, never the other way round.
    const long frame = m_scene->handedFrame.load();
    const Clock::time_point start = Clock::now();
    const ThreadUsage before = ThreadUsage::Now();
    PreviewWidget::paintEvent(event);
    const ThreadUsage after = ThreadUsage::Now();
    const long long cpu = after.cpuMicroseconds - before.cpuMicroseconds;
    const long long block = m_requestMicroseconds + MicrosecondsSince(start);
    m_requestMicroseconds = 0;
    m_scene->NotePainted(frame);
    // Only this widget writes its scene's figures, so the breakdown stays
    // with the longest block it belongs to.
    DisplayScene& scene = *m_scene;
    if (block > scene.longestFrameBlockMicroseconds.load()) {
        scene.longestBlockLockWaitMicroseconds.store(m_paintLockWaitMicroseconds);
        scene.longestBlockCpuMicroseconds.store(cpu);
        scene.longestBlockFaults.store(after.faults - before.faults);
        scene.longestBlockPreemptions.store(after.preemptions - before.preemptions);
        scene.longestBlockSleeps.store(after.sleeps - before.sleeps);
        scene.longestFrameBlockMicroseconds.store(block);
    }
    RaiseTo(scene.longestPaintCpuMicroseconds, cpu);
    if (block > kSlowPaintMicroseconds)
        ++scene.slowPaints;
}

std::unique_ptr<ShowWindow> CreateShowVideoWindow(QObject* parent, const RECT& rect,
                                                  std::shared_ptr<DisplayScene> scene)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !scene)
        return nullptr;
    auto* widget = new ShowVideoWidget(std::move(scene), qobject_cast<QWidget*>(parent));
    widget->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    widget->show();
    if (widget->parentWidget())
        widget->raise();  // above its siblings; a new top-level window is on top already
    return std::make_unique<ShowVideoWindow>(widget);
}
