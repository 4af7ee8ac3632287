#include "camera/display/ShowVideoThread.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <QCoreApplication>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include "camera/CameraUiHooks.h"
#include "camera/VideoLog.h"
#include "camera/display/ShowWindow.h"
#include "camera/frames/BGR24Data.h"
#include "camera/frames/DocumentOutline.h"
#include "camera/frames/FrameDecoding.h"
#include "imaging/detection/RotateCrop.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/Clock.h"
#include "platform/Notifier.h"

namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(5);
// How long a finished frame may wait for the window to paint the one before:
// about a frame at 30 fps, so a window that keeps up loses none, and one
// that does not costs the render thread no more than a frame.
constexpr auto kPaintWait = std::chrono::milliseconds(30);
constexpr const char* kCreateName = "CShowVideoThread::CreateShowWindow";
constexpr double kPi = 3.141592653589793;

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int RoundToFour(int v)
{
    return static_cast<int>(v * 0.25 + 0.5) * 4;
}

double ThreadCpuSeconds(std::thread& thread)
{
    clockid_t clock;
    timespec t{};
    if (!thread.joinable() || pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &t) != 0)
        return 0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Bytes of a width x height BGR picture; 0 for a size no frame can have.
int PictureBytes(int width, int height)
{
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxJpegPixels)
        return 0;
    return width * height * 3;
}

enum class Decoded { Published, Limited, Bad };

} // namespace

struct CShowVideoThread::Impl final : IFrameArrival {
    explicit Impl(CShowVideoThread& display) : self(display)
    {
        for (CFrameBuffer& slot : self.incomingBuffers)
            slot.arrival.store(this, std::memory_order_release);
    }
    // A camera may hand two frames over in quick succession (its thread ran
    // late): the first must leave the slot before the second comes.
    void FrameArrived() override { Kick(decodeKicked); }

    CShowVideoThread& self;
    const std::shared_ptr<DisplayScene> scene = std::make_shared<DisplayScene>();

    // Under scene->lock. The surface exists for the display's users while
    // there is a window. frame is never handed out without a deep copy, so
    // the render thread can reuse its buffer.
    std::unique_ptr<ShowWindow> window;
    cv::Mat frame;
    cv::Mat secondFrame;
    std::vector<cv::RotatedRect> documents;
    // Written under scene->lock, read by the render thread without it.
    std::atomic<int> rotation{0};

    std::mutex marginLock;
    int margins[4] = {-1, -1, -1, -1};  // left, top, right, bottom

    std::mutex stopLock;
    std::condition_variable stopSignal;
    bool stopping = false;
    // Set when the other frame thread left work for this one (under stopLock):
    // a decoded frame for the render thread, a free working slot for the
    // decode thread. The tick still bounds every wait.
    bool decodeKicked = false;
    bool renderKicked = false;
    std::thread decodeThread;
    std::thread renderThread;
    std::atomic<bool> threadsStarted{false};

    // Decode thread only: the time of each channel's last MJPG frame decoded
    // under a limit, and the compressed frame being decoded.
    std::optional<std::chrono::steady_clock::time_point> lastDecode[2];
    std::vector<unsigned char> jpeg;
    // An MJPG picture decoded while the render thread still held the working
    // slot. This one stage lets the incoming slot be emptied at once, so a
    // render that runs late by up to a frame costs no camera frame.
    cv::Mat pending[2];

    // Render thread only.
    cv::Mat cropped;
    qvcam::CBGR24Data turned;
    qvcam::CBGR24Data second;
    cv::Mat spareFrame;  // the frame before last, whose buffer the next one reuses

    std::atomic<long> decoded[2] = {0, 0};
    std::atomic<long> shown{0};
    std::atomic<long> limitDrops{0};
    std::atomic<long> badDrops{0};
    std::atomic<long> staleDrops{0};
    std::atomic<long> unpaintedDrops{0};

    bool WaitTick(bool& kicked);
    void Kick(bool& kicked);
    void DecodeLoop();
    void RenderLoop();
    void DecodeChannel(int channel);
    // The frame in the incoming slot into the working one.
    Decoded Convert(CFrameBuffer& in, CFrameBuffer& out);
    // Into pending[channel]. Hands the slot back (MarkTaken) before
    // decoding, so the source's next frame has room while this one decodes.
    Decoded DecodeMjpg(CFrameBuffer& in, int channel);
    // pending[channel] into the working slot when that is free.
    void PublishPending(int channel);
    void RenderMain();
    void RenderSecond();
    // Under scene->lock.
    void Repaint()
    {
        if (window)
            window->RequestRepaint();
    }
    cv::Mat FrameWithOverlays();
    ShowWindow* WindowForGuiThread();
};

bool CShowVideoThread::Impl::WaitTick(bool& kicked)
{
    std::unique_lock guard(stopLock);
    stopSignal.wait_for(guard, kPollPeriod, [&] { return stopping || kicked; });
    kicked = false;
    return !stopping;
}

void CShowVideoThread::Impl::Kick(bool& kicked)
{
    {
        std::lock_guard guard(stopLock);
        kicked = true;
    }
    stopSignal.notify_all();
}

void CShowVideoThread::Impl::DecodeLoop()
{
    pthread_setname_np(pthread_self(), "display-decode");
    while (WaitTick(decodeKicked)) {
        DecodeChannel(0);
        DecodeChannel(1);
    }
}

void CShowVideoThread::Impl::RenderLoop()
{
    pthread_setname_np(pthread_self(), "display-render");
    while (WaitTick(renderKicked)) {
        RenderMain();
        RenderSecond();
    }
}

void CShowVideoThread::Impl::DecodeChannel(int channel)
{
    CFrameBuffer& in = self.incomingBuffers[channel];
    CFrameBuffer& out = self.workingBuffers[channel];
    PublishPending(channel);
    if (!in.IsFilled())
        return;
    Decoded result;
    if (in.subtype == MEDIASUBTYPE_MJPG) {
        // Both stages full: the frame waits in the slot, and the source
        // drops what comes meanwhile.
        if (!pending[channel].empty())
            return;
        result = DecodeMjpg(in, channel);
    } else {
        // The others are converted straight from the slot into the working
        // one, once the render thread has taken the last picture.
        if (!out.IsFree())
            return;
        result = Convert(in, out);
        in.MarkTaken();
        if (result == Decoded::Published)
            Kick(renderKicked);
    }
    switch (result) {
    case Decoded::Published:
        ++decoded[channel];
        break;
    case Decoded::Limited:
        ++limitDrops;
        break;
    case Decoded::Bad:
        ++badDrops;
        break;
    }
    PublishPending(channel);
}

void CShowVideoThread::Impl::PublishPending(int channel)
{
    cv::Mat& picture = pending[channel];
    CFrameBuffer& out = self.workingBuffers[channel];
    if (picture.empty() || !out.IsFree())
        return;
    const int bytes = PictureBytes(picture.cols, picture.rows);
    unsigned char* target = out.Reserve(bytes);
    if (!target) {
        picture.release();
        ++badDrops;
        return;
    }
    cv::Mat bgr(picture.rows, picture.cols, CV_8UC3, target);
    if (picture.channels() == 1)
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    else
        picture.copyTo(bgr);
    // The picture is labelled with its decoded size: a camera may send
    // another size than the one it was asked for.
    out.Publish(bytes, picture.cols, picture.rows, MEDIASUBTYPE_RGB24);
    picture.release();
    Kick(renderKicked);
}

Decoded CShowVideoThread::Impl::Convert(CFrameBuffer& in, CFrameBuffer& out)
{
    const int w = in.width, h = in.height;
    const int bytes = PictureBytes(w, h);
    if (bytes == 0)
        return Decoded::Bad;
    switch (in.subtype) {
    case MEDIASUBTYPE_YUY2: {
        // The frame's own length: the buffer may be larger from an earlier frame.
        unsigned char* target = out.Reserve(bytes);
        if (!target || !DecodeYuy2ToBgr(in.data, w, h, static_cast<std::size_t>(in.length), target))
            return Decoded::Bad;
        break;
    }
    case MEDIASUBTYPE_RGB24: {
        // Bottom-up rows, as a grab filter delivers them.
        unsigned char* target = in.length >= bytes ? out.Reserve(bytes) : nullptr;
        if (!target)
            return Decoded::Bad;
        const std::size_t row = static_cast<std::size_t>(w) * 3;
        for (int y = 0; y < h; ++y)
            std::memcpy(target + y * row, in.data + (h - 1 - y) * row, row);
        break;
    }
    case SUBTYPE_PACKED_BGR24: {
        unsigned char* target = in.length >= bytes ? out.Reserve(bytes) : nullptr;
        if (!target)
            return Decoded::Bad;
        std::memcpy(target, in.data, static_cast<std::size_t>(bytes));
        break;
    }
    default:
        return Decoded::Bad;
    }
    out.Publish(bytes, w, h, MEDIASUBTYPE_RGB24);
    return Decoded::Published;
}

Decoded CShowVideoThread::Impl::DecodeMjpg(CFrameBuffer& in, int channel)
{
    const int limit = self.frameRateLimit.load(std::memory_order_relaxed);
    if (limit > 0) {
        // Each channel keeps its own pace: one shared time would let the
        // main camera starve the second one.
        const auto now = platform::GetClock().Steady();
        std::optional<std::chrono::steady_clock::time_point>& last = lastDecode[channel];
        if (last && std::chrono::duration_cast<std::chrono::milliseconds>(now - *last).count() < 1000 / limit) {
            in.MarkTaken();
            return Decoded::Limited;
        }
        last = now;
    }
    jpeg.assign(in.data, in.data + std::max(in.length, 0));
    in.MarkTaken();
    cv::Mat picture = DecodeJpegToMat(jpeg.data(), jpeg.size());
    if (PictureBytes(picture.cols, picture.rows) == 0)
        return Decoded::Bad;
    pending[channel] = std::move(picture);
    return Decoded::Published;
}

void CShowVideoThread::Impl::RenderMain()
{
    CFrameBuffer& work = self.workingBuffers[0];
    if (!work.IsFilled())
        return;
    const int angle = rotation.load(std::memory_order_acquire);
    const int w = work.width, h = work.height;
    const RECT whole{0, 0, w, h};
    RECT r = whole;
    self.ApplyCutMargins(&r);
    const unsigned char* source = work.data;
    if (r != whole) {
        cv::Mat(h, w, CV_8UC3, work.data)(cv::Rect(r.left, r.top, r.Width(), r.Height())).copyTo(cropped);
        source = cropped.data;
    }
    const bool turnedOk = turned.SetDataRotated(source, r.Width(), r.Height(), angle);
    work.MarkTaken();  // the decode thread may go on while this one detects
    Kick(decodeKicked);
    if (!turnedOk) {
        ++badDrops;
        return;
    }
    const cv::Mat view(turned.Height(), turned.Width(), CV_8UC3, turned.Data());
    qvcam::ReserveFrame(spareFrame, view.rows, view.cols);
    view.copyTo(spareFrame);  // the clean frame, before the outlines are drawn

    std::vector<cv::RotatedRect> found;
    const bool outlineOnly = self.outlineOnly.load();
    if (self.autoCutOn.load() || outlineOnly) {
        const cv::Scalar colour = outlineOnly ? cv::Scalar(0, 255, 0) : cv::Scalar(255, 0, 0);
        const float ratio = self.detectRatio.load();
        if (self.multiDocument.load())
            found = DrawDocumentOutlines(turned, ratio, colour);
        else
            found.push_back(DrawDocumentOutline(turned, ratio, colour));
    }

    scene->WaitForPaint(kPaintWait);
    std::lock_guard guard(scene->lock);
    if (angle != rotation.load(std::memory_order_relaxed)) {
        // The view turned meanwhile; the next frame comes the new way.
        ++staleDrops;
        return;
    }
    std::swap(frame, spareFrame);
    documents = std::move(found);
    ++shown;
    if (!window)
        return;
    CObjectContainer& surface = scene->surface;
    surface.SetImage(view);
    if (CSubImageBox* box = surface.SubImageBox()) {
        // The box's level follows the first document's tilt.
        box->level = self.autoCutOn.load() && !documents.empty();
        box->levelAngle = box->level ? documents.front().angle * kPi / 180 : 0;
    }
    const long handed = scene->handedFrame.load(std::memory_order_relaxed);
    if (scene->paintedFrame.load(std::memory_order_relaxed) < handed)
        ++unpaintedDrops;
    scene->handedFrame.store(handed + 1, std::memory_order_relaxed);
    window->RequestRepaint();
}

void CShowVideoThread::Impl::RenderSecond()
{
    CFrameBuffer& work = self.workingBuffers[1];
    if (!work.IsFilled())
        return;
    const bool copied = second.SetData(work.data, work.width, work.height);
    work.MarkTaken();
    Kick(decodeKicked);
    if (!copied)
        return;
    cv::Mat picture = second.ToMat();

    std::lock_guard guard(scene->lock);
    secondFrame = std::move(picture);
    CObjectContainer& surface = scene->surface;
    CSubImageBox* box = window ? surface.SubImageBox() : nullptr;
    if (!box)
        return;
    box->SetPicture(second.Data(), second.Width(), second.Height());
    if (surface.Zoom() > 0) {
        // Grown by half its larger side: a levelled box turns.
        const RECT b = PointsRect(box->Points(), surface.Zoom());
        const int grow = std::max(b.Width(), b.Height()) / 2 + 2;
        surface.InvalidateImageRect(RECT{b.left - grow, b.top - grow, b.right + grow, b.bottom + grow});
    }
    window->RequestRepaint();
}

cv::Mat CShowVideoThread::Impl::FrameWithOverlays()
{
    if (frame.empty())
        return {};
    cv::Mat picture = frame.clone();
    if (window)
        scene->surface.OnDrawToImage(&picture);
    return picture;
}

ShowWindow* CShowVideoThread::Impl::WindowForGuiThread()
{
    // Only the GUI thread replaces the window, so the pointer stays valid
    // there after the lock is released; the window's calls may reach the
    // widget's handlers, which take the lock themselves.
    if (!OnGuiThread())
        return nullptr;
    std::lock_guard guard(scene->lock);
    return window.get();
}

CShowVideoThread::CShowVideoThread() : m(std::make_unique<Impl>(*this)) {}

CShowVideoThread::~CShowVideoThread()
{
    for (CFrameBuffer& slot : incomingBuffers)
        slot.arrival.store(nullptr, std::memory_order_release);
    {
        std::lock_guard guard(m->stopLock);
        m->stopping = true;
    }
    m->stopSignal.notify_all();
    // Every wait inside the threads is bounded, so these end.
    if (m->decodeThread.joinable())
        m->decodeThread.join();
    if (m->renderThread.joinable())
        m->renderThread.join();
    std::unique_ptr<ShowWindow> window;
    {
        std::lock_guard guard(m->scene->lock);
        window = std::move(m->window);
    }
}

QWidget* CShowVideoThread::GetHWnd() const
{
    std::lock_guard guard(m->scene->lock);
    return m->window ? m->window->Widget() : nullptr;
}

bool CShowVideoThread::CreateShowWindow(QObject* parent, int left, int top, int right, int bottom)
{
    WriteVideoLog("%s (%d), CreateShowWindow In(%d, rect(%d, %d, %d, %d)", kCreateName, __LINE__,
                  static_cast<int>(reinterpret_cast<std::intptr_t>(parent)), left, top, right, bottom);
    std::unique_ptr<ShowWindow> made;
    int error = 0;
    if (!OnGuiThread()) {
        error = kNotOnGuiThread;
    } else {
        const ShowWindowFactory& factory = GetCameraUiHooks().createShowWindow;
        if (factory)
            made = factory(parent, RECT{left, top, right, bottom}, m->scene);
        if (!made)
            error = kNoWindowFactory;
    }
    if (!made) {
        WriteVideoLog("%s (%d), no window made, error %d", kCreateName, __LINE__, error);
        platform::ShowMessage(L"创建视频预览窗口失败，错误码：" + std::to_wstring(error));
        return false;
    }
    std::unique_ptr<ShowWindow> old;
    {
        std::lock_guard guard(m->scene->lock);
        old = std::move(m->window);
        m->window = std::move(made);
        m->window->RequestRepaint();
    }
    old.reset();
    if (!m->threadsStarted.load()) {
        WriteVideoLog("%s (%d), _beginthread", kCreateName, __LINE__);
        m->decodeThread = std::thread(&Impl::DecodeLoop, m.get());
        m->renderThread = std::thread(&Impl::RenderLoop, m.get());
        m->threadsStarted.store(true);
    }
    WriteVideoLog("%s (%d), out of while", kCreateName, __LINE__);
    return true;
}

void CShowVideoThread::ApplyCutMargins(RECT* r)
{
    if (!r)
        return;
    int v[4];
    {
        std::lock_guard guard(m->marginLock);
        std::copy(std::begin(m->margins), std::end(m->margins), v);
    }
    if (v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0)
        return;
    const RECT cut{r->left + v[0], r->top + v[1], r->right - v[2], r->bottom - v[3]};
    if (cut.right > cut.left && cut.bottom > cut.top)
        *r = cut;
}

bool CShowVideoThread::SetRotation(int angle)
{
    const int turn = NormalizeRotation(angle);
    std::lock_guard guard(m->scene->lock);
    if (!m->window || turn < 0)
        return false;
    const int current = m->rotation.load();
    if (turn == current)
        return true;
    CObjectContainer& surface = m->scene->surface;
    switch (current - turn) {
    case 90:
    case -270:
        surface.RotateView270();
        break;
    case -90:
    case 270:
        surface.RotateView90();
        break;
    default:  // 180 or -180
        surface.RotateView180();
        break;
    }
    m->rotation.store(turn, std::memory_order_release);
    m->Repaint();
    return true;
}

void CShowVideoThread::SetCutMargins(int left, int top, int right, int bottom)
{
    const int v[4] = {RoundToFour(left), RoundToFour(top), RoundToFour(right), RoundToFour(bottom)};
    std::lock_guard guard(m->marginLock);
    std::copy(std::begin(v), std::end(v), m->margins);
}

void CShowVideoThread::EnableAutoCut(bool on, bool multi, float ratio)
{
    if (on) {
        detectRatio = ratio;
        autoCutOn = true;
        multiDocument = multi;
        std::lock_guard guard(m->scene->lock);
        if (m->window) {
            m->scene->surface.RemoveTrackRect();
            m->Repaint();
        }
    } else {
        autoCutOn = false;
        std::lock_guard guard(m->scene->lock);
        m->documents.clear();
    }
}

void CShowVideoThread::SetAutoCutParams(bool outlineOnly_, bool multi, float ratio)
{
    outlineOnly = outlineOnly_;
    multiDocument = multi;
    detectRatio = ratio;
}

void CShowVideoThread::ShowTrackRectangle(bool show)
{
    if (show)
        autoCutOn = false;
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return;
    if (show)
        m->scene->surface.CreateTrackRect();
    else
        m->scene->surface.RemoveTrackRect();
    m->Repaint();
}

bool CShowVideoThread::GetTrackRect(RECT* out)
{
    std::lock_guard guard(m->scene->lock);
    return out && m->window && m->scene->surface.GetObjectInfo(0, *out);
}

bool CShowVideoThread::SetTrackRect(int left, int top, int right, int bottom, bool keepAspect)
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return false;
    m->scene->surface.SetTrackRect(RECT{std::max(left, 0), std::max(top, 0), right, bottom}, keepAspect);
    m->Repaint();
    return true;
}

bool CShowVideoThread::Show(bool show)
{
    if (ShowWindow* window = m->WindowForGuiThread())
        window->SetVisible(show);
    return true;
}

void CShowVideoThread::MoveShowWindow(int left, int top, int right, int bottom)
{
    if (ShowWindow* window = m->WindowForGuiThread())
        window->Move(RECT{left, top, right, bottom});
}

cv::Mat CShowVideoThread::GetFrame()
{
    std::lock_guard guard(m->scene->lock);
    return m->frame.clone();
}

cv::Size CShowVideoThread::GetFrameSize()
{
    std::lock_guard guard(m->scene->lock);
    return m->frame.size();
}

cv::Mat CShowVideoThread::GetSecondFrame()
{
    std::lock_guard guard(m->scene->lock);
    return m->secondFrame.clone();
}

std::vector<cv::Mat> CShowVideoThread::GetCutImages()
{
    cv::Mat picture;
    std::vector<cv::RotatedRect> documents;
    RECT crop;
    bool hasCrop = false;
    {
        std::lock_guard guard(m->scene->lock);
        picture = m->FrameWithOverlays();
        if (autoCutOn.load())
            documents = m->documents;
        hasCrop = m->window && m->scene->surface.GetObjectInfo(0, crop);
    }
    // The cutting works on copies, outside the lock.
    std::vector<cv::Mat> cut;
    if (picture.empty())
        return cut;
    if (!documents.empty()) {
        for (const cv::RotatedRect& document : documents) {
            cv::Mat part = RotateCropImage(picture, document);
            if (!part.empty())
                cut.push_back(std::move(part));
        }
    } else if (hasCrop) {
        // Clamped to the picture; nothing when it lies wholly outside.
        CropRect(picture, cut, crop.left, crop.top, crop.Width(), crop.Height());
    } else {
        cut.push_back(std::move(picture));
    }
    return cut;
}

bool CShowVideoThread::SetSubImageRect(int left, int top, int right, int bottom)
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window || !m->scene->surface.SetSubImageRect(left, top, right, bottom))
        return false;
    m->Repaint();
    return true;
}

bool CShowVideoThread::GetSubImageRect(RECT* out)
{
    std::lock_guard guard(m->scene->lock);
    return out && m->window && m->scene->surface.GetObjectInfo(1, *out);
}

void CShowVideoThread::RemoveSubImageBox()
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return;
    m->scene->surface.RemoveSubImageBox();
    m->Repaint();
}

bool CShowVideoThread::SetWaterMark(WaterMarkParams params)
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window || !m->scene->surface.SetWaterMark(std::move(params)))
        return false;
    m->Repaint();
    return true;
}

bool CShowVideoThread::GetWaterMark(WaterMarkParams* out)
{
    std::lock_guard guard(m->scene->lock);
    return out && m->window && m->scene->surface.GetObjectInfo(2, *out);
}

void CShowVideoThread::RemoveWaterMark()
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return;
    m->scene->surface.RemoveWaterMark();
    m->Repaint();
}

bool CShowVideoThread::SetOverlayImage(cv::Mat image, DWORD rasterOperation)
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return false;
    m->scene->surface.SetOverlayImage(rasterOperation, image);
    m->Repaint();
    return true;
}

void CShowVideoThread::EnableZoom(bool on)
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return;
    m->scene->surface.EnableZoom(on);
    m->Repaint();
}

void CShowVideoThread::Zoom(bool zoomIn)
{
    std::lock_guard guard(m->scene->lock);
    if (!m->window)
        return;
    if (zoomIn)
        m->scene->surface.ZoomIn();
    else
        m->scene->surface.ZoomOut();
    m->Repaint();
}

cv::Mat CShowVideoThread::GetFrameImage()
{
    std::lock_guard guard(m->scene->lock);
    return m->FrameWithOverlays();
}

cv::Mat CShowVideoThread::GetRecordFrame()
{
    return recording.load() ? GetFrameImage() : cv::Mat();
}

DisplayStatistics CShowVideoThread::Statistics() const
{
    DisplayStatistics s;
    s.decoded[0] = m->decoded[0].load();
    s.decoded[1] = m->decoded[1].load();
    s.shown = m->shown.load();
    s.limitDrops = m->limitDrops.load();
    s.badDrops = m->badDrops.load();
    s.staleDrops = m->staleDrops.load();
    s.unpaintedDrops = m->unpaintedDrops.load();
    if (m->threadsStarted.load())
        s.threadCpuSeconds = ThreadCpuSeconds(m->decodeThread) + ThreadCpuSeconds(m->renderThread);
    s.paints = m->scene->paints.load();
    const DisplayScene& scene = *m->scene;
    s.longestFrameBlockMs = static_cast<double>(scene.longestFrameBlockMicroseconds.load()) / 1000.0;
    s.longestBlockLockWaitMs = static_cast<double>(scene.longestBlockLockWaitMicroseconds.load()) / 1000.0;
    s.longestBlockCpuMs = static_cast<double>(scene.longestBlockCpuMicroseconds.load()) / 1000.0;
    s.longestBlockFaults = scene.longestBlockFaults.load();
    s.longestBlockPreemptions = scene.longestBlockPreemptions.load();
    s.longestBlockSleeps = scene.longestBlockSleeps.load();
    s.longestPaintCpuMs = static_cast<double>(scene.longestPaintCpuMicroseconds.load()) / 1000.0;
    s.slowPaints = scene.slowPaints.load();
    return s;
}
