#pragma once
// The video source of a network document camera, driven through the camera
// module libKolt_WMP.so in the program's folder (loaded with
// platform::LoadModule when the object is made; a source without the module
// exists and fails later). Run connects to the camera's address, opens its
// stream and starts two threads: one polls the module (500 ms at a time) and
// moves each JPEG frame into a one-frame slot, dropping frames while the slot
// is full; the other decodes the slot, keeps the latest frame and hands it
// to the frame sink. The frame size and the exposure (control 9) are read
// and set through the module.
//
// Operations run on one caller thread at a time (the GUI thread through the
// controller); GetLatestFrame and GrabFrameTo from any thread. Queries while
// streaming use a connection of their own, closed afterwards.
#include <memory>
#include <string>

#include "camera/VideoBaseClass.h"
#include "camera/capture/GrabData.h"

// What the program identifies itself with to the module, on every
// connection. Never printed or logged.
inline constexpr char kKoltIdentification[] = "lumiq";
// The module's control id of the exposure.
inline constexpr int KoltExposureControl = 9;
// How long one poll of the module may wait, and how many time-outs in a row
// mean the camera is gone (about 25 seconds).
inline constexpr int kKoltPollMs = 500;
inline constexpr int kKoltTimeoutsLost = 50;

class CKoltStreamerData : public CVideoBaseClass, public IGrabData {
public:
    CKoltStreamerData();
    ~CKoltStreamerData() override;  // Stop, then the module is released

    // Looks the module's 20 entry points up in their order. 1 when the
    // module cannot be loaded or an entry point is missing (its "Ardo, Get
    // ...() failed" line on standard output; the ones after stay null), else 0.
    int LoadEntryPoints();
    void UnloadLibrary();

    // Exposure only (CameraControl_Exposure); E_FAIL for any other property,
    // without the module's entry points, without a connection or when the
    // module refuses. Outputs are written only on S_OK.
    HRESULT SetCameraControl(long property, long value) override;
    HRESULT GetCameraControl(long property, long* value, long* flags) override;
    HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                  long* flags) override;

    // id1 is the camera's address (the slot's device name); the rest are
    // ignored. Stops a running stream. 1 without the module or the address.
    HRESULT SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t* id3, QObject* owner, bool stillPin,
                       int deviceIndex) override;
    // Decoded frames go here as SUBTYPE_PACKED_BGR24 (grey expanded) while
    // the sink is free; null drops them. Read by the decode thread per frame.
    void SetFrameSink(CFrameBuffer* sink) override;
    // False when not set up, the module lacks its entry points or the camera
    // refuses the connection or the stream (nothing is left open); true while
    // the stream runs.
    bool Run() override;
    bool Stop() override;  // always true; both threads have ended on return

    // The camera's sizes, read once per object: -1 without the module or a
    // connection, a negative module code when it refuses.
    int GetResolutionCount() override;
    // The same through a query connection to the address in address.
    int GetDeviceResolutionCount(const wchar_t* address, const wchar_t* path, int format) override;
    int GetResolutionAt(int index, int* width, int* height) override;
    int GetDeviceResolutionAt(const wchar_t* address, const wchar_t* path, int format, int index, int* width,
                              int* height) override;
    // 1 when the camera at the address answers with at least one size.
    int FindDeviceByVidPid(const wchar_t* address, const wchar_t* unused) override;
    // Without a connection the size is kept for the next Run (Stop forgets
    // it); E_FAIL without the entry point or when the module refuses.
    HRESULT SetResolution(int width, int height) override;
    void GetCurrentResolution(int* width, int* height) override;
    HRESULT SetFormatIndex(int index) override;  // 1 for an index outside the list
    // state: 1 (GRAPH_EVENT_DEVICE_REMOVED) once the camera was lost, else 0;
    // false before SetupVideo.
    bool PollGraphEvent(int* state, long* eventCode) override;
    int GetState() override;

    bool GrabFrameTo(IFrameIntake* receiver) override;
    cv::Mat GetLatestFrame() override;

    // Frames the poll thread dropped because the decoder still had the last.
    long Dropped() const;

private:
    struct Impl;  // module, entry points, threads, hand-over slot, latest frame
    bool ConnectForQuery(const std::wstring& address);
    int ReadResolutions(int connection);
    std::unique_ptr<Impl> m;
};
