/*
 * Finds V4L2 cameras by their ids, path or name, binds one of them, and runs its preview, its
 * controls and single stills. SetupVideo binds the node, chooses size and format, reads back what
 * the driver took and prepares the callbacks; Run then starts a V4l2Stream that feeds the preview
 * callback. Queries and controls also work before set-up, because EnsureCaptureFilter and NodeFor
 * open the camera when first needed. The preview and the still share one node, so GrabStillImage
 * stops the preview, switches the format and restores both afterwards. ReleaseResource undoes a
 * set-up, ending the stream before the descriptors it uses.
 */
#include "camera/capture/USBCamra.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <mutex>
#include <optional>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "camera/CameraUiHooks.h"
#include "camera/capture/CameraButton.h"
#include "camera/capture/CaptureLog.h"
#include "camera/capture/V4l2Controls.h"
#include "camera/capture/V4l2Stream.h"
#include "camera/capture/VideoNodes.h"
#include "platform/Notifier.h"

namespace {

using camdev::LogFailure;
using camdev::LogMarker;
using camdev::LogStep;
using camdev::PixelFormat;
using camdev::PropertyFamily;
using camdev::VideoNode;

constexpr long EC_DEVICE_LOST = 0x1F;
constexpr int kNoBindResult = -3;  // no camera to ask

// "what (the system's reason)" for the log.
std::string Cause(const char* what)
{
    // Reads errno, so it has to be called right after the failing call, before another system call
    // replaces the reason.
    return std::string(what) + " (" + std::strerror(errno) + ")";
}

std::vector<VideoNode> Nodes(camdev::DeviceAccess& access)
{
    return camdev::EnumerateVideoNodes(access);
}

// The index-th node whose path matches the ids (and, when given, the tail).
std::optional<VideoNode> FindNode(camdev::DeviceAccess& access, const wchar_t* vid, const wchar_t* pid,
                                  const wchar_t* tail, int index)
{
    // The index counts matching nodes only: with matches at positions 0 and 2 of the list, index 1
    // gives the node at position 2. A negative index never reaches 0 and finds nothing.
    for (VideoNode& node : Nodes(access)) {
        const bool match = tail ? camdev::DevicePathMatchesTail(vid, pid, tail, node.devicePath.c_str())
                                : camdev::DevicePathMatches(vid, pid, node.devicePath.c_str());
        if (match && index-- == 0)
            return std::move(node);
    }
    return std::nullopt;
}

// Maps the driver's pixel format to the type the callbacks take. MEDIASUBTYPE_NONE stands for a
// format they are not given, and SetupVideo fails on it for the preview.
MediaSubtype SubtypeOf(unsigned fourcc)
{
    switch (fourcc) {
    case V4L2_PIX_FMT_YUYV:
        return MEDIASUBTYPE_YUY2;
    case V4L2_PIX_FMT_MJPEG:
        return MEDIASUBTYPE_MJPG;
    default:
        return MEDIASUBTYPE_NONE;
    }
}

// The largest size the camera offers, MJPG when both formats offer it.
PixelFormat LargestFormat(const camdev::V4l2Node& node)
{
    // Callers read a fourcc of 0 in the result as "the camera offers neither format".
    PixelFormat best;
    long long bestArea = 0;
    for (const unsigned fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG})
        for (const cv::Size& s : node.Sizes(fourcc)) {
            const long long area = static_cast<long long>(s.width) * s.height;
            // YUYV is walked first, so an equal area lets MJPG take over: 1280x720 in both formats
            // (921600 each) ends as MJPG, while an MJPG list that stops at 640x480 leaves YUYV the
            // winner.
            if (area > bestArea || (area == bestArea && area > 0 && fourcc == V4L2_PIX_FMT_MJPEG)) {
                bestArea = area;
                best = {fourcc, s.width, s.height};
            }
        }
    return best;
}

// Compares without regard to case. A null id matches nothing, not even an empty stored id.
bool SameId(const std::wstring& own, const wchar_t* given)
{
    // Equal lengths are checked first, which keeps given[i] inside the text in the loop below.
    if (!given || own.size() != std::wcslen(given))
        return false;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (std::towupper(own[i]) != std::towupper(given[i]))
            return false;
    return true;
}

} // namespace

CUSBCamra::CUSBCamra(std::shared_ptr<camdev::DeviceAccess> devices) : m_devices(std::move(devices))
{
    // Without a given device access the source uses the system's, so m_devices can be used without
    // a check everywhere else.
    if (!m_devices)
        m_devices = camdev::SystemDevices();
    camdev::CaptureLog();  // the first camera of the process starts the log anew
}

CUSBCamra::~CUSBCamra()
{
    LogStep("CUSBCamra::~CUSBCamra", __LINE__, "IN");
    ReleaseResource();
}

// ---- finding cameras

int CUSBCamra::GetDeviceIdList(wchar_t* buffer, int length)
{
    // The smallest useful buffer holds one entry of 8 characters and the terminator; a shorter one
    // is refused even when no camera is present.
    if (!buffer || length < 9)
        return -2;
    std::vector<std::wstring> ids;
    // Entries carry no separator, so only ids of exactly 4 + 4 characters are listed; the caller
    // can then cut the text every 8 characters.
    for (const VideoNode& node : Nodes(*m_devices))
        if (node.vid.size() == 4 && node.pid.size() == 4)
            ids.push_back(node.vid + node.pid);
    // Checked before anything is written: two cameras need 2 * 8 + 1 = 17 characters, and a buffer
    // of 16 gives -2 and stays untouched.
    if (static_cast<long long>(ids.size()) * 8 + 1 > length)
        return -2;
    std::size_t at = 0;
    for (const std::wstring& id : ids) {
        std::wmemcpy(buffer + at, id.c_str(), 8);
        at += 8;
    }
    buffer[at] = L'\0';
    return static_cast<int>(ids.size());
}

// The item is added through a UI hook, which keeps widget code out of this class. Without a hook
// or a box nothing is listed and the count is 0.
int CUSBCamra::FillDeviceComboBox(QWidget* comboBox)
{
    const auto& add = GetCameraUiHooks().addComboBoxItem;
    if (!comboBox || !add)
        return 0;
    int count = 0;
    for (const VideoNode& node : Nodes(*m_devices)) {
        add(comboBox, node.name);
        ++count;
    }
    return count;
}

// Returns the number of matching cameras, not a position: 0 means none is present, -1 that an id
// was null.
int CUSBCamra::FindDeviceByVidPid(const wchar_t* vid, const wchar_t* pid)
{
    if (!vid || !pid)
        return -1;
    const std::vector<VideoNode> nodes = Nodes(*m_devices);
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [&](const VideoNode& n) {
        return camdev::DevicePathMatches(vid, pid, n.devicePath.c_str());
    }));
}

int CUSBCamra::FindDeviceByPath(const wchar_t* vid, const wchar_t* pid, const wchar_t* pathTail)
{
    const std::vector<VideoNode> nodes = Nodes(*m_devices);
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [&](const VideoNode& n) {
        return camdev::DevicePathMatchesTail(vid, pid, pathTail, n.devicePath.c_str());
    }));
}

int CUSBCamra::FindDeviceByName(const wchar_t* friendlyName)
{
    if (!friendlyName)
        return -1;
    const std::vector<VideoNode> nodes = Nodes(*m_devices);
    return static_cast<int>(
        std::count_if(nodes.begin(), nodes.end(), [&](const VideoNode& n) { return n.name == friendlyName; }));
}

bool CUSBCamra::GetDeviceNameByVidPid(const wchar_t* vid, const wchar_t* pid, int index, wchar_t* out, int length)
{
    if (!out || length <= 0)
        return false;
    // Clearing the whole buffer supplies the terminator for the copy below, which copies only the
    // name's characters, and leaves an empty text when the call fails.
    std::wmemset(out, L'\0', static_cast<std::size_t>(length));
    const std::optional<VideoNode> node = FindNode(*m_devices, vid, pid, nullptr, index);
    // The name must leave room for the terminator: a length of 5 takes a name of up to 4
    // characters, and a longer one fails instead of being cut.
    if (!node || node->name.size() >= static_cast<std::size_t>(length))
        return false;
    std::wmemcpy(out, node->name.c_str(), node->name.size());
    return true;
}

bool CUSBCamra::HasStillPin(const wchar_t* vid, const wchar_t* pid, int deviceIndex)
{
    const std::optional<VideoNode> node = FindNode(*m_devices, vid, pid, nullptr, deviceIndex);
    // Opens the node separately and leaves the bound camera alone. True means that the camera
    // offers at least one YUYV or MJPG size a still could use.
    return node && LargestFormat(OpenNode(*node)).fourcc != 0;
}

// ---- binding

camdev::V4l2Node CUSBCamra::OpenNode(const VideoNode& node) const
{
    // The result may be a node that did not open; Bind and NodeFor test IsOpen before they use it.
    return camdev::V4l2Node(m_devices, node.node);
}

bool CUSBCamra::Bind(const VideoNode* node)
{
    if (!node)
        return false;
    // Opened into a local first, so a camera that cannot be opened leaves the present binding as
    // it was. The stored sysName later leads SetupVideo to the camera's button.
    camdev::V4l2Node opened = OpenNode(*node);
    if (!opened.IsOpen())
        return false;
    m_node = std::move(opened);
    m_sysName = node->sysName;
    return true;
}

bool CUSBCamra::BindFilter(const wchar_t* vid, const wchar_t* pid, int index)
{
    const std::optional<VideoNode> node = FindNode(*m_devices, vid, pid, nullptr, index);
    return Bind(node ? &*node : nullptr);
}

bool CUSBCamra::BindFilterByPath(const wchar_t* vid, const wchar_t* pid, const wchar_t* tail)
{
    // With a path tail the device index plays no part: the first matching node is taken.
    const std::optional<VideoNode> node = FindNode(*m_devices, vid, pid, tail, 0);
    return Bind(node ? &*node : nullptr);
}

bool CUSBCamra::BindFilterByName(const wchar_t* name)
{
    // The first camera of that name decides: if it cannot be opened the call fails, and later ones
    // of the same name are not tried.
    for (const VideoNode& node : Nodes(*m_devices))
        if (name && node.name == name)
            return Bind(&node);
    return false;
}

// Binds the stored camera when nothing is bound yet; 0 when a camera is bound.
void CUSBCamra::SetDeviceIds(const std::wstring& vid, const std::wstring& pid)
{
    if (m_node.IsOpen())
        return;  // a bound camera keeps its ids
    // Only remembered here; EnsureCaptureFilter opens the camera at the first call that needs it,
    // taking the first match because the index is 0.
    m_vid = vid;
    m_pid = pid;
    m_deviceIndex = 0;
}

// Lets queries and controls work before SetupVideo. Once ReleaseResource has cleared the ids it
// returns kNoBindResult, until new ids are stored or a camera is bound.
int CUSBCamra::EnsureCaptureFilter()
{
    if (m_node.IsOpen())
        return 0;
    if (m_vid.empty() || m_pid.empty())
        return kNoBindResult;
    return BindFilter(m_vid.c_str(), m_pid.c_str(), m_deviceIndex) ? 0 : kNoBindResult;
}

// Gives the node to ask about the named camera: the bound one if it is the same camera, else one
// opened into temporary. The caller owns temporary and must keep it alive as long as it uses the
// pointer. Null means there is no such camera or it did not open.
const camdev::V4l2Node* CUSBCamra::NodeFor(const wchar_t* vid, const wchar_t* pid, int deviceIndex,
                                           camdev::V4l2Node& temporary)
{
    // The IsOpen test matters for a camera bound by name: its ids are empty too, but it must not
    // be replaced by the camera asked about.
    if (!m_node.IsOpen() && m_vid.empty() && m_pid.empty()) {
        // A fresh source adopts the camera it is first asked about.
        if (!vid || !pid || !BindFilter(vid, pid, deviceIndex))
            return nullptr;
        m_vid = vid;
        m_pid = pid;
        m_deviceIndex = deviceIndex;
        return &m_node;
    }
    // The index is part of the identity, as two cameras of the same model share both ids.
    if (SameId(m_vid, vid) && SameId(m_pid, pid) && deviceIndex == m_deviceIndex)
        return EnsureCaptureFilter() == 0 ? &m_node : nullptr;
    const std::optional<VideoNode> node = FindNode(*m_devices, vid, pid, nullptr, deviceIndex);
    if (!node)
        return nullptr;
    temporary = OpenNode(*node);
    return temporary.IsOpen() ? &temporary : nullptr;
}

unsigned CUSBCamra::Fourcc() const
{
    // Any code other than FORMAT_MJPG counts as YUY2.
    return m_formatCode == FORMAT_MJPG ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
}

// ---- sizes and formats

int CUSBCamra::GetDeviceResolutionCount(const wchar_t* vid, const wchar_t* pid, int deviceIndex)
{
    camdev::V4l2Node temporary;
    const camdev::V4l2Node* node = NodeFor(vid, pid, deviceIndex, temporary);
    return node ? static_cast<int>(node->Sizes(Fourcc()).size()) : 0;
}

int CUSBCamra::GetDeviceResolutionAt(const wchar_t* vid, const wchar_t* pid, int deviceIndex, int index, int* width,
                                     int* height)
{
    camdev::V4l2Node temporary;
    const camdev::V4l2Node* node = NodeFor(vid, pid, deviceIndex, temporary);
    // The two failures differ: kNoBindResult when no camera answers, -1 when the index is outside
    // the size list of the current format. The outputs are written only on 0, and each may be
    // null.
    if (!node)
        return kNoBindResult;
    const std::vector<cv::Size> sizes = node->Sizes(Fourcc());
    if (index < 0 || index >= static_cast<int>(sizes.size()))
        return -1;
    if (width)
        *width = sizes[static_cast<std::size_t>(index)].width;
    if (height)
        *height = sizes[static_cast<std::size_t>(index)].height;
    return 0;
}

bool CUSBCamra::GetDeviceFormatList(const wchar_t* vid, const wchar_t* pid, int deviceIndex,
                                    std::vector<int>& formats)
{
    camdev::V4l2Node temporary;
    const camdev::V4l2Node* node = NodeFor(vid, pid, deviceIndex, temporary);
    if (!node)
        return false;
    // Appends to the caller's list without clearing it; GetFormatList clears first.
    if (node->Offers(V4L2_PIX_FMT_YUYV))
        formats.push_back(FORMAT_YUY2);
    if (node->Offers(V4L2_PIX_FMT_MJPEG))
        formats.push_back(FORMAT_MJPG);
    return true;
}

int CUSBCamra::GetResolutionCount()
{
    if (EnsureCaptureFilter() != 0)
        return 0;
    return static_cast<int>(m_node.Sizes(Fourcc()).size());
}

int CUSBCamra::GetResolutionAt(int index, int* width, int* height)
{
    if (EnsureCaptureFilter() != 0)
        return kNoBindResult;
    // The own ids match themselves in NodeFor, also when both are empty after binding by name, so
    // the bound node answers and no second one is opened.
    return GetDeviceResolutionAt(m_vid.c_str(), m_pid.c_str(), m_deviceIndex, index, width, height);
}

bool CUSBCamra::GetFormatList(std::vector<int>& formats)
{
    formats.clear();
    if (EnsureCaptureFilter() != 0)
        return false;
    return GetDeviceFormatList(m_vid.c_str(), m_pid.c_str(), m_deviceIndex, formats);
}

void CUSBCamra::SetMJPGMode(int formatCode)
{
    // Takes effect on the stream at the next SetupVideo, but at once on the size queries, which
    // ask for the sizes of this format.
    m_formatCode = formatCode;
}

void CUSBCamra::SetFrameRate(int framesPerSecond)
{
    // Applied by SetupVideo after the format; a value of 0 or less leaves the rate to the driver.
    m_frameRate = framesPerSecond;
}

void CUSBCamra::GetCurrentResolution(int* width, int* height)
{
    // After a set-up this is the size the driver reported. Before one it is the size requested
    // through SetResolution, and SetFormatIndex resets both to -1.
    if (width)
        *width = m_width;
    if (height)
        *height = m_height;
}

// ---- properties (E_POINTER when no camera can be bound)

HRESULT CUSBCamra::SetControl(PropertyFamily family, long property, long value, long* applied)
{
    // Binds a stored camera if necessary, so controls can be set before SetupVideo and while no
    // stream runs.
    if (EnsureCaptureFilter() != 0)
        return E_POINTER;
    return camdev::SetProperty(*m_devices, m_node.Fd(), family, property, value, applied);
}

HRESULT CUSBCamra::GetControl(PropertyFamily family, long property, long* value, long* flags)
{
    if (EnsureCaptureFilter() != 0)
        return E_POINTER;
    return camdev::GetProperty(*m_devices, m_node.Fd(), family, property, value, flags);
}

HRESULT CUSBCamra::GetControlRange(PropertyFamily family, long property, long* min, long* max, long* step,
                                   long* defaultValue, long* flags)
{
    if (EnsureCaptureFilter() != 0)
        return E_POINTER;
    return camdev::GetPropertyRange(*m_devices, m_node.Fd(), family, property, min, max, step, defaultValue, flags);
}

HRESULT CUSBCamra::SetVideoProcAmp(long property, long* value)
{
    // The same variable is input and output: it is read for the request and then passed on to
    // receive the applied value.
    return value ? SetControl(PropertyFamily::VideoProcAmp, property, *value, value) : E_POINTER;
}

HRESULT CUSBCamra::GetVideoProcAmp(long property, long* value, long* flags)
{
    return GetControl(PropertyFamily::VideoProcAmp, property, value, flags);
}

HRESULT CUSBCamra::GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                        long* flags)
{
    return GetControlRange(PropertyFamily::VideoProcAmp, property, min, max, step, defaultValue, flags);
}

HRESULT CUSBCamra::SetCameraControl(long property, long value)
{
    return SetControl(PropertyFamily::CameraControl, property, value, nullptr);
}

HRESULT CUSBCamra::GetCameraControl(long property, long* value, long* flags)
{
    return GetControl(PropertyFamily::CameraControl, property, value, flags);
}

HRESULT CUSBCamra::GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                         long* flags)
{
    return GetControlRange(PropertyFamily::CameraControl, property, min, max, step, defaultValue, flags);
}

// ---- set-up, running, stopping

HRESULT CUSBCamra::SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t* id3, QObject* owner,
                              bool stillPin, int deviceIndex)
{
    static constexpr const char* kWhere = "CUSBCamra::SetupVideo";
    LogStep(kWhere, __LINE__, "In SetupVideo");
    // Three ways to name the camera: id1 and id2 with a path tail in id3, id1 and id2 with
    // deviceIndex, or id3 alone as the friendly name.
    if (!id3 && (!id1 || !id2))
        return E_POINTER;
    // A still serves Qt events while it waits, so a handler can arrive here. Releasing the node
    // then would pull it from under the still stream.
    if (m_grabbing)
        return E_UNEXPECTED;
    // Copies first: a rebuild passes this camera's own texts.
    const std::wstring vid = id1 ? id1 : L"", pid = id2 ? id2 : L"", text = id3 ? id3 : L"";
    // Clears the ids, the bind text and the index, so the new ones are stored after it.
    ReleaseResource();
    m_vid = vid;
    m_pid = pid;
    m_bindText = text;
    m_hasBindText = id3 != nullptr;
    m_owner = owner;
    m_deviceIndex = deviceIndex;

    bool bound;
    if (id1 && id2)
        bound = id3 ? BindFilterByPath(vid.c_str(), pid.c_str(), text.c_str())
                    : BindFilter(vid.c_str(), pid.c_str(), deviceIndex);
    else
        bound = BindFilterByName(text.c_str());
    if (!bound) {
        // S_FALSE passes a SUCCEEDED test, so a caller has to compare with S_OK to notice that no
        // camera was bound.
        LogFailure(kWhere, __LINE__, "BindFilter Error", S_FALSE);
        ReleaseResource();
        return S_FALSE;
    }

    // The size: the kept index, or the one nearest the requested area.
    const std::vector<cv::Size> sizes = m_node.Sizes(Fourcc());
    const int count = static_cast<int>(sizes.size());
    // Both sizes negative means "choose by index", the state SetFormatIndex leaves; an index
    // outside the list falls back to 0.
    if (m_width < 0 && m_height < 0) {
        if (m_resolutionIndex < 0 || m_resolutionIndex >= count)
            m_resolutionIndex = 0;
    } else {
        // Compares areas, not width and height. For a requested 1000x700 (700000), 640x480 is off
        // by 392800 and 1280x720 by 221600, so 1280x720 is chosen. Of two equally near sizes the
        // earlier one stays.
        const long long wanted = static_cast<long long>(m_width) * m_height;
        long long best = 0x0FFFFFFF;
        for (int i = 0; i < count; ++i) {
            const long long difference = std::llabs(static_cast<long long>(sizes[i].width) * sizes[i].height - wanted);
            if (difference < best) {
                best = difference;
                m_resolutionIndex = i;
            }
        }
    }
    // Fails for an empty size list, where index 0 is not valid either.
    if (m_resolutionIndex >= 0 && m_resolutionIndex < count) {
        m_width = sizes[static_cast<std::size_t>(m_resolutionIndex)].width;
        m_height = sizes[static_cast<std::size_t>(m_resolutionIndex)].height;
        // Without a size of this format the camera keeps the format it has.
        if (!m_node.SetFormat({Fourcc(), m_width, m_height}))
            LogFailure(kWhere, __LINE__, Cause("SetFormat Error").c_str(), E_FAIL);
        else if (m_frameRate > 0 && !m_node.SetFrameRate(m_frameRate))
            LogFailure(kWhere, __LINE__, Cause("SetFrameRate Error").c_str(), E_FAIL);
    }

    LogMarker(kWhere, __LINE__, m_formatCode == FORMAT_MJPG ? ": -->>MJPG" : " -->>YUY2");
    // What the frames really are is what the driver set.
    PixelFormat actual;
    if (!m_node.GetFormat(actual)) {
        LogFailure(kWhere, __LINE__, "FindInterface Error", E_FAIL);
        ReleaseResource();
        LogMarker(kWhere, __LINE__);
        return E_FAIL;
    }
    const MediaSubtype subtype = SubtypeOf(actual.fourcc);
    if (subtype == MEDIASUBTYPE_NONE) {
        LogFailure(kWhere, __LINE__, "RenderStream Error", E_FAIL);
        ReleaseResource();
        LogMarker(kWhere, __LINE__);
        return E_FAIL;
    }
    // Kept so that GrabStillImage can put the preview format back after it has switched the node.
    m_preview = actual;
    // The driver's size replaces the requested one. If 1000x700 became 1280x720, asking
    // SetResolution for 1000x700 again is a new size and rebuilds once more.
    m_width = actual.width;
    m_height = actual.height;
    m_previewCallback.ResetWarmUp();
    m_previewCallback.SetFormat(actual.width, actual.height, subtype);
    m_previewCallback.SetSink(m_sink);

    m_setUp = true;
    m_state = SOURCE_STOPPED;
    m_stillFlag = stillPin;
    // Determined without a still pin as well, because GrabStillImage depends on it in either case.
    m_still = LargestFormat(m_node);
    if (stillPin) {
        if (m_still.fourcc == 0) {
            LogFailure(kWhere, __LINE__, "FindInterface Error", E_FAIL);
            ReleaseResource();
            return E_FAIL;
        }
        m_stillCallback.SetOwner(owner);
        const std::string button = camdev::FindButtonNode(*m_devices, m_sysName);
        // A camera without a button is no error: m_buttonFd stays -1 and Run passes that on.
        // O_NONBLOCK makes a read without a waiting event return at once.
        if (!button.empty())
            m_buttonFd = m_devices->Open(button, O_RDONLY | O_NONBLOCK);
    } else {
        m_stillCallback.SetOwner(nullptr);
    }
    LogStep(kWhere, __LINE__, "Out SetupVideo");
    return S_OK;
}

int CUSBCamra::WarmUpDrops() const
{
    // 3 marks a YUY2 stream, which drops none.
    const int dropped = m_previewCallback.droppedCount.load(std::memory_order_relaxed);
    return dropped == 3 ? 0 : dropped;
}

void CUSBCamra::SetFrameSink(CFrameBuffer* sink)
{
    // Kept besides the callback's copy because SetupVideo hands it to the callback again.
    m_sink = sink;
    m_previewCallback.SetSink(sink);
}

bool CUSBCamra::Run()
{
    if (!m_setUp || !m_node.IsOpen())
        return false;
    // A live stream is left alone. One that ended or lost its camera is taken down below and
    // replaced.
    if (m_stream && m_stream->Running() && !m_stream->Lost())
        return true;
    StopStream();
    auto stream = std::make_unique<camdev::V4l2Stream>(m_devices, m_node.Fd(), m_node.Path(), m_previewCallback);
    std::string error;
    if (!stream->Start(std::chrono::milliseconds(m_node.FramePeriodMs()), m_buttonFd, &m_stillCallback, &error)) {
        LogFailure("CUSBCamra::Run", __LINE__, ("Run Error (" + error + ")").c_str(), E_FAIL);
        return false;
    }
    // The loss flags are cleared only after a successful start, so a failed restart still lets
    // PollGraphEvent report the lost camera.
    m_stream = std::move(stream);
    m_lost = false;
    m_lostReported = false;
    LogStep("CUSBCamra::Run", __LINE__, "Run Ok");
    m_state = SOURCE_RUNNING;
    return true;
}

bool CUSBCamra::Stop()
{
    LogStep("CUSBCamra::Stop", __LINE__, "IN");
    if (!m_setUp)
        return false;
    // Only the stream ends; node, format and callbacks stay, so Run can start again without a new
    // SetupVideo.
    StopStream();
    m_state = SOURCE_STOPPED;
    LogStep("CUSBCamra::Stop", __LINE__, "OUT");
    return true;
}

void CUSBCamra::StopStream()
{
    if (!m_stream)
        return;
    m_stream->Stop();
    // The stream's loss flag disappears with the object, so it is saved before the reset. An
    // earlier loss is never overwritten with false.
    m_lost = m_lost || m_stream->Lost();
    m_stream.reset();
}

void CUSBCamra::ReleaseResource()
{
    LogStep("CUSBCamra::ReleaseResource", __LINE__, "IN");
    // Has to come first: the stream works on the descriptors of the node and the button, which are
    // given up below.
    StopStream();
    if (m_buttonFd >= 0)
        m_devices->Close(m_buttonFd);
    m_buttonFd = -1;
    m_node = camdev::V4l2Node();
    m_sysName.clear();
    // Size, size index, format code and frame rate are deliberately not among the fields reset
    // here: SetupVideo calls this first and then reads them.
    m_deviceIndex = 0;
    m_setUp = false;
    m_state = SOURCE_NOT_SET_UP;
    m_vid.clear();
    m_pid.clear();
    m_bindText.clear();
    m_hasBindText = false;
    m_lost = false;
    m_lostReported = false;
    m_still = {};
}

int CUSBCamra::GetState()
{
    return m_state;
}

bool CUSBCamra::PollGraphEvent(int* state, long* eventCode)
{
    if (!m_setUp)
        return false;
    const bool lost = m_lost || (m_stream && m_stream->Lost());
    // A loss is reported once: the first poll after it gives GRAPH_EVENT_DEVICE_REMOVED with 0x1F,
    // the following ones GRAPH_EVENT_NONE with 0. The return value only tells that a camera is set
    // up, not that an event came.
    const bool report = lost && !m_lostReported;
    m_lostReported = m_lostReported || report;
    if (state)
        *state = report ? GRAPH_EVENT_DEVICE_REMOVED : GRAPH_EVENT_NONE;
    if (eventCode)
        *eventCode = report ? EC_DEVICE_LOST : 0;
    return true;
}

HRESULT CUSBCamra::Rebuild()
{
    // Without a set-up there is nothing to rebuild; the changed size or index waits in its field
    // for the next SetupVideo.
    if (!m_setUp)
        return S_OK;
    const std::wstring vid = m_vid, pid = m_pid, text = m_bindText;
    // Empty ids mean the camera was bound by name. Passing null for them sends SetupVideo down the
    // same route again, as m_hasBindText does for an absent id3.
    const bool hasIds = !vid.empty() && !pid.empty();
    return SetupVideo(hasIds ? vid.c_str() : nullptr, hasIds ? pid.c_str() : nullptr,
                      m_hasBindText ? text.c_str() : nullptr, m_owner, m_stillFlag, m_deviceIndex);
}

HRESULT CUSBCamra::SetResolution(int width, int height)
{
    // Only a new size rebuilds, which leaves the camera stopped: a running
    // camera asked for the size it has keeps running.
    if (width == m_width && height == m_height)
        return S_OK;
    // Stored before the rebuild because SetupVideo takes the wanted size from these fields.
    m_width = width;
    m_height = height;
    return Rebuild();
}

HRESULT CUSBCamra::SetFormatIndex(int index)
{
    if (index == m_resolutionIndex)
        return S_OK;
    m_resolutionIndex = index;
    // Negative sizes make SetupVideo go by the index rather than by the nearest area.
    m_width = -1;
    m_height = -1;
    return Rebuild();
}

void CUSBCamra::SetRotation(int angle)
{
    CVideoBaseClass::SetRotation(angle);
    // Stills pass through a callback of their own, which has to learn the angle separately.
    m_stillCallback.SetRotation(angle);
}

// ---- property pages

void CUSBCamra::ShowPinPropertyPage(QWidget* owner)
{
    const auto& show = GetCameraUiHooks().showPropertyPage;
    if (!m_setUp || !show)
        return;
    // The stream page is shown with the stream stopped. Run starts it afterwards, whether or not
    // it ran before.
    Stop();
    show(owner, *this, PropertyPageKind::Stream);
    Run();
}

bool CUSBCamra::HasFilterPropertyPage()
{
    return m_setUp && GetCameraUiHooks().showPropertyPage;
}

void CUSBCamra::ShowFilterPropertyPage(QWidget* owner)
{
    const auto& show = GetCameraUiHooks().showPropertyPage;
    if (!m_setUp || !show)
        return;
    show(owner, *this, PropertyPageKind::Controls);
    // The controls page leaves a running stream alone, and this Run then returns at once; a
    // stopped stream is started.
    Run();
}

// ---- stills

cv::Mat CUSBCamra::GrabStillImage()
{
    static constexpr const char* kWhere = "CUSBCamra::GrabStillImage";
    if (!m_setUp || !m_node.IsOpen() || m_grabbing)
        return {};
    // Refuses a second still and a SetupVideo that an event handler might ask for while the loop
    // below runs.
    m_grabbing = true;
    const bool wasRunning = m_state == SOURCE_RUNNING;
    // The still uses the same node with another format, so the preview must end first. StopStream,
    // unlike Stop, leaves m_state as it is.
    StopStream();

    // The still stream's thread wakes this thread: through its Qt event loop
    // when it has one (so its events are served meanwhile), else directly.
    std::unique_ptr<QEventLoop> loop;
    if (QCoreApplication::instance())
        loop = std::make_unique<QEventLoop>();
    std::mutex lock;
    std::condition_variable arrived;
    QEventLoop* const waiting = loop.get();
    // The function refers to locals of this call, so the stream must be joined and the request
    // withdrawn before returning. Taking the empty lock before notifying ensures the waiter is
    // either already waiting or has yet to test stillDone; otherwise the wake-up could fall
    // between its test and its wait.
    m_stillCallback.Request([waiting, &lock, &arrived] {
        // A posted event, untouched by this thread once posted.
        if (waiting)
            QCoreApplication::postEvent(waiting, new QEvent(QEvent::Quit));
        { std::lock_guard<std::mutex> guard(lock); }
        arrived.notify_all();
    });

    std::unique_ptr<camdev::V4l2Stream> stream;  // ends before the loop it wakes
    PixelFormat still;
    // The format is read back because the driver may settle on another size than the one asked
    // for; the callback must get the real one before the thread starts.
    bool started = m_still.fourcc != 0 && m_node.SetFormat(m_still) && m_node.GetFormat(still);
    std::string error = started ? "" : std::strerror(errno);
    if (started) {
        m_stillCallback.SetFormat(still.width, still.height, SubtypeOf(still.fourcc));
        stream = std::make_unique<camdev::V4l2Stream>(m_devices, m_node.Fd(), m_node.Path(), m_stillCallback);
        // No button is watched during a still, hence -1 and no button callback.
        started = stream->Start(std::chrono::milliseconds(m_node.FramePeriodMs()), -1, nullptr, &error);
    }
    if (started) {
        if (loop) {
            QTimer timer;
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, loop.get(), &QEventLoop::quit);
            timer.start(m_stillTimeout);
            // Skips the wait when the picture is already there. If it arrives between this test
            // and exec, the posted Quit event stays queued and ends the loop as soon as it starts.
            if (!m_stillCallback.stillDone.load(std::memory_order_acquire))
                loop->exec();
        } else {
            std::unique_lock<std::mutex> guard(lock);
            // The condition covers a picture that came before the wait as well as spurious
            // wake-ups.
            arrived.wait_for(guard, m_stillTimeout,
                             [this] { return m_stillCallback.stillDone.load(std::memory_order_acquire); });
        }
    } else {
        LogFailure(kWhere, __LINE__, ("Still Error (" + error + ")").c_str(), E_FAIL);
    }
    stream.reset();  // joined: nothing touches the callback any more

    // Asked again after the join, so a picture that arrived just as the time ran out still counts.
    const bool done = started && m_stillCallback.stillDone.load(std::memory_order_acquire);
    cv::Mat image = done ? m_stillCallback.Still() : cv::Mat();
    m_stillCallback.Withdraw();
    // Must precede Run, which starts the stream in whatever format the node has.
    if (!m_node.SetFormat(m_preview))
        LogFailure(kWhere, __LINE__, Cause("SetFormat Error").c_str(), E_FAIL);
    m_grabbing = false;
    if (wasRunning)
        Run();
    // Reached after a time-out and after a still that could not start; the preview is already
    // restored when the message appears.
    if (!done) {
        platform::ShowMessage(L"Time Out");
        return {};
    }
    return image;
}
