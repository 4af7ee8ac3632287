#pragma once
// The program's binding to the recording engine libEncodra.so: loads it from
// a folder (beside the program unless told otherwise), binds its recording
// entries, starts and stops MP4 recordings, and serves the engine's picture
// callback from the recorded camera's controller. One lives in each
// recording dialog; the library is loaded for that dialog's life.
#include <chrono>
#include <memory>
#include <string>

#include "app/CameraSeams.h"
#include "platform/ModuleLoader.h"
#include "recorder/Encodra.h"

class CRecordEngine {
public:
    // Loads folder + "/libEncodra.so" (empty folder: the program's own) and
    // binds its entries. The first five are required: without any of them
    // all entries stay null and nothing stays loaded. Says nothing on failure.
    explicit CRecordEngine(const std::string& folder = {});
    ~CRecordEngine();  // Unload
    CRecordEngine(const CRecordEngine&) = delete;
    CRecordEngine& operator=(const CRecordEngine&) = delete;

    bool IsBound() const { return StartEncode != nullptr; }

    // Records controller's pictures and the engine's audio input into path
    // (UTF-8, passed whole). fps below 1 records 20; a width or height below 1
    // the camera's current size. 0 when the recording runs; -3 unbound; -1
    // without a live controller or path; else StartEncode's result (1, -1,
    // -2). GUI thread: the engine's wait runs on a short worker thread while
    // this thread runs a local event loop that takes no user input, so the
    // live view keeps painting.
    int Start(std::weak_ptr<ICameraController> controller, const std::wstring& path, int fps, int bitRate,
              int width, int height);
    // Ends the recording, its file finished on return (as Start, the wait on
    // a worker thread): StopEncode's result, 0 when unbound.
    int Stop();
    // Where the last recording into path was kept beside an older file of
    // that name, which it did not replace (the engine's GetKeptPart); empty
    // when it took the name, nothing was kept, or the engine cannot say.
    std::wstring KeptFile(const std::wstring& path) const;
    // Stops a running recording and releases the library; the entries null.
    void Unload();

    // The engine's picture callback, on its video thread: the picture the
    // camera's display shows (else its frame, retried every kPictureRetry),
    // fitted into the recording size (bilinear; one of another shape, such as
    // a turned view, keeps it between black bars) into a new packed BGR
    // buffer of *size bytes. Without a picture after kPictureWait, or once Stop
    // began, the last picture handed again; null and 0 when there was none
    // or the controller is gone. Never waits for the GUI thread.
    static unsigned char* FrameCallback(int* size);
    // Frees a buffer FrameCallback made.
    static void ReleaseFrame(unsigned char* frame);

    static constexpr std::chrono::milliseconds kPictureWait{2000};
    static constexpr std::chrono::milliseconds kPictureRetry{100};

    // The bound entries; null when unbound or, for the optional two, absent.
    decltype(&::InitEncodeParams) InitEncodeParams = nullptr;
    decltype(&::StartEncode) StartEncode = nullptr;
    decltype(&::StopEncode) StopEncode = nullptr;
    decltype(&::GetAudioDeviceList) GetAudioDeviceList = nullptr;
    decltype(&::SetAudioDevice) SetAudioDevice = nullptr;
    decltype(&::CheckHWSupport) CheckHWSupport = nullptr;
    decltype(&::SetVideoCodec) SetVideoCodec = nullptr;
    // Optional too: how the recording stands (1 running, 0 none, 2 or -2
    // ended by itself); the dialog asks it to see a recording that had to end.
    decltype(&::GetEncodeState) GetEncodeState = nullptr;
    // Optional: where the last recording was kept beside an older file.
    decltype(&::GetKeptPart) GetKeptPart = nullptr;

private:
    void ClearEntries();
    platform::Module m_library;
};
