#pragma once
// The video source for USB (UVC) cameras on V4L2. A camera is one of the
// capture nodes of EnumerateVideoNodes (metadata nodes are not cameras),
// named by its USB ids and an index among cameras with the same ids, by the
// port its device path ends in, or by its name. Set up, it holds the node
// open with the chosen format; running, a V4l2Stream hands the frames to the
// frame sink (YUY2 as MEDIASUBTYPE_YUY2, MJPG as MEDIASUBTYPE_MJPG; the first
// two MJPG frames after each set-up are dropped). A still is a one-frame
// switch of the node to its largest size (MJPG preferred at that size) and
// back. With the still flag the camera's own button (KEY_CAMERA on its evdev
// node, watched while the camera runs) posts WM_DEVICE_CAPTURE to the owner.
//
// Every operation runs on the calling thread (the GUI thread, or a worker
// holding the controller), one at a time; only the stream thread runs beside
// them and it touches nothing but the sink and the two receivers. Every wait
// is bounded; the destructor stops and joins.
//
// Operations log to "qv_use_video.log" in the temporary folder.
#include <chrono>
#include <memory>
#include <string>

#include "camera/VideoBaseClass.h"
#include "camera/capture/DeviceAccess.h"
#include "camera/capture/SampleGrabberCB.h"
#include "camera/capture/SampleGrabberCallback.h"
#include "camera/capture/V4l2Controls.h"
#include "camera/capture/V4l2Node.h"

namespace camdev {
class V4l2Stream;
struct VideoNode;
}

class CUSBCamra : public CVideoBaseClass {
public:
    // The camera uses the device access in force when it is made.
    explicit CUSBCamra(std::shared_ptr<camdev::DeviceAccess> devices = camdev::CurrentDevices());
    ~CUSBCamra() override;

    // Fills buffer with 8 upper-case characters (VID then PID) per USB camera
    // and a terminating zero; the count. -2 for a null buffer, length < 9 or
    // too little room.
    int GetDeviceIdList(wchar_t* buffer, int length) override;
    // Through the combo-box hook; the count, 0 without the hook.
    int FillDeviceComboBox(QWidget* comboBox) override;
    // The installed property pages (CameraUiHooks), modal to owner; nothing
    // before a set-up. The stream page stops the camera first; both run it
    // afterwards.
    void ShowPinPropertyPage(QWidget* owner) override;
    void ShowFilterPropertyPage(QWidget* owner) override;
    bool HasFilterPropertyPage() override;  // set up, with the pages installed

    // Properties as the interface says; the control mapping and the exposure
    // unit (log2 seconds) are those of V4l2Controls.h. E_POINTER when no
    // camera is bound; E_FAIL for a property the camera lacks.
    HRESULT SetVideoProcAmp(long property, long* value) override;
    HRESULT GetVideoProcAmp(long property, long* value, long* flags) override;
    HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                 long* flags) override;
    HRESULT SetCameraControl(long property, long value) override;
    HRESULT GetCameraControl(long property, long* value, long* flags) override;
    HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                  long* flags) override;

    // id1, id2: VID and PID; id3: a device-path tail (with the ids) or the
    // camera's name (without them). E_POINTER without ids and name; S_FALSE,
    // state 0, when no such camera can be opened; E_FAIL (logged, nothing
    // kept) when its format cannot be read or is neither YUY2 nor MJPG, or
    // the still flag is set and the camera offers no size. E_UNEXPECTED
    // while a still is being taken. The size chosen is the requested one's
    // nearest by area in the current format; the camera keeps its own
    // format when that format offers none.
    HRESULT SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t* id3, QObject* owner, bool stillPin,
                       int deviceIndex) override;
    void SetFrameSink(CFrameBuffer* sink) override;
    bool Run() override;   // false, state unchanged, when the device refuses to stream
    bool Stop() override;  // false before a set-up

    int GetResolutionCount() override;
    int GetDeviceResolutionCount(const wchar_t* vid, const wchar_t* pid, int deviceIndex) override;
    bool GetFormatList(std::vector<int>& formats) override;
    bool GetDeviceFormatList(const wchar_t* vid, const wchar_t* pid, int deviceIndex,
                             std::vector<int>& formats) override;
    int GetResolutionAt(int index, int* width, int* height) override;
    // 0 found, -1 beyond the list, -3 no such camera.
    int GetDeviceResolutionAt(const wchar_t* vid, const wchar_t* pid, int deviceIndex, int index, int* width,
                              int* height) override;

    int FindDeviceByPath(const wchar_t* vid, const wchar_t* pid, const wchar_t* pathTail) override;
    int FindDeviceByVidPid(const wchar_t* vid, const wchar_t* pid) override;  // -1 for a null id
    int FindDeviceByName(const wchar_t* friendlyName) override;               // -1 for a null name
    bool GetDeviceNameByVidPid(const wchar_t* vid, const wchar_t* pid, int index, wchar_t* out,
                               int length) override;

    // Waits at most the still time-out while the calling thread's Qt events
    // are served (those must not set up this camera meanwhile); on time-out
    // "Time Out" through the notifier and an empty image. The camera runs
    // again afterwards when it ran before.
    cv::Mat GrabStillImage() override;

    // Both rebuild a set-up camera at once (left stopped) and answer the
    // set-up's result; S_OK when there is nothing to rebuild, which includes
    // the size or index the camera already has (it keeps running).
    HRESULT SetResolution(int width, int height) override;
    void GetCurrentResolution(int* width, int* height) override;  // -1 x -1 before any choice
    HRESULT SetFormatIndex(int index) override;
    // State 1 (GRAPH_EVENT_DEVICE_REMOVED, code EC_DEVICE_LOST) once after
    // the camera vanished mid-stream, else 0; false before a set-up.
    bool PollGraphEvent(int* state, long* eventCode) override;
    void SetMJPGMode(int formatCode) override;
    int GetState() override;
    void SetRotation(int angle) override;
    // The camera offers any YUY2 or MJPG size (a still is a switch to the largest).
    bool HasStillPin(const wchar_t* vid, const wchar_t* pid, int deviceIndex) override;
    void SetFrameRate(int framesPerSecond) override;

    // Names the camera without opening it: the first property, count or list
    // question opens the first camera with these ids (discovery's probes).
    void SetDeviceIds(const std::wstring& vid, const std::wstring& pid);

    // The FormatCode SetMJPGMode stored (for the stream page).
    int FormatCode() const { return m_formatCode; }
    // How long GrabStillImage waits (8000 ms unless changed).
    void SetStillTimeout(std::chrono::milliseconds timeout) { m_stillTimeout = timeout; }
    // For probes: frames dropped because the sink had not taken the one
    // before, and damaged first frames dropped since the last set-up.
    long HandOverDrops() const { return m_previewCallback.BusyDrops(); }
    int WarmUpDrops() const;

private:
    camdev::V4l2Node OpenNode(const camdev::VideoNode& node) const;
    bool BindFilter(const wchar_t* vid, const wchar_t* pid, int index);
    bool BindFilterByPath(const wchar_t* vid, const wchar_t* pid, const wchar_t* tail);
    bool BindFilterByName(const wchar_t* name);
    bool Bind(const camdev::VideoNode* node);
    int EnsureCaptureFilter();
    // The node to ask about a camera (own, adopted or temporary); null when none.
    const camdev::V4l2Node* NodeFor(const wchar_t* vid, const wchar_t* pid, int deviceIndex,
                                    camdev::V4l2Node& temporary);
    unsigned Fourcc() const;
    HRESULT SetControl(camdev::PropertyFamily family, long property, long value, long* applied);
    HRESULT GetControl(camdev::PropertyFamily family, long property, long* value, long* flags);
    HRESULT GetControlRange(camdev::PropertyFamily family, long property, long* min, long* max, long* step,
                            long* defaultValue, long* flags);
    HRESULT Rebuild();
    void StopStream();
    void ReleaseResource();

    std::shared_ptr<camdev::DeviceAccess> m_devices;
    camdev::V4l2Node m_node;  // the bound camera
    std::string m_sysName;    // its sysfs name ("video0")
    int m_buttonFd = -1;
    std::unique_ptr<camdev::V4l2Stream> m_stream;

    int m_frameRate = -1;
    int m_height = -1;
    int m_width = -1;
    int m_resolutionIndex = 0;
    std::wstring m_vid, m_pid;
    std::wstring m_bindText;  // the tail or name it was set up with
    bool m_hasBindText = false;
    int m_deviceIndex = 0;
    bool m_setUp = false;
    int m_state = SOURCE_NOT_SET_UP;
    CSampleGrabberCB m_previewCallback;
    CSampleGrabberCallback m_stillCallback;
    QObject* m_owner = nullptr;
    bool m_stillFlag = false;
    int m_formatCode = FORMAT_YUY2;
    CFrameBuffer* m_sink = nullptr;

    camdev::PixelFormat m_preview;  // what the preview runs at
    camdev::PixelFormat m_still;    // the largest size; fourcc 0 when none
    std::chrono::milliseconds m_stillTimeout{8000};
    bool m_grabbing = false;
    bool m_lost = false;  // the camera vanished while streaming
    bool m_lostReported = false;
};
