#pragma once
// The client side of the camera service's protocol: HTTP over TCP to a
// program on this machine that owns a camera. POST requests with JSON bodies
// for parameters and single images, one GET for a multipart stream of JPEG
// frames. Every connect, send and receive is bounded; nothing here throws.
// Failures are logged to "qv_http_video.log" (WriteHttpVideoLog) and answered
// false. Any thread; nothing here keeps state.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where the service listens when an address text names no other.
inline constexpr const char* kCameraServiceHost = "127.0.0.1";
inline constexpr int kCameraServicePort = 38088;
// The longest wait for one connect, one send or one receive.
inline constexpr std::chrono::milliseconds kCameraServiceTimeout{5000};
// Answer capacities: every request but the image grab, and the image grab.
inline constexpr size_t kServiceAnswerBytes = 4096;
inline constexpr size_t kServiceImageAnswerBytes = 0x500000;
// The stream's boundary line, defined once: a view over a literal in this
// header could take its start and its end from different copies of the
// literal, one per object file.
extern const std::string_view kStreamBoundary;
// The most bytes collected while waiting for one part; a part that cannot
// fit is dropped.
inline constexpr size_t kStreamBufferBytes = 0x400000;
// A stream silent this long has ended.
inline constexpr std::chrono::milliseconds kStreamSilenceLimit{10000};

// An address text: "host" or "host:port"; empty is the loopback address at
// kCameraServicePort. hasPort tells whether the text named the port.
struct ServiceAddress {
    std::string host = kCameraServiceHost;
    int port = kCameraServicePort;
    bool hasPort = false;
};
ServiceAddress ParseServiceAddress(const std::string& text);

// One TCP connection to the service (IPv4, dotted host). Every wait is
// bounded by kCameraServiceTimeout (or the receive's own limit) and also ends,
// as a failure, when stopFd (an eventfd or pipe; -1 for none) turns readable.
class ServiceConnection {
public:
    explicit ServiceConnection(int stopFd = -1) : m_stopFd(stopFd) {}
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // False, with the reason in *error, when the host is no IPv4 address or
    // the service does not accept in time.
    bool Connect(const std::string& host, int port, std::string* error);
    // All of it, or false (never SIGPIPE).
    bool Send(std::string_view bytes);
    // Up to capacity bytes: the count, 0 when the service closed, -1 on an
    // error, a time-out or the stop signal (errno tells: ETIMEDOUT, ECANCELED).
    long Receive(unsigned char* into, size_t capacity, std::chrono::milliseconds limit = kCameraServiceTimeout);
    // Closes at once; false when close failed.
    bool Close();

private:
    bool WaitFor(short events, std::chrono::milliseconds limit);
    int m_fd = -1;
    int m_stopFd;
};

// The request texts, byte for byte as the service expects them.
std::string StreamRequestText(int cameraIndex);
std::string PostRequestText(const std::string& path, const std::string& body);

// One POST over a new connection. On success answer holds the body (exactly
// the length the answer's Content-Length states; reading stops there). False
// when the service cannot be reached, the answer is longer than capacity
// bytes, states no usable length or ends before its body does.
bool PostRequest(const std::string& host, int port, const std::string& path, const std::string& body,
                 std::string& answer, size_t capacity = kServiceAnswerBytes);

// The decimal length after the first "Content-Length" (then ':' and blanks)
// up to the next CR or the end: 0 when there is none, when anything else
// stands there or when it has more than 9 digits.
int ParseContentLength(std::string_view header);

// Takes the next complete part out of the collected stream bytes (which begin
// after a boundary). True with its JPEG bytes in frame; false when more bytes
// are needed. A part with no usable length, one longer than the stream buffer
// or one not followed at once by the boundary is dropped, with everything up
// to the next part header; what may be the start of that header is kept, so
// the parts that come out do not depend on how the bytes arrive.
bool ExtractStreamFrame(std::vector<unsigned char>& stream, std::vector<unsigned char>& frame);

// Replaces base64 text by its bytes: "=" counts as 0, characters outside the
// alphabet are skipped, a last group of fewer than four is dropped.
void DecodeBase64InPlace(std::string& text);

// The service's camera index for a mode text: "0" to "4" and "10"; -1 else.
int ParseCameraIndex(const std::string& modeText);
// The service's key of a VideoProcAmp or CameraControl property; nullptr
// for a number without one.
const char* VideoProcAmpKey(long property);
const char* CameraControlKey(long property);
