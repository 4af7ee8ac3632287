#pragma once
// The camera controller: one per camera slot of the main window. It owns
// the camera's video source, the display that shows it, an optional second
// source shown as a picture-in-picture box in the same display, and the
// recording while one runs. The main window and its workers reach a camera
// only through its controller.
//
// Controllers are held by std::shared_ptr; a worker thread holds a
// std::weak_ptr and locks it per cycle, so the last owner may be a worker
// and the destructor may run there. Everything runs on the GUI thread
// except GetFrame, GetCutImages and GetFrameImage, which any thread may call
// at any time, and the recording's pacing thread, which reads the display.
//
// Operations log to "qv_corvil.log" (VideoLog.h).
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "camera/VideoBaseClass.h"
#include "camera/VideoSourceFactory.h"
#include "camera/display/ShowVideoPro.h"
#include "camera/display/WaterMarkObject.h"
#include "platform/WinTypes.h"

class QObject;

// The recording that runs; made by StartRecord, ended by StopRecord.
struct AsfRecorder;

class CCorvilClass {
public:
    using SourceFactory = std::function<std::unique_ptr<CVideoBaseClass>(int kind)>;

    // displayMode: every mode gets the same display. sourceKind: what
    // CreateVideoSource makes (VideoSourceFactory.h). factory makes the
    // sources (tests give fakes).
    CCorvilClass(int displayMode, int sourceKind, SourceFactory factory = CreateVideoSource);
    // Stops the recording, removes the box, stops and deletes the second and
    // the main source, then the display (whose threads it joins).
    ~CCorvilClass();
    CCorvilClass(const CCorvilClass&) = delete;
    CCorvilClass& operator=(const CCorvilClass&) = delete;

    // Sets the camera up (made when absent) for the ids (a USB camera: VID
    // and PID) with the still path when stillPin, parent getting the camera
    // button's stills, makes a new display with a window inside rect of
    // parent (a widget; top-level without one) and connects the
    // sources' frames to it; the camera is not started. The set-up's result
    // (S_OK or another success); its failure code when the set-up fails (the
    // source is deleted); E_FAIL when no source can be made or no window.
    HRESULT ShowVideo(QObject* parent, const wchar_t* id1, const wchar_t* id2, bool stillPin, RECT rect);
    // Picture in picture: a second camera of the same kind in a box at rect
    // (its size is also asked of the camera), run when the main camera runs.
    // E_FAIL, no second source left, without a display or a main source or
    // when a step fails; otherwise the set-up's result.
    HRESULT ShowSecondVideo(const wchar_t* id1, const wchar_t* id2, RECT rect);
    void CloseSecondVideo();
    // The display window to displayRect; nothing without a display.
    void MoveVideoWindow();
    bool SetWaterMark(WaterMarkParams params);  // false without a display
    // A multiple of 90 becomes 0..270 and goes to the display and the main
    // source; any other angle changes nothing.
    void SetRotation(int angle);

    // Any thread. A camera-service source grabs a new image; otherwise the
    // display's frame. Empty without either.
    cv::Mat GetFrame();
    std::vector<cv::Mat> GetCutImages();  // the display's; empty without one
    cv::Mat GetFrameImage();              // the display's; empty without one
    cv::Mat GrabStillImage();  // the main source's; empty without one

    // Forwarded to the main source, which is made when absent. E_FAIL (the
    // resolution 0 x 0) when no source can be made.
    HRESULT SetCameraControl(long property, long value);
    HRESULT GetCameraControl(long property, long* value, long* flags);
    HRESULT SetResolution(int width, int height);
    void GetCurrentResolution(int* width, int* height);
    void SetMJPGMode(int formatCode);
    // The frame as the display shows and saves it: the camera's size less
    // the cut margins, turned by the rotation.
    void GetShownSize(int* width, int* height);

    // The user's crop rectangle in camera pixels, from the display's frame
    // pixels. False, out untouched, when the camera reports no size, there is
    // no display, crop rectangle or frame.
    bool GetSelectionRect(RECT* out);

    // Run starts the second source first (closing the picture in picture
    // when it fails), then the main one; Stop stops both. The main source's
    // answer; false without one.
    bool Run();
    bool Stop();

    // Records what the display shows (its frame with the box and the
    // watermark, GetRecordFrame) into an ASF file at width x height, fps (20
    // below 1) and bitRate bits per second, with the first sound input when
    // there is one (RecordGraph.h). A running recording is stopped first.
    // E_POINTER without a display; BuildRecordGraph's answer otherwise (on a
    // failure nothing records and the display's recording flag is down).
    HRESULT StartRecord(const wchar_t* file, int width, int height, int fps, int bitRate);
    // Ends the recording, the file complete on return: StopRecordGraph's
    // answer; E_POINTER without a recording. Runs before a display goes.
    HRESULT StopRecord();
    // Where the last recording was kept beside an older file of its name,
    // which it did not replace (StopRecordGraph); empty when it took its
    // name or nothing was kept. Until the next StartRecord.
    const std::string& RecordKeptPath() const { return m_recordKeptPath; }
    // Empty while a recording goes on or none runs; else why the running one
    // stopped writing (RecordGraphFailure). StopRecord still ends it.
    std::string RecordFailure() const;

    // For the main window: the display and the main source (null when none).
    std::shared_ptr<CShowVideoPro> Display() const;
    std::shared_ptr<CVideoBaseClass> MainSource() const;
    CVideoBaseClass* SecondSource() const { return m_secondSource.get(); }

    int displayMode;
    int sourceKind;
    RECT displayRect{};           // in the parent's client pixels
    int rotation = 0;             // 0, 90, 180 or 270
    int frameRateLimit = -1;      // MJPG frames per second each new display decodes; -1 none
    QObject* parentWindow = nullptr;
    bool autoCutOn = false;       // kept here by the main window

private:
    // Makes the main source when absent; null when none can be made.
    CVideoBaseClass* EnsureMainSource();
    void SetDisplay(std::shared_ptr<CShowVideoPro> display);
    void SetMainSource(std::shared_ptr<CVideoBaseClass> source);

    SourceFactory m_factory;
    // The two pointers other threads read are swapped under m_lock; their
    // objects are used outside it.
    mutable std::mutex m_lock;
    std::shared_ptr<CShowVideoPro> m_display;
    std::shared_ptr<CVideoBaseClass> m_mainSource;
    std::unique_ptr<CVideoBaseClass> m_secondSource;
    std::unique_ptr<AsfRecorder> m_recorder;
    std::string m_recordKeptPath;
};
