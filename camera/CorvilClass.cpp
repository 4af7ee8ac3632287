/*
 * Ties up to two camera sources to one display, and lets a recording draw its frames from that
 * display. ShowVideo prepares the main source, replaces the display and points the stopped sources
 * at its incoming buffers; frames flow only after Run. The display, the sources and the recorder
 * are replaced by the controlling thread, which mostly reads them without the lock, while workers
 * take shared copies under m_lock and so keep an object alive past its replacement. Sources must
 * be stopped and disconnected before the display they write into is released, and a recording
 * ended before that.
 */
#include "camera/CorvilClass.h"

#include <algorithm>
#include <utility>

#include "camera/VideoLog.h"
#include "camera/display/ShowVideoThread.h"
#include "camera/recording/RecordGraph.h"

namespace {

constexpr const char* kShowVideo = "CCorvilClass::ShowVideo";
constexpr const char* kRun = "CCorvilClass::Run";
constexpr const char* kStop = "CCorvilClass::Stop";
constexpr const char* kDestructor = "CCorvilClass::~CCorvilClass";

} // namespace

// The recording in progress.
struct AsfRecorder {
    // Lives behind m_recorder; that pointer being set is what the methods below take to mean that
    // a recording runs.
    RecordGraph graph;
};

// Opens nothing: the main source is made on first need by EnsureMainSource, the display by
// ShowVideo.
CCorvilClass::CCorvilClass(int displayMode_, int sourceKind_, SourceFactory factory)
    : displayMode(displayMode_), sourceKind(sourceKind_), m_factory(std::move(factory))
{
}

// The order matters: the recording reads the display, so it ends first; then the sources that
// write into the display stop; the display is let go last.
CCorvilClass::~CCorvilClass()
{
    WriteVideoLog("%s (%d), IN", kDestructor, __LINE__);
    if (m_recorder)
        StopRecord();
    if (m_display)
        m_display->RemoveSubImageBox();
    if (m_secondSource) {
        m_secondSource->Stop();
        m_secondSource.reset();
    }
    if (m_mainSource) {
        m_mainSource->Stop();
        // The sink points into the display's buffers. A worker may still hold this source after
        // the display is gone, so the pointer must not stay behind.
        m_mainSource->SetFrameSink(nullptr);
        SetMainSource(nullptr);
    }
    SetDisplay(nullptr);
    WriteVideoLog("%s (%d), OUT", kDestructor, __LINE__);
}

// Returns a counted copy, so the caller's display stays alive even if ShowVideo replaces it
// meanwhile.
std::shared_ptr<CShowVideoPro> CCorvilClass::Display() const
{
    std::lock_guard guard(m_lock);
    return m_display;
}

std::shared_ptr<CVideoBaseClass> CCorvilClass::MainSource() const
{
    std::lock_guard guard(m_lock);
    return m_mainSource;
}

void CCorvilClass::SetDisplay(std::shared_ptr<CShowVideoPro> display)
{
    {
        std::lock_guard guard(m_lock);
        std::swap(m_display, display);
    }
    // The old display goes here, outside the lock, unless a worker still
    // holds it; then with the worker's last use.
}

void CCorvilClass::SetMainSource(std::shared_ptr<CVideoBaseClass> source)
{
    {
        std::lock_guard guard(m_lock);
        // The old source leaves with the parameter, after the lock is released, so its destructor
        // does not run under m_lock.
        std::swap(m_mainSource, source);
    }
}

// Returns a borrowed pointer, good until the next SetMainSource, or null if there is no factory or
// it makes nothing; a later call then tries again. Settings made through it before ShowVideo reach
// the same source that ShowVideo sets up.
CVideoBaseClass* CCorvilClass::EnsureMainSource()
{
    // Only this thread replaces the main source, so reading it unlocked is safe.
    if (!m_mainSource && m_factory) {
        if (std::unique_ptr<CVideoBaseClass> made = m_factory(sourceKind))
            SetMainSource(std::move(made));
    }
    return m_mainSource.get();
}

// On success the sources are connected but still stopped, and the caller has to call Run. If
// SetupVideo fails, the old display stays in place.
HRESULT CCorvilClass::ShowVideo(QObject* parent, const wchar_t* id1, const wchar_t* id2, bool stillPin, RECT rect)
{
    WriteVideoLog("%s (%d), IN", kShowVideo, __LINE__);
    if (m_recorder)
        StopRecord();
    CVideoBaseClass* source = EnsureMainSource();
    if (!source) {
        WriteVideoLog("%s (%d), no source of kind %d, OUT", kShowVideo, __LINE__, sourceKind);
        return E_FAIL;
    }
    // Both sources stop before the setup and the sink changes below, because a source takes its
    // sink only while stopped.
    source->Stop();
    if (m_secondSource)
        m_secondSource->Stop();

    const HRESULT result = source->SetupVideo(id1, id2, nullptr, parent, stillPin, 0);
    if (FAILED(result)) {
        WriteVideoLog("%s (%d), SetupVideo Failed, OUT", kShowVideo, __LINE__);
        // Drops the source that failed, so the next call starts with a new one. The local pointer
        // must not be used after this.
        SetMainSource(nullptr);
        return result;
    }
    source->SetFrameSink(nullptr);
    if (m_secondSource)
        m_secondSource->SetFrameSink(nullptr);
    displayRect = rect;
    parentWindow = parent;

    // The old display goes first: no source writes into it any more.
    SetDisplay(nullptr);
    auto display = std::make_shared<CShowVideoThread>();
    SetDisplay(display);
    WriteVideoLog("%s (%d), Before creating window for showing video", kShowVideo, __LINE__);
    if (!display->CreateShowWindow(parent, rect.left, rect.top, rect.right, rect.bottom)) {
        WriteVideoLog("%s (%d), Failed in creating window, OUT", kShowVideo, __LINE__);
        return E_FAIL;
    }
    display->frameRateLimit = frameRateLimit;
    // Buffer 0 belongs to the main camera and buffer 1 to the second. These are plain pointers
    // into the display, which is why the sinks are cleared before a display is replaced.
    source->SetFrameSink(&display->incomingBuffers[0]);
    if (m_secondSource)
        m_secondSource->SetFrameSink(&display->incomingBuffers[1]);
    WriteVideoLog("%s (%d), OUT", kShowVideo, __LINE__);
    return result;
}

// Needs a display and a main source, so ShowVideo comes first. Any earlier second camera is closed
// before the new one is tried; after a later failure there is no second view.
HRESULT CCorvilClass::ShowSecondVideo(const wchar_t* id1, const wchar_t* id2, RECT rect)
{
    const std::shared_ptr<CShowVideoPro> display = m_display;
    if (!display || !m_mainSource)
        return E_FAIL;
    display->RemoveSubImageBox();
    if (m_secondSource) {
        m_secondSource->Stop();
        m_secondSource.reset();
    }
    std::unique_ptr<CVideoBaseClass> second = m_factory ? m_factory(sourceKind) : nullptr;
    if (!second)
        return E_FAIL;
    // Accepts a rectangle dragged in any direction: {900, 600, 300, 200} becomes {300, 200, 900,
    // 600} and asks the camera for 600 x 400.
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom)
        std::swap(rect.top, rect.bottom);
    // The box's size doubles as the camera's requested size.
    second->SetResolution(rect.Width(), rect.Height());
    const HRESULT result = second->SetupVideo(id1, id2, nullptr, nullptr, false, 0);
    if (FAILED(result))
        return E_FAIL;
    // Connected before it runs: a source takes its sink only while stopped.
    second->SetFrameSink(&display->incomingBuffers[1]);
    // Joins a main camera that is already running; otherwise Run starts both later.
    if (m_mainSource->GetState() == SOURCE_RUNNING && !second->Run())
        return E_FAIL;
    // The box appears and the source is kept only once everything has succeeded; on the earlier
    // returns the local owner destroys the source.
    display->SetSubImageRect(rect.left, rect.top, rect.right, rect.bottom);
    m_secondSource = std::move(second);
    return result;
}

void CCorvilClass::CloseSecondVideo()
{
    if (m_display)
        m_display->RemoveSubImageBox();
    if (m_secondSource) {
        m_secondSource->Stop();
        m_secondSource.reset();
    }
}

void CCorvilClass::MoveVideoWindow()
{
    if (m_display)
        m_display->MoveShowWindow(displayRect.left, displayRect.top, displayRect.right, displayRect.bottom);
}

bool CCorvilClass::SetWaterMark(WaterMarkParams params)
{
    return m_display && m_display->SetWaterMark(std::move(params));
}

// A negative result from NormalizeRotation means the angle is refused and nothing changes. The
// turn is stored even with no display, since the size and selection methods use it. The second
// camera is not turned.
void CCorvilClass::SetRotation(int angle)
{
    const int turn = NormalizeRotation(angle);
    if (turn < 0)
        return;
    rotation = turn;
    if (m_display)
        m_display->SetRotation(turn);
    if (m_mainSource)
        m_mainSource->SetRotation(turn);
}

// Both pointers are copied under one lock, so they belong to the same moment, and the grab itself
// runs outside it. A camera service source is asked directly; other kinds give the display's
// frame, or an empty picture without a display.
cv::Mat CCorvilClass::GetFrame()
{
    std::shared_ptr<CVideoBaseClass> source;
    std::shared_ptr<CShowVideoPro> display;
    {
        std::lock_guard guard(m_lock);
        source = m_mainSource;
        display = m_display;
    }
    if (sourceKind == kSourceCameraService && source)
        return source->GrabImage();
    return display ? display->GetFrame() : cv::Mat();
}

std::vector<cv::Mat> CCorvilClass::GetCutImages()
{
    const std::shared_ptr<CShowVideoPro> display = Display();
    return display ? display->GetCutImages() : std::vector<cv::Mat>();
}

cv::Mat CCorvilClass::GetFrameImage()
{
    const std::shared_ptr<CShowVideoPro> display = Display();
    return display ? display->GetFrameImage() : cv::Mat();
}

// Reads the main source without the lock, so unlike GetFrame it belongs on the controlling thread.
// It makes no source: without one the picture is empty.
cv::Mat CCorvilClass::GrabStillImage()
{
    return m_mainSource ? m_mainSource->GrabStillImage() : cv::Mat();
}

// Makes the main source if there is none yet, so controls can be set before ShowVideo; E_FAIL
// means none could be made.
HRESULT CCorvilClass::SetCameraControl(long property, long value)
{
    CVideoBaseClass* source = EnsureMainSource();
    return source ? source->SetCameraControl(property, value) : E_FAIL;
}

HRESULT CCorvilClass::GetCameraControl(long property, long* value, long* flags)
{
    CVideoBaseClass* source = EnsureMainSource();
    return source ? source->GetCameraControl(property, value, flags) : E_FAIL;
}

HRESULT CCorvilClass::SetResolution(int width, int height)
{
    CVideoBaseClass* source = EnsureMainSource();
    return source ? source->SetResolution(width, height) : E_FAIL;
}

void CCorvilClass::GetCurrentResolution(int* width, int* height)
{
    if (CVideoBaseClass* source = EnsureMainSource()) {
        source->GetCurrentResolution(width, height);
        return;
    }
    // Without a source the size is reported as 0 x 0, so callers can test for it.
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}

void CCorvilClass::GetShownSize(int* width, int* height)
{
    int w = 0, h = 0;
    GetCurrentResolution(&w, &h);
    RECT shown{0, 0, w, h};
    // The margins are cut in the camera's own orientation, before the sides are swapped. If 1600 x
    // 1000 is left, a turn of 90 or 270 reports 1000 x 1600.
    if (const std::shared_ptr<CShowVideoPro> display = Display())
        display->ApplyCutMargins(&shown);
    const bool turned = rotation == 90 || rotation == 270;
    *width = turned ? shown.Height() : shown.Width();
    *height = turned ? shown.Width() : shown.Height();
}

void CCorvilClass::SetMJPGMode(int formatCode)
{
    if (CVideoBaseClass* source = EnsureMainSource())
        source->SetMJPGMode(formatCode);
}

// Scales the selection from the shown frame to camera pixels, keeping the orientation of the view.
// With a 4160 x 3120 camera shown at 1040 x 780 the factor is 4, so {100, 50, 500, 400} becomes
// {400, 200, 2000, 1600}. On failure out is left untouched.
bool CCorvilClass::GetSelectionRect(RECT* out)
{
    int w = 0, h = 0;
    if (CVideoBaseClass* source = EnsureMainSource())
        source->GetCurrentResolution(&w, &h);
    RECT r;
    if (!out || w <= 0 || h <= 0 || !m_display || !m_display->GetTrackRect(&r))
        return false;
    const cv::Size shown = m_display->GetFrameSize();
    // An empty frame would make the divisions below divide by zero.
    if (shown.empty())
        return false;
    // A quarter-turned view shows the camera's height across.
    const bool turned = rotation == 90 || rotation == 270;
    const float sx = static_cast<float>(turned ? h : w) / static_cast<float>(shown.width);
    // An unturned view uses the width's factor for both axes. A turned one has its own: shown at
    // 780 x 1040, the same camera gives 3120 / 780 and 4160 / 1040, both 4.
    const float sy = turned ? static_cast<float>(w) / static_cast<float>(shown.height) : sx;
    *out = RECT{static_cast<int>(static_cast<float>(r.left) * sx), static_cast<int>(static_cast<float>(r.top) * sy),
                static_cast<int>(static_cast<float>(r.right) * sx),
                static_cast<int>(static_cast<float>(r.bottom) * sy)};
    return true;
}

bool CCorvilClass::Run()
{
    WriteVideoLog("%s (%d), IN", kRun, __LINE__);
    if (!m_mainSource)
        return false;
    // A second camera that will not start is closed rather than failing the whole call; the result
    // speaks for the main camera alone.
    if (m_secondSource && !m_secondSource->Run())
        CloseSecondVideo();
    WriteVideoLog("%s (%d), ", kRun, __LINE__);
    const bool running = m_mainSource->Run();
    WriteVideoLog("%s (%d), OUT", kRun, __LINE__);
    return running;
}

// The sinks stay connected, so Run can resume without another ShowVideo.
bool CCorvilClass::Stop()
{
    WriteVideoLog("%s (%d), IN", kStop, __LINE__);
    if (!m_mainSource)
        return false;
    if (m_secondSource)
        m_secondSource->Stop();
    const bool stopped = m_mainSource->Stop();
    WriteVideoLog("%s (%d), OUT", kStop, __LINE__);
    return stopped;
}

HRESULT CCorvilClass::StartRecord(const wchar_t* file, int width, int height, int fps, int bitRate)
{
    // The lambda below captures this counted copy, so the display lives at least as long as the
    // graph keeps the lambda.
    const std::shared_ptr<CShowVideoPro> display = m_display;
    if (!display)
        return E_POINTER;
    if (m_recorder)
        StopRecord();
    m_recorder = std::make_unique<AsfRecorder>();
    // StopRecord above may just have filled this path for the previous recording, so it must be
    // read before a new one starts.
    m_recordKeptPath.clear();
    display->recording = true;
    // The pacing thread reads the display until StopRecordGraph returns;
    // StopRecord runs before the controller lets a display go.
    const HRESULT result = BuildRecordGraph(
        m_recorder->graph, [display] { return display->GetRecordFrame(); }, file ? file : L"", width, height,
        fps, bitRate);
    if (FAILED(result)) {
        // Undone on failure, so that a set m_recorder still means a running recording.
        display->recording = false;
        m_recorder.reset();
    }
    return result;
}

// Ask before StopRecord, which destroys the graph that holds the answer; after it the text is
// empty.
std::string CCorvilClass::RecordFailure() const
{
    return m_recorder ? RecordGraphFailure(m_recorder->graph) : std::string();
}

HRESULT CCorvilClass::StopRecord()
{
    if (!m_recorder)
        return E_POINTER;
    if (m_display)
        m_display->recording = false;
    // Also fills m_recordKeptPath, which outlives the graph. The recorder goes whatever the
    // result, so a second call returns E_POINTER.
    const HRESULT result = StopRecordGraph(m_recorder->graph, &m_recordKeptPath);
    m_recorder.reset();
    return result;
}
