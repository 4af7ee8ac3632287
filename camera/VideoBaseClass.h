#pragma once
// The abstract video source: one object per opened camera. The camera
// controller makes one, sets it up, names the frame buffer its frames go to,
// runs and stops it and deletes it through the virtual destructor; the main
// window also asks a temporary one whether a camera is present.
//
// Every operation has a default body, so a source implements only what it
// supports; the defaults answer a failure value or do nothing. All operations
// are called on one thread at a time (the GUI thread, or a worker holding the
// controller); frames leave a source only through its CFrameBuffer, on the
// source's own thread.
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/WinTypes.h"

class CFrameBuffer;
class QObject;
class QWidget;

// Frame formats a camera delivers.
enum FormatCode : int {
    FORMAT_YUY2 = 0,
    FORMAT_MJPG = 1,
};

// What GetState answers.
enum SourceState : int {
    SOURCE_NOT_SET_UP = 0,
    SOURCE_STOPPED = 1,  // set up and stopped
    SOURCE_RUNNING = 2,
};

// Video-processing properties.
enum VideoProcAmpProperty : long {
    VideoProcAmp_Brightness = 0,
    VideoProcAmp_Contrast = 1,
    VideoProcAmp_Hue = 2,
    VideoProcAmp_Saturation = 3,
    VideoProcAmp_Sharpness = 4,
    VideoProcAmp_Gamma = 5,
    VideoProcAmp_ColorEnable = 6,
    VideoProcAmp_WhiteBalance = 7,
    VideoProcAmp_BacklightCompensation = 8,
    VideoProcAmp_Gain = 9,
};

// Camera-control properties.
enum CameraControlProperty : long {
    CameraControl_Pan = 0,
    CameraControl_Tilt = 1,
    CameraControl_Roll = 2,
    CameraControl_Zoom = 3,
    CameraControl_Exposure = 4,
    CameraControl_Iris = 5,
    CameraControl_Focus = 6,
};

// Property flags of both families.
constexpr long PropertyFlags_Auto = 1;
constexpr long PropertyFlags_Manual = 2;

// What PollGraphEvent reports in its state.
enum GraphEventState : int {
    GRAPH_EVENT_NONE = 0,
    GRAPH_EVENT_DEVICE_REMOVED = 1,  // this camera went away
    GRAPH_EVENT_USER_ABORT = 2,
    GRAPH_EVENT_OTHER_DEVICE = 3,
};

// A camera is named by its USB vendor and product ids, each four hexadecimal
// digits ("0AC8", compared without regard to case), and a device index that
// tells cameras with the same pair apart (0 the first).
class CVideoBaseClass {
public:
    CVideoBaseClass() = default;
    virtual ~CVideoBaseClass() = default;
    CVideoBaseClass(const CVideoBaseClass&) = delete;
    CVideoBaseClass& operator=(const CVideoBaseClass&) = delete;

    // Appends the vendor and product id of every camera (8 characters each)
    // to buffer; the count, -2 when the buffer cannot hold them, -1 default.
    virtual int GetDeviceIdList(wchar_t* buffer, int length);
    // Adds every camera's name to the combo box; the count (default 0).
    virtual int FillDeviceComboBox(QWidget* comboBox);
    // Modal dialogs of the stream format and of the camera's controls.
    virtual void ShowPinPropertyPage(QWidget* owner);
    virtual void ShowFilterPropertyPage(QWidget* owner);
    // True when ShowFilterPropertyPage would show a dialog (default false).
    virtual bool HasFilterPropertyPage();

    // Video-processing properties (VideoProcAmpProperty). Set snaps a value
    // inside the range to a step, sets it manual and writes it back; outside
    // the range it sets the default, automatic, and leaves *value alone.
    // Out-parameters are filled only on success. Default E_FAIL.
    virtual HRESULT SetVideoProcAmp(long property, long* value);
    virtual HRESULT GetVideoProcAmp(long property, long* value, long* flags);
    virtual HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                         long* flags);
    // Camera-control properties (CameraControlProperty), the same rule, but
    // Set never writes the caller's value. Default E_FAIL.
    virtual HRESULT SetCameraControl(long property, long value);
    virtual HRESULT GetCameraControl(long property, long* value, long* flags);
    virtual HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                          long* flags);

    // Builds the pipeline for a camera (the meaning of the three texts is the
    // source's own). owner receives WM_DEVICE_CAPTURE when the camera's own
    // button delivers a still; stillPin asks for the still path. Negative: the
    // camera can't be used. After success GetState answers 1. Default E_FAIL.
    virtual HRESULT SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t* id3, QObject* owner,
                               bool stillPin, int deviceIndex);
    // Where new frames go; null disconnects. Called only while stopped.
    virtual void SetFrameSink(CFrameBuffer* sink);
    virtual bool Run();   // default false
    virtual bool Stop();  // default false

    // Frame sizes of the current format, of this camera or of another one.
    virtual int GetResolutionCount();  // default 0
    virtual int GetDeviceResolutionCount(const wchar_t* vid, const wchar_t* pid, int deviceIndex);
    virtual bool GetFormatList(std::vector<int>& formats);  // FormatCode values; default false
    virtual bool GetDeviceFormatList(const wchar_t* vid, const wchar_t* pid, int deviceIndex,
                                     std::vector<int>& formats);
    // 0 when found, negative otherwise (default -1).
    virtual int GetResolutionAt(int index, int* width, int* height);
    virtual int GetDeviceResolutionAt(const wchar_t* vid, const wchar_t* pid, int deviceIndex, int index,
                                      int* width, int* height);

    // Counts of connected cameras (default 0).
    virtual int FindDeviceByPath(const wchar_t* vid, const wchar_t* pid, const wchar_t* pathTail);
    virtual int FindDeviceByVidPid(const wchar_t* vid, const wchar_t* pid);
    virtual int FindDeviceByName(const wchar_t* friendlyName);
    virtual bool GetDeviceNameByVidPid(const wchar_t* vid, const wchar_t* pid, int index, wchar_t* out,
                                       int length);

    // A still from the camera's still path, or a fresh grab; 8-bit BGR owned
    // by the caller, empty on failure (default empty).
    virtual cv::Mat GrabStillImage();
    virtual cv::Mat GrabImage();

    // The size for the next set-up (a set-up camera is rebuilt at once and
    // left stopped); the size in use, 0 x 0 when unknown (default).
    virtual HRESULT SetResolution(int width, int height);
    virtual void GetCurrentResolution(int* width, int* height);
    virtual HRESULT SetFormatIndex(int index);
    // The pending pipeline event (GraphEventState); false without an event channel.
    virtual bool PollGraphEvent(int* state, long* eventCode);
    virtual void SetMJPGMode(int formatCode);  // FormatCode for the next set-up
    virtual int GetState();                    // SourceState; default 0
    // The display rotation (0, 90, 180, 270): stills come out turned the same way.
    virtual void SetRotation(int angle);
    virtual bool HasStillPin(const wchar_t* vid, const wchar_t* pid, int deviceIndex);
    virtual void SetFrameRate(int framesPerSecond);

protected:
    // The index-th (width, height) of a source's size list into the outputs
    // (either may be null): 0, or -1 for an index outside the list.
    static int SizeAt(const std::vector<std::pair<int, int>>& sizes, int index, int* width, int* height);

    int m_rotation = 0;  // what the default SetRotation stores
};
