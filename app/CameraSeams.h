#pragma once
// What the main window needs of the camera layer, as interfaces it can be
// tested through: the camera controller of one slot, the factory that makes
// controllers and counts devices, and camera discovery. The program's
// implementations are over CCorvilClass, CreateVideoSource and CVideoDevice
// (app/CorvilController.h); tests give fakes.
//
// A controller owns its display widget, so it is destroyed on the GUI
// thread: the main window holds each slot's controller in a shared_ptr whose
// deleter runs there (app/GuiThreadDelete.h), and worker threads hold
// weak_ptrs that they lock per cycle.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "camera/VideoSourceFactory.h"  // the source kinds
#include "camera/display/WaterMarkObject.h"
#include "platform/WinTypes.h"

class QObject;
class QWidget;

// One camera slot's controller: the camera's main source, its display and an
// optional picture-in-picture source. GUI thread only, except GetFrame,
// GetFrameImage and GetCutImages, which any thread may call.
class ICameraController {
public:
    virtual ~ICameraController() = default;

    // Sets the camera up for the ids (USB: VID and PID; the camera module:
    // the address and nothing) and makes its display window inside rect of
    // parent, not started. S_OK or another success; a failure code when the
    // set-up fails, E_FAIL without a window.
    virtual HRESULT ShowVideo(QObject* parent, const std::wstring& id1, const std::wstring& id2, bool stillPin,
                              RECT rect) = 0;
    // Picture in picture from a second camera in the box (frame pixels).
    // 0 or positive on success; E_FAIL without display or main source.
    virtual HRESULT ShowSecondVideo(const std::wstring& id1, const std::wstring& id2, RECT box) = 0;
    virtual void CloseSecondVideo() = 0;
    // The display window to DisplayRect(); nothing without a display.
    virtual void MoveVideoWindow() = 0;
    // True when the main source runs (also when it ran already); false
    // without a main source.
    virtual bool Run() = 0;
    virtual bool Stop() = 0;
    // A multiple of 90 turns the display and later stills; others change nothing.
    virtual void SetRotation(int degrees) = 0;
    virtual HRESULT SetResolution(int width, int height) = 0;
    virtual void GetCurrentResolution(int* width, int* height) = 0;
    // The frame as the display shows and saves it (turned, margins cut).
    virtual void GetShownFrameSize(int* width, int* height) = 0;
    virtual void SetMJPGMode(int on) = 0;
    // The user's crop rectangle in camera pixels; false, out untouched,
    // without one.
    virtual bool GetSelectionRect(RECT* out) = 0;
    virtual bool SetWaterMark(const WaterMarkParams& params) = 0;
    virtual cv::Mat GetFrame() = 0;
    virtual cv::Mat GetFrameImage() = 0;
    virtual std::vector<cv::Mat> GetCutImages() = 0;
    virtual cv::Mat GrabStillImage() = 0;
    // Records what the display shows into an ASF stream at file (any
    // extension), width x height, fps, bitRate bits per second; a failure
    // code when it cannot start. StopRecord ends it, the file complete.
    virtual HRESULT StartRecord(const std::wstring& file, int width, int height, int fps, int bitRate) = 0;
    virtual HRESULT StopRecord() = 0;
    // Empty while the recording goes on (or none runs); else why it stopped
    // writing (the disk is full, say). StopRecord keeps what was written.
    virtual std::string RecordFailure() const { return {}; }
    // Where the last recording was kept beside an older file of its name,
    // which it did not replace (it failed, or could not take the name);
    // empty when it took its name or nothing was kept.
    virtual std::wstring RecordKeptFile() const { return {}; }

    // Where MoveVideoWindow places the display, in the parent's client pixels.
    virtual RECT DisplayRect() const = 0;
    virtual void SetDisplayRect(const RECT& rect) = 0;
    // True while the display outlines detected documents (kept here by the window).
    virtual bool AutoCut() const = 0;
    virtual void SetAutoCut(bool on) = 0;

    // The display; each does nothing without one.
    virtual bool HasDisplay() const = 0;
    virtual void ShowDisplay(bool visible) = 0;
    virtual void SetCutMargins(int left, int top, int right, int bottom) = 0;
    virtual void ShowTrackRectangle(bool show) = 0;
    virtual void EnableAutoCut(bool on, bool several, float threshold) = 0;
    virtual void RemoveWaterMark() = 0;

    // The main source; each answers E_FAIL (or does nothing) without one.
    virtual bool HasMainSource() const = 0;
    virtual HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                          long* flags) = 0;
    virtual HRESULT GetCameraControl(long property, long* value, long* flags) = 0;
    virtual HRESULT SetCameraControl(long property, long value) = 0;
    virtual HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                         long* flags) = 0;
    virtual HRESULT SetVideoProcAmp(long property, long* value) = 0;
    // Modal pages of the source's controls and of its stream format.
    virtual void ShowFilterPropertyPage(QWidget* owner) = 0;
    // True when the source has a page of its controls to show.
    virtual bool HasFilterPropertyPage() const = 0;
    virtual void ShowPinPropertyPage(QWidget* owner) = 0;
};

class ICameraFactory {
public:
    virtual ~ICameraFactory() = default;
    // A new controller for the source kind (own display thread); GUI thread.
    // Its shared_ptr deletes it on the GUI thread.
    virtual std::shared_ptr<ICameraController> MakeController(int sourceKind) = 0;
    // Connected devices with these ids, asked of a temporary source of the kind.
    virtual int CountDevices(int sourceKind, const std::wstring& vid, const std::wstring& pid) = 0;
};

// Camera discovery (CVideoDevice's operations the main window uses).
class IVideoDevice {
public:
    virtual ~IVideoDevice() = default;
    // The slot's type code (-1 none, 100 the camera module's network camera),
    // ids and, for the document slot, the name; non-zero reports an error.
    virtual int FindDOCDevice(int& deviceType, std::wstring& vid, std::wstring& pid, std::wstring& name) = 0;
    virtual int FindPORDevice(int& deviceType, std::wstring& vid, std::wstring& pid) = 0;
    virtual int FindADVDevice(int& deviceType, std::wstring& vid, std::wstring& pid) = 0;
    virtual bool CameraSupportsMjpg(const std::wstring& vid, const std::wstring& pid) = 0;
    virtual bool HasVid0AC8Pid3421(const std::wstring& vid, const std::wstring& pid) = 0;
    // Rebuild a slot's resolution list (document, portrait, additional).
    virtual void GetDOCResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                      bool supportsMjpg) = 0;
    virtual void GetPORResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                      bool supportsMjpg) = 0;
    virtual void GetADVResolutionList(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                      bool supportsMjpg) = 0;
    // Entry index of a slot's list (0 document, 1 portrait, 2 additional) as
    // it was last built; false past its end or before it was built.
    virtual bool GetResolutionItem(int slot, int index, int& width, int& height) = 0;
    // Leaves the outputs as they were for a model without a default.
    virtual void GetDefaultDOCResolution(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                         int& width, int& height, int& xDpi, int& yDpi) = 0;
    virtual void GetDefaultResolution(int deviceType, const std::wstring& vid, const std::wstring& pid,
                                      int& width, int& height) = 0;
};
