#pragma once
// The display in use (ShowVideoPro.h): a decode thread and a render thread,
// one lock over the shown state, and a window made on the GUI thread.
//
// Each frame thread wakes every 5 ms or when stopping, never spinning, and
// nothing is queued: a channel's frame is decoded only when the render
// thread has taken the previous one, and a source whose frame was not taken
// yet drops the next one, so the display always shows the newest frame. The
// render thread holds the display lock only to hand a finished frame to the
// surface (never while decoding or detecting) and then asks the window for
// one repaint.
#include <memory>

#include "camera/display/ShowVideoPro.h"
#include "platform/WinTypes.h"

// The numbers the display's requests carry where they are still named as
// window messages (logs, the preview's clicks in PreviewWidget.h).
constexpr unsigned WM_DISPLAY_SHOW_SECOND_FRAME = WM_USER + 100;
constexpr unsigned WM_DISPLAY_SET_OBJECT = WM_USER + 104;
constexpr unsigned WM_DISPLAY_REMOVE_OBJECT = WM_USER + 105;
constexpr unsigned WM_DISPLAY_GET_IMAGE = WM_USER + 106;
constexpr unsigned WM_DISPLAY_SHOW_FRAME = WM_USER + 107;
constexpr unsigned WM_DISPLAY_SET_VIEW = WM_USER + 108;
constexpr unsigned WM_DISPLAY_GET_OBJECT = WM_USER + 109;
constexpr unsigned WM_DISPLAY_SET_OVERLAY = WM_USER + 200;
constexpr unsigned WM_DISPLAY_ENABLE_ZOOM = WM_USER + 201;

// Error numbers CreateShowWindow reports to the user ("错误码").
constexpr int kNoWindowFactory = 1407;   // no window kind is installed
constexpr int kNotOnGuiThread = 1408;    // windows are made on the GUI thread only

class CShowVideoThread final : public CShowVideoPro {
public:
    CShowVideoThread();
    // Any thread (not one of its own). Stops and joins both frame threads;
    // the window goes as ShowWindow.h says. The sources must no longer write
    // into the incoming buffers.
    ~CShowVideoThread() override;
    CShowVideoThread(const CShowVideoThread&) = delete;
    CShowVideoThread& operator=(const CShowVideoThread&) = delete;

    QWidget* GetHWnd() const override;
    bool CreateShowWindow(QObject* parent, int left, int top, int right, int bottom) override;
    void ApplyCutMargins(RECT* r) override;
    bool SetRotation(int angle) override;
    void SetCutMargins(int left, int top, int right, int bottom) override;
    void EnableAutoCut(bool on, bool multi, float ratio) override;
    void SetAutoCutParams(bool outlineOnly, bool multi, float ratio) override;
    void ShowTrackRectangle(bool show) override;
    bool GetTrackRect(RECT* out) override;
    bool SetTrackRect(int left, int top, int right, int bottom, bool keepAspect) override;
    bool Show(bool show) override;
    void MoveShowWindow(int left, int top, int right, int bottom) override;
    cv::Mat GetFrame() override;
    cv::Mat GetSecondFrame() override;
    cv::Size GetFrameSize() override;
    std::vector<cv::Mat> GetCutImages() override;
    bool SetSubImageRect(int left, int top, int right, int bottom) override;
    bool GetSubImageRect(RECT* out) override;
    void RemoveSubImageBox() override;
    bool SetWaterMark(WaterMarkParams params) override;
    bool GetWaterMark(WaterMarkParams* out) override;
    void RemoveWaterMark() override;
    bool SetOverlayImage(cv::Mat image, DWORD rasterOperation) override;
    void EnableZoom(bool on) override;
    void Zoom(bool zoomIn) override;
    cv::Mat GetFrameImage() override;
    cv::Mat GetRecordFrame() override;
    DisplayStatistics Statistics() const override;

private:
    struct Impl;  // the lock's state, the threads and their buffers
    std::unique_ptr<Impl> m;
};
