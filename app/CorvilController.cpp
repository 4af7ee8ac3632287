/*
 * Passes camera calls on to one CCorvilClass and builds such controllers for callers that know
 * only the camera interface. On the way it converts what the two sides hold differently: wide
 * strings to C strings, a flag to a video format, a UTF-8 path to a wide one. Calls meant for the
 * display or the main source fetch that object anew each time and test it, since either may be
 * absent. The factory ties a controller's deletion to the GUI thread and counts devices with a
 * source it drops again.
 */
#include "app/CorvilController.h"

#include "app/GuiThreadDelete.h"
#include "camera/VideoSourceFactory.h"
#include "platform/TextCodec.h"

namespace {

// The display mode with the display's own threads.
constexpr int kOwnDisplayThreads = 1;

// Lets an empty id mean "none given" to the callee. The pointer reaches into id's own buffer, so
// it holds only while that string lives unchanged.
const wchar_t* OrNull(const std::wstring& id)
{
    return id.empty() ? nullptr : id.c_str();
}

} // namespace

CorvilController::CorvilController(int sourceKind) : m_controller(kOwnDisplayThreads, sourceKind) {}

// Only id2 may turn into a null pointer; an empty id1 still goes on as a pointer to an empty
// string.
HRESULT CorvilController::ShowVideo(QObject* parent, const std::wstring& id1, const std::wstring& id2, bool stillPin,
                                    RECT rect)
{
    return m_controller.ShowVideo(parent, id1.c_str(), OrNull(id2), stillPin, rect);
}

HRESULT CorvilController::ShowSecondVideo(const std::wstring& id1, const std::wstring& id2, RECT box)
{
    return m_controller.ShowSecondVideo(id1.c_str(), OrNull(id2), box);
}

void CorvilController::CloseSecondVideo()
{
    m_controller.CloseSecondVideo();
}

void CorvilController::MoveVideoWindow()
{
    m_controller.MoveVideoWindow();
}

bool CorvilController::Run()
{
    return m_controller.Run();
}

bool CorvilController::Stop()
{
    return m_controller.Stop();
}

void CorvilController::SetRotation(int degrees)
{
    m_controller.SetRotation(degrees);
}

HRESULT CorvilController::SetResolution(int width, int height)
{
    return m_controller.SetResolution(width, height);
}

void CorvilController::GetCurrentResolution(int* width, int* height)
{
    m_controller.GetCurrentResolution(width, height);
}

void CorvilController::GetShownFrameSize(int* width, int* height)
{
    m_controller.GetShownSize(width, height);
}

// Any nonzero value picks FORMAT_MJPG, so 2 does the same as 1; zero picks FORMAT_YUY2.
void CorvilController::SetMJPGMode(int on)
{
    m_controller.SetMJPGMode(on ? FORMAT_MJPG : FORMAT_YUY2);
}

bool CorvilController::GetSelectionRect(RECT* out)
{
    return m_controller.GetSelectionRect(out);
}

bool CorvilController::SetWaterMark(const WaterMarkParams& params)
{
    return m_controller.SetWaterMark(params);
}

cv::Mat CorvilController::GetFrame()
{
    return m_controller.GetFrame();
}

cv::Mat CorvilController::GetFrameImage()
{
    return m_controller.GetFrameImage();
}

std::vector<cv::Mat> CorvilController::GetCutImages()
{
    return m_controller.GetCutImages();
}

cv::Mat CorvilController::GrabStillImage()
{
    return m_controller.GrabStillImage();
}

HRESULT CorvilController::StartRecord(const std::wstring& file, int width, int height, int fps, int bitRate)
{
    return m_controller.StartRecord(file.c_str(), width, height, fps, bitRate);
}

std::string CorvilController::RecordFailure() const
{
    return m_controller.RecordFailure();
}

// The kept path comes as UTF-8 and must be decoded before it can serve as a wide file name;
// RecordFailure hands its string on undecoded.
std::wstring CorvilController::RecordKeptFile() const
{
    return platform::Utf8ToWide(m_controller.RecordKeptPath());
}

HRESULT CorvilController::StopRecord()
{
    return m_controller.StopRecord();
}

RECT CorvilController::DisplayRect() const
{
    return m_controller.displayRect;
}

void CorvilController::SetDisplayRect(const RECT& rect)
{
    m_controller.displayRect = rect;
}

bool CorvilController::AutoCut() const
{
    return m_controller.autoCutOn;
}

// Writes the controller's flag and makes no call to the display. EnableAutoCut is the one that
// does, and it does not write this flag itself.
void CorvilController::SetAutoCut(bool on)
{
    m_controller.autoCutOn = on;
}

bool CorvilController::HasDisplay() const
{
    return m_controller.Display() != nullptr;
}

// Without a display the request is dropped and not stored, so a caller has to repeat it once
// HasDisplay is true. The same goes for the four display calls below.
void CorvilController::ShowDisplay(bool visible)
{
    if (auto display = m_controller.Display())
        display->Show(visible);
}

void CorvilController::SetCutMargins(int left, int top, int right, int bottom)
{
    if (auto display = m_controller.Display())
        display->SetCutMargins(left, top, right, bottom);
}

void CorvilController::ShowTrackRectangle(bool show)
{
    if (auto display = m_controller.Display())
        display->ShowTrackRectangle(show);
}

void CorvilController::EnableAutoCut(bool on, bool several, float threshold)
{
    if (auto display = m_controller.Display())
        display->EnableAutoCut(on, several, threshold);
}

void CorvilController::RemoveWaterMark()
{
    if (auto display = m_controller.Display())
        display->RemoveWaterMark();
}

bool CorvilController::HasMainSource() const
{
    return m_controller.MainSource() != nullptr;
}

HRESULT CorvilController::GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                                long* flags)
{
    auto source = m_controller.MainSource();
    return source ? source->GetCameraControlRange(property, min, max, step, defaultValue, flags) : E_FAIL;
}

// Unlike the range query, this goes through m_controller, which is left to deal with an absent
// source.
HRESULT CorvilController::GetCameraControl(long property, long* value, long* flags)
{
    return m_controller.GetCameraControl(property, value, flags);
}

HRESULT CorvilController::SetCameraControl(long property, long value)
{
    return m_controller.SetCameraControl(property, value);
}

HRESULT CorvilController::GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                               long* flags)
{
    auto source = m_controller.MainSource();
    return source ? source->GetVideoProcAmpRange(property, min, max, step, defaultValue, flags) : E_FAIL;
}

HRESULT CorvilController::SetVideoProcAmp(long property, long* value)
{
    auto source = m_controller.MainSource();
    return source ? source->SetVideoProcAmp(property, value) : E_FAIL;
}

void CorvilController::ShowFilterPropertyPage(QWidget* owner)
{
    if (auto source = m_controller.MainSource())
        source->ShowFilterPropertyPage(owner);
}

// The null test comes first, so false means either no main source or one without a page.
bool CorvilController::HasFilterPropertyPage() const
{
    const auto source = m_controller.MainSource();
    return source && source->HasFilterPropertyPage();
}

void CorvilController::ShowPinPropertyPage(QWidget* owner)
{
    if (auto source = m_controller.MainSource())
        source->ShowPinPropertyPage(owner);
}

// The explicit template argument makes the deleter destroy the object through ICameraController,
// which needs a virtual destructor there. If a worker drops the last reference, the deletion is
// queued to the GUI thread.
std::shared_ptr<ICameraController> CorvilFactory::MakeController(int sourceKind)
{
    return MakeGuiOwned<ICameraController>(new CorvilController(sourceKind));
}

int CorvilFactory::CountDevices(int sourceKind, const std::wstring& vid, const std::wstring& pid)
{
    // The probe is freed on return, so counting keeps no source object. A kind for which
    // CreateVideoSource yields null counts as 0 devices.
    const std::unique_ptr<CVideoBaseClass> probe = CreateVideoSource(sourceKind);
    return probe ? probe->FindDeviceByVidPid(vid.c_str(), pid.c_str()) : 0;
}
