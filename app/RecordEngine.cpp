/*
 * Binds the recording engine's entries out of a shared library and feeds its video thread with
 * camera pictures. Start writes the camera, the size and a cleared stop flag into one process-wide
 * state, then hands the engine FrameCallback and ReleaseFrame; the callback reads that state on
 * the engine's thread, under its mutex. Stop and Unload set the flag and wake a waiting callback
 * before they call StopEncode, so the engine need not sit out the picture wait. Start and Stop run
 * the engine's blocking call through RunAside, while Unload calls it directly.
 */
#include "app/RecordEngine.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <opencv2/imgproc.hpp>

#include "camera/frames/Letterbox.h"
#include "platform/Folders.h"
#include "platform/TempSiblingFile.h"
#include "platform/TextCodec.h"

namespace {

// The recording's side of the picture callback: one recording per process.
struct CallbackState {
    // Guards the fields below, which the starting thread and the engine's thread share; it is not
    // held while the camera is asked for a picture.
    std::mutex m;
    std::condition_variable wake;  // Stop began
    // Weak, so that a recording does not keep the controller alive; FrameCallback locks it anew
    // for each picture.
    std::weak_ptr<ICameraController> controller;
    int width = 0;
    int height = 0;
    bool stopping = false;
    cv::Mat last;  // the last picture handed over, at the recording size
};

CallbackState& State()
{
    // Built once on first use, even when two threads arrive together.
    static CallbackState state;
    return state;
}

// Runs work on a short worker thread while this thread dispatches all but
// user input; work's result. Without an application, on this thread.
template <class F>
int RunAside(F work)
{
    if (!QCoreApplication::instance())
        return work();
    int result = 0;
    QEventLoop loop;
    std::thread worker([&] {
        result = work();
        // Queued, so a worker that ends before exec begins still leaves its quit in this thread's
        // queue; a direct quit would be lost and the loop would run on.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // After the join the write to result is visible here and the worker uses nothing captured by
    // reference any more.
    worker.join();
    return result;
}

// An 8-bit BGR picture of any 8-bit channel count.
cv::Mat AsBgr(const cv::Mat& picture)
{
    if (picture.empty() || picture.type() == CV_8UC3)
        return picture;
    cv::Mat bgr;
    if (picture.type() == CV_8UC1)
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    else if (picture.type() == CV_8UC4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    // Still empty for a type not handled above, such as a 16-bit one; FrameCallback takes that as
    // no picture yet and tries again.
    return bgr;
}

// Copies a BGR picture into a new buffer without row padding, which then belongs to the caller
// until ReleaseFrame. A 640 x 480 picture has rows of 1920 bytes and gives a size of 921600.
unsigned char* HandOver(const cv::Mat& picture, int* size)
{
    const size_t rowBytes = static_cast<size_t>(picture.cols) * 3;
    auto* buffer = new unsigned char[rowBytes * picture.rows];
    // Row by row, because a cv::Mat may keep padding between its rows that the packed buffer must
    // not contain.
    for (int y = 0; y < picture.rows; ++y)
        std::memcpy(buffer + rowBytes * y, picture.ptr(y), rowBytes);
    *size = static_cast<int>(rowBytes * picture.rows);
    return buffer;
}

} // namespace

CRecordEngine::CRecordEngine(const std::string& folder)
{
    const std::string dir = folder.empty() ? platform::ExecutableFolder() : folder;
    m_library = platform::LoadModule(dir + "/libEncodra.so");
    if (!m_library)
        return;
    InitEncodeParams = m_library.Function<decltype(InitEncodeParams)>("InitEncodeParams");
    StartEncode = m_library.Function<decltype(StartEncode)>("StartEncode");
    StopEncode = m_library.Function<decltype(StopEncode)>("StopEncode");
    GetAudioDeviceList = m_library.Function<decltype(GetAudioDeviceList)>("GetAudioDeviceList");
    SetAudioDevice = m_library.Function<decltype(SetAudioDevice)>("SetAudioDevice");
    CheckHWSupport = m_library.Function<decltype(CheckHWSupport)>("CheckHWSupport");
    SetVideoCodec = m_library.Function<decltype(SetVideoCodec)>("SetVideoCodec");
    GetEncodeState = m_library.Function<decltype(GetEncodeState)>("GetEncodeState");
    GetKeptPart = m_library.Function<decltype(GetKeptPart)>("GetKeptPart");
    if (!InitEncodeParams || !StartEncode || !StopEncode || !GetAudioDeviceList || !SetAudioDevice) {
        // The entries go first, so that no pointer into the library is left once the module is
        // dropped.
        ClearEntries();
        m_library = platform::Module();
    }
}

CRecordEngine::~CRecordEngine()
{
    Unload();
}

void CRecordEngine::ClearEntries()
{
    InitEncodeParams = nullptr;
    StartEncode = nullptr;
    StopEncode = nullptr;
    GetAudioDeviceList = nullptr;
    SetAudioDevice = nullptr;
    CheckHWSupport = nullptr;
    SetVideoCodec = nullptr;
    GetEncodeState = nullptr;
    GetKeptPart = nullptr;
}

int CRecordEngine::Start(std::weak_ptr<ICameraController> controller, const std::wstring& path, int fps,
                         int bitRate, int width, int height)
{
    if (!StartEncode)
        return -3;
    const std::shared_ptr<ICameraController> camera = controller.lock();
    if (!camera || path.empty())
        return -1;
    // One missing side replaces both: 1280 x 0 becomes the camera's whole current size, not a mix
    // of the two.
    if (width < 1 || height < 1)
        camera->GetCurrentResolution(&width, &height);
    {
        // Filled before the engine gets the callback, which reads it from another thread. Dropping
        // the last picture keeps a former recording's image, perhaps of another size, out of this
        // one.
        CallbackState& s = State();
        std::lock_guard<std::mutex> lock(s.m);
        s.controller = controller;
        s.width = width;
        s.height = height;
        s.stopping = false;
        s.last.release();
    }
    InitEncodeParams(fps < 1 ? 20 : fps, width, height, bitRate, &CRecordEngine::FrameCallback,
                     &CRecordEngine::ReleaseFrame, 1, nullptr, nullptr);
    const std::string file = platform::WideToUtf8(path);
    // The worker gets a copy of the pointer and so does not read this object; file may go by
    // reference, since RunAside returns only after the join.
    auto start = StartEncode;
    return RunAside([start, &file] { return start(file.c_str()); });
}

int CRecordEngine::Stop()
{
    if (!StopEncode)
        return 0;
    {
        CallbackState& s = State();
        std::lock_guard<std::mutex> lock(s.m);
        // Set under the lock, so that a callback between its test of the flag and its wait cannot
        // miss the wake-up that follows.
        s.stopping = true;
    }
    State().wake.notify_all();
    auto stop = StopEncode;
    return RunAside([stop] { return stop(); });
}

std::wstring CRecordEngine::KeptFile(const std::wstring& path) const
{
    const int n = GetKeptPart ? GetKeptPart() : 0;
    platform::tempsibling::Target target;
    if (n < 1 || !platform::tempsibling::Resolve(platform::WideToUtf8(path), target))
        return {};
    return platform::Utf8ToWide(platform::tempsibling::KeptPath(target, n));
}

void CRecordEngine::Unload()
{
    if (StopEncode) {
        {
            std::lock_guard<std::mutex> lock(State().m);
            State().stopping = true;
        }
        State().wake.notify_all();
        // An idle engine returns at once; a dialog going away while it
        // records waits here for the file to be finished.
        StopEncode();
    }
    // Nulling StopEncode makes a second Unload, such as the destructor's after an explicit one,
    // skip the engine.
    ClearEntries();
    m_library = platform::Module();
}

unsigned char* CRecordEngine::FrameCallback(int* size)
{
    CallbackState& s = State();
    std::weak_ptr<ICameraController> weak;
    int width = 0, height = 0;
    {
        std::lock_guard<std::mutex> lock(s.m);
        weak = s.controller;
        width = s.width;
        height = s.height;
    }
    *size = 0;
    std::shared_ptr<ICameraController> camera = weak.lock();
    if (!camera || width < 1 || height < 1)
        return nullptr;
    cv::Mat picture = AsBgr(camera->GetFrameImage());
    // With the 2000 ms limit and 100 ms between tries, a camera without a picture is asked about
    // 20 times before the last picture is used.
    const auto giveUp = std::chrono::steady_clock::now() + kPictureWait;
    while (picture.empty()) {
        {
            std::unique_lock<std::mutex> lock(s.m);
            // Ends at once when stopping is set, even if it was set before the wait; a plain
            // timeout leads to another try until giveUp. The lock is let go before GetFrame.
            if (s.wake.wait_for(lock, kPictureRetry, [&] { return s.stopping; }) ||
                std::chrono::steady_clock::now() >= giveUp)
                break;
        }
        picture = AsBgr(camera->GetFrame());
    }
    // The controller is needed no longer, so this thread does not hold it during scaling and
    // copying.
    camera.reset();
    if (picture.empty()) {
        std::lock_guard<std::mutex> lock(s.m);
        return s.last.empty() ? nullptr : HandOver(s.last, size);
    }
    if (picture.cols != width || picture.rows != height) {
        // A picture of another shape (the view turned a quarter) keeps it.
        cv::Mat fitted(height, width, CV_8UC3);
        // A 480 x 640 picture in a 640 x 480 recording shrinks by 0.75 to 360 x 480, which leaves
        // 280 columns for the bars.
        Letterbox(picture, fitted, cv::INTER_LINEAR);
        picture = fitted;
    }
    unsigned char* buffer = HandOver(picture, size);
    std::lock_guard<std::mutex> lock(s.m);
    // Kept only after fitting, so that a repeat already has the recording size and needs no
    // scaling.
    s.last = picture;
    return buffer;
}

void CRecordEngine::ReleaseFrame(unsigned char* frame)
{
    // Must stay the array form, to match the new[] in HandOver.
    delete[] frame;
}
