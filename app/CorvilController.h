/*
 * Declares the adapter between the camera interface the window uses and CCorvilClass, plus the
 * factory that hands it out. Calls go to the one controller object held inside, and the adapter
 * keeps no other state of its own. Callers get it from MakeController as a shared interface
 * pointer, whose deleter keeps destruction on the GUI thread.
 */
#pragma once
// The program's cameras behind the main window's seams (app/CameraSeams.h):
// a controller over CCorvilClass and the factory that makes them with
// CreateVideoSource.
#include <memory>

#include "app/CameraSeams.h"
#include "camera/CorvilClass.h"

class CorvilController : public ICameraController {
public:
    // A controller with its own display threads (display mode 1).
    explicit CorvilController(int sourceKind);

    HRESULT ShowVideo(QObject* parent, const std::wstring& id1, const std::wstring& id2, bool stillPin,
                      RECT rect) override;
    HRESULT ShowSecondVideo(const std::wstring& id1, const std::wstring& id2, RECT box) override;
    void CloseSecondVideo() override;
    void MoveVideoWindow() override;
    bool Run() override;
    bool Stop() override;
    void SetRotation(int degrees) override;
    HRESULT SetResolution(int width, int height) override;
    void GetCurrentResolution(int* width, int* height) override;
    void GetShownFrameSize(int* width, int* height) override;
    void SetMJPGMode(int on) override;
    bool GetSelectionRect(RECT* out) override;
    bool SetWaterMark(const WaterMarkParams& params) override;
    cv::Mat GetFrame() override;
    cv::Mat GetFrameImage() override;
    std::vector<cv::Mat> GetCutImages() override;
    cv::Mat GrabStillImage() override;
    HRESULT StartRecord(const std::wstring& file, int width, int height, int fps, int bitRate) override;
    HRESULT StopRecord() override;
    std::string RecordFailure() const override;
    std::wstring RecordKeptFile() const override;
    // A copy: changing it has no effect until it is handed back to SetDisplayRect.
    RECT DisplayRect() const override;
    void SetDisplayRect(const RECT& rect) override;
    bool AutoCut() const override;
    void SetAutoCut(bool on) override;
    bool HasDisplay() const override;
    void ShowDisplay(bool visible) override;
    void SetCutMargins(int left, int top, int right, int bottom) override;
    void ShowTrackRectangle(bool show) override;
    void EnableAutoCut(bool on, bool several, float threshold) override;
    void RemoveWaterMark() override;
    bool HasMainSource() const override;
    // E_FAIL without a main source, and then none of the output values is written, so check the
    // result before reading them.
    HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                  long* flags) override;
    HRESULT GetCameraControl(long property, long* value, long* flags) override;
    HRESULT SetCameraControl(long property, long value) override;
    HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                 long* flags) override;
    // Takes a pointer, unlike SetCameraControl, and leaves the value untouched when there is no
    // main source.
    HRESULT SetVideoProcAmp(long property, long* value) override;
    void ShowFilterPropertyPage(QWidget* owner) override;
    bool HasFilterPropertyPage() const override;
    void ShowPinPropertyPage(QWidget* owner) override;

    // Gives direct access past the interface; the reference is good only as long as this object
    // lives.
    CCorvilClass& Controller() { return m_controller; }

private:
    // Held by value, so it is built and destroyed together with this object.
    CCorvilClass m_controller;
};

// Controllers over CCorvilClass; device counts from a temporary source.
class CorvilFactory : public ICameraFactory {
public:
    std::shared_ptr<ICameraController> MakeController(int sourceKind) override;
    // vid and pid go to the source's search as given; no controller is made for it.
    int CountDevices(int sourceKind, const std::wstring& vid, const std::wstring& pid) override;
};
