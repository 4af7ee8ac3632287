#pragma once
// The video source whose camera lives in the camera service, a program on
// this machine that serves it over HTTP (CameraServiceProtocol.h). The stream
// runs on a thread of its own that cuts the multipart stream into JPEG frames,
// decodes them and hands them to the frame sink; every other operation is one
// blocking POST on the caller's thread, bounded by kCameraServiceTimeout.
// Failures are logged to "qv_http_video.log".
//
// Operations run on one thread at a time (the caller's); the stream thread
// only reads the sink and the stop signal and writes the state. Stop and the
// destructor end the stream thread at once, whatever the service does.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/VideoBaseClass.h"

class CTcpRemoteData : public CVideoBaseClass {
public:
    CTcpRemoteData();
    ~CTcpRemoteData() override;  // Stop

    // Properties by the service's keys (VideoProcAmpKey, CameraControlKey).
    // E_FAIL without a request for a property without key or a camera index
    // below 0; E_FAIL when the request fails, the answer's "code" is not 0 or
    // a member is missing; outputs are written only on S_OK. Flags: 1
    // (automatic) when "is_auto" is non-zero, else 2. Set leaves *value alone.
    HRESULT SetVideoProcAmp(long property, long* value) override;
    HRESULT GetVideoProcAmp(long property, long* value, long* flags) override;
    HRESULT GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                 long* flags) override;
    HRESULT SetCameraControl(long property, long value) override;
    HRESULT GetCameraControl(long property, long* value, long* flags) override;
    HRESULT GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                  long* flags) override;

    // id1: the service's address ("host", "host:port", empty for 127.0.0.1
    // at port 38088); id2: the mode text giving the camera index ("0" to
    // "4", "10" for the sign stream). Stops the stream, sends the set-up
    // request and reads the resolutions; camera index 10 asks nothing. E_FAIL
    // when the set-up request fails or no resolution comes back; a size set
    // before (pending) is sent on success.
    HRESULT SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t* id3, QObject* owner, bool stillPin,
                       int deviceIndex) override;
    // Read by the stream thread for every frame; null drops them.
    void SetFrameSink(CFrameBuffer* sink) override;
    // Starts the stream thread (false for a camera index below 0). A stream
    // that ended on its own (service gone, silent for kStreamSilenceLimit)
    // leaves the state 1, and the next Run connects anew.
    bool Run() override;
    bool Stop() override;  // true; the thread has ended on return

    // The resolutions of the current address and camera index, or of the
    // given texts (address, mode); -1 when the service does not answer.
    int GetResolutionCount() override;
    int GetDeviceResolutionCount(const wchar_t* address, const wchar_t* mode, int deviceIndex) override;
    int GetResolutionAt(int index, int* width, int* height) override;
    int GetDeviceResolutionAt(const wchar_t* address, const wchar_t* mode, int deviceIndex, int index, int* width,
                              int* height) override;
    // 1 when the service answers the texts with at least one resolution.
    int FindDeviceByVidPid(const wchar_t* address, const wchar_t* mode) override;

    // One picture from the service, turned by the rotation set with
    // SetRotation; BGR or grey as decoded, empty on any failure.
    cv::Mat GrabImage() override;
    // S_FALSE (kept pending for the next SetupVideo) before a camera index is
    // set or for a negative size; E_FAIL when the service refuses.
    HRESULT SetResolution(int width, int height) override;
    // The service's current size, else the size of a grabbed picture, else 0 x 0.
    void GetCurrentResolution(int* width, int* height) override;
    HRESULT SetFormatIndex(int index) override;
    int GetState() override;  // 1 or 2

    // Fills the resolution list for the address and mode texts (cached for
    // the same host and camera index). False when the request fails.
    bool GetResolution(const std::wstring& address, const std::wstring& mode);

private:
    struct Stream;  // the stream thread, its stop signal and the shared fields
    HRESULT SetProperty(const char* key, long value);
    HRESULT ReadProperty(const char* key, long* value, long* flags);
    HRESULT ReadPropertyRange(const char* key, long* min, long* max, long* step, long* defaultValue, long* flags);
    std::wstring CurrentAddressText() const;
    std::wstring CurrentModeText() const;

    std::unique_ptr<Stream> m_stream;
    int m_cameraIndex = -1;
    std::string m_host = "127.0.0.1";
    int m_port = 38088;
    std::string m_cachedHost;
    int m_cachedIndex = -1;
    std::vector<std::pair<int, int>> m_resolutions;
    int m_requestedWidth = -1;
    int m_requestedHeight = -1;
    bool m_resolutionPending = false;
};
