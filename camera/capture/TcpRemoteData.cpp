/*
 * Drives a camera behind a network service that takes JSON requests and sends its video as a
 * multipart stream of JPEG frames. SetupVideo stores the host, port and camera index that the
 * later property, size and still requests use. Run starts a thread with a connection of its own,
 * which cuts frames out of the received bytes, decodes them and offers them to the sink. The
 * caller's thread and the stream thread share the atomics and the event descriptor in Stream.
 * SetupVideo has to come before Run, and Stop joins the thread.
 */
#include "camera/capture/TcpRemoteData.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#include <rapidjson/document.h>

#include "camera/capture/CameraServiceProtocol.h"
#include "camera/capture/HttpVideoLog.h"
#include "camera/frames/PackedFrame.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/TextCodec.h"

namespace {

constexpr size_t kReceiveBytes = 0x40000;
// For this camera index SetupVideo returns S_OK before it sends any request, so no size list is
// read there.
constexpr int kSignStream = 10;

// A JSON answer whose root is an object with "code" "0", and its string members.
class ServiceAnswer {
public:
    explicit ServiceAnswer(const std::string& body)
    {
        m_doc.Parse(body.c_str(), body.size());
        std::string code;
        // The code has to be a JSON string, since Text accepts nothing else: {"code":"0"} passes,
        // {"code":0} does not. m_doc is parsed first because Text searches it.
        m_ok = !m_doc.HasParseError() && m_doc.IsObject() && Text("code", code) && std::atoi(code.c_str()) == 0;
    }
    bool Ok() const { return m_ok; }
    bool Text(const char* name, std::string& out) const
    {
        const rapidjson::Value* value = Member(name);
        if (!value || !value->IsString())
            return false;
        out.assign(value->GetString(), value->GetStringLength());
        return true;
    }
    // The service sends its numbers as strings, so "is_auto":"1" gives 1. A missing member or one
    // that is not a string leaves out unchanged.
    bool Number(const char* name, long& out) const
    {
        std::string text;
        if (!Text(name, text))
            return false;
        out = std::strtol(text.c_str(), nullptr, 10);
        return true;
    }
    const rapidjson::Value* Member(const char* name) const
    {
        // FindMember may be called on an object only, so a body that failed to parse or has
        // another root ends here. The returned pointer refers into m_doc and is valid as long as
        // this answer exists.
        if (m_doc.HasParseError() || !m_doc.IsObject())
            return nullptr;
        const auto it = m_doc.FindMember(name);
        return it == m_doc.MemberEnd() ? nullptr : &it->value;
    }

private:
    rapidjson::Document m_doc;
    bool m_ok = false;
};

// "1280x720": split at the first 'x'; false for no 'x' or 'x' first.
bool SplitResolution(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos || x == 0)
        return false;
    width = std::atoi(text.substr(0, x).c_str());
    height = std::atoi(text.c_str() + x + 1);
    return true;
}

long FlagsFromIsAuto(long isAuto) { return isAuto != 0 ? PropertyFlags_Auto : PropertyFlags_Manual; }

std::string Narrow(const wchar_t* text) { return text ? platform::WideToUtf8(text) : std::string(); }

// The callers treat a negative index as no camera: Run, GrabImage and the property calls refuse
// it.
int CameraIndexOf(const std::string& mode) { return mode == "0" ? 0 : ParseCameraIndex(mode); }

} // namespace

// The stream thread and what it shares with the caller's thread.
struct CTcpRemoteData::Stream {
    Stream() : stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Stream()
    {
        // The signal must come before the join, or the join could wait on a thread that is still
        // receiving. The descriptor is closed last because the thread's connection uses it.
        Signal();
        if (thread.joinable())
            thread.join();
        if (stopFd >= 0)
            ::close(stopFd);
    }
    // Two signals are needed: the descriptor is handed to the connection, and the flag is watched
    // by the JPEG decoder. The descriptor stays readable until Rearm reads it, so a stop that
    // comes before the thread waits on it is not lost.
    void Signal()
    {
        stopping.store(true, std::memory_order_relaxed);
        const uint64_t one = 1;
        if (stopFd >= 0)
            [[maybe_unused]] const ssize_t n = ::write(stopFd, &one, sizeof one);
    }
    // Reading sets the event counter back to zero. The descriptor is non-blocking, so the read
    // returns at once when no signal is pending. Call it only while no stream thread runs, or a
    // stop meant for that thread would be wiped out.
    void Rearm()
    {
        stopping.store(false, std::memory_order_relaxed);
        uint64_t value = 0;
        if (stopFd >= 0)
            [[maybe_unused]] const ssize_t n = ::read(stopFd, &value, sizeof value);
    }

    void Run(std::string host, int port, int cameraIndex);

    const int stopFd;
    // The same signal for the frame decoder, which ends a frame in progress.
    std::atomic<bool> stopping{false};
    std::atomic<CFrameBuffer*> sink{nullptr};
    std::atomic<int> state{SOURCE_STOPPED};
    std::thread thread;
};

// The stream thread's body. host is a copy, so the thread does not read the owner's members. Each
// way out sets state to SOURCE_STOPPED, which tells CTcpRemoteData::Run that a joinable thread has
// already ended.
void CTcpRemoteData::Stream::Run(std::string host, int port, int cameraIndex)
{
    const char* const where = "CTcpRemoteData::GetVideoDataThread";
    WriteHttpVideoLog("%s (%d), In GetVideoDateThread", where, __LINE__);
    ServiceConnection connection(stopFd);
    std::string reason;
    if (!connection.Connect(host, port, &reason)) {
        WriteHttpVideoLog("%s (%d), ERROR : SOCKET_ERROR %s", where, __LINE__, reason.c_str());
        state = SOURCE_STOPPED;
        return;
    }
    if (!connection.Send(StreamRequestText(cameraIndex))) {
        WriteHttpVideoLog("%s (%d), ERROR : send", where, __LINE__);
        state = SOURCE_STOPPED;
        return;
    }
    WriteHttpVideoLog("%s (%d), Reading data ... ...", where, __LINE__);

    std::vector<unsigned char> received(kReceiveBytes);
    std::vector<unsigned char> collected;
    collected.reserve(kStreamBufferBytes);
    std::vector<unsigned char> frame;
    bool started = false;  // the answer's header and the first boundary are behind us
    for (;;) {
        const long n = connection.Receive(received.data(), received.size(), kStreamSilenceLimit);
        if (n <= 0) {
            // An end with ECANCELED is not logged as an error. Other failures log errno, and n ==
            // 0 logs code 0.
            if (!(n < 0 && errno == ECANCELED))
                WriteHttpVideoLog("%s (%d), ERROR : recv, code (%d) ", where, __LINE__, n < 0 ? errno : 0);
            break;
        }
        // Tested before the insert, so the bytes of an unfinished frame are given up rather than
        // letting the buffer grow with a stream that yields no complete frame.
        if (started && collected.size() + static_cast<size_t>(n) >= kStreamBufferBytes)
            collected.clear();  // no part fits: start again with this chunk
        collected.insert(collected.end(), received.begin(), received.begin() + n);
        if (!started) {
            // The first boundary may come in any later chunk.
            const auto boundary = std::search(collected.begin(), collected.end(), kStreamBoundary.begin(),
                                              kStreamBoundary.end(), [](unsigned char a, char b) {
                                                  return static_cast<char>(a) == b;
                                              });
            if (boundary == collected.end()) {
                // The end of the buffer may hold the start of a boundary whose rest comes in the
                // next chunk, so one byte less than a boundary is kept. With a boundary of 10
                // bytes, the last 9 would stay.
                if (collected.size() > kStreamBufferBytes)
                    collected.erase(collected.begin(), collected.end() - (kStreamBoundary.size() - 1));
                continue;
            }
            // Removes the answer's header together with the boundary, so that ExtractStreamFrame
            // begins at the first part.
            collected.erase(collected.begin(), boundary + static_cast<std::ptrdiff_t>(kStreamBoundary.size()));
            started = true;
        }
        // One chunk can complete several frames, so extraction repeats until it reports none. The
        // sink is loaded anew for each frame, which lets SetFrameSink take effect while the stream
        // runs.
        while (ExtractStreamFrame(collected, frame)) {
            const cv::Mat decoded = DecodeJpegToMat(frame.data(), frame.size(), &stopping);
            OfferPackedBgr(sink.load(std::memory_order_acquire), decoded);
        }
    }
    if (!connection.Close())
        WriteHttpVideoLog("%s (%d), ERROR : SOCKET_ERROR ", where, __LINE__);
    state = SOURCE_STOPPED;
    WriteHttpVideoLog("%s (%d), Out GetVideoDateThread", where, __LINE__);
}

CTcpRemoteData::CTcpRemoteData() : m_stream(std::make_unique<Stream>()) {}

CTcpRemoteData::~CTcpRemoteData() { Stop(); }

// Joins host and port into text again, so that GetResolutionCount can use the same GetResolution
// as queries for another address.
std::wstring CTcpRemoteData::CurrentAddressText() const
{
    return platform::Utf8ToWide(m_host + ":" + std::to_string(m_port));
}

std::wstring CTcpRemoteData::CurrentModeText() const { return std::to_wstring(m_cameraIndex); }

// Sends the value as a JSON string: camera 0, key "k" and value 50 give {"camidx":"0","k":"50"}. A
// null key, a missing host or a negative index fails before any request. E_FAIL also covers a
// request that fails and an answer that is not Ok.
HRESULT CTcpRemoteData::SetProperty(const char* key, long value)
{
    if (!key || m_host.empty() || m_cameraIndex < 0)
        return E_FAIL;
    const std::string body = "{\"camidx\":\"" + std::to_string(m_cameraIndex) + "\",\"" + key + "\":\"" +
                             std::to_string(value) + "\"}";
    std::string answer;
    if (!PostRequest(m_host, m_port, "/video=setproperty", body, answer))
        return E_FAIL;
    return ServiceAnswer(answer).Ok() ? S_OK : E_FAIL;
}

HRESULT CTcpRemoteData::ReadProperty(const char* key, long* value, long* flags)
{
    if (!key || m_host.empty() || m_cameraIndex < 0)
        return E_FAIL;
    const std::string body = "{\"camidx\":\"" + std::to_string(m_cameraIndex) + "\",\"key\":\"" + key + "\"}";
    std::string answer;
    if (!PostRequest(m_host, m_port, "/video=getproperty", body, answer))
        return E_FAIL;
    const ServiceAnswer parsed(answer);
    long current = 0, isAuto = 0;
    // Both numbers must be present before either output is written, so a failed read leaves value
    // and flags as they were. Either pointer may be null.
    if (!parsed.Ok() || !parsed.Number("current", current) || !parsed.Number("is_auto", isAuto))
        return E_FAIL;
    if (value)
        *value = current;
    if (flags)
        *flags = FlagsFromIsAuto(isAuto);
    return S_OK;
}

HRESULT CTcpRemoteData::ReadPropertyRange(const char* key, long* min, long* max, long* step, long* defaultValue,
                                          long* flags)
{
    if (!key || m_host.empty() || m_cameraIndex < 0)
        return E_FAIL;
    // The service answers range queries on the setting path, given a key and no value.
    const std::string body = "{\"camidx\":\"" + std::to_string(m_cameraIndex) + "\",\"key\":\"" + key + "\"}";
    std::string answer;
    if (!PostRequest(m_host, m_port, "/video=setproperty", body, answer))
        return E_FAIL;
    const ServiceAnswer parsed(answer);
    long values[5] = {};
    // The order ties names to values: the first four go to outs in the same order, and values[4]
    // becomes the flags. Outputs are written after all five were read, so a partial answer changes
    // none of them.
    const char* const names[5] = {"min", "max", "step", "default", "is_auto"};
    if (!parsed.Ok())
        return E_FAIL;
    for (int i = 0; i < 5; ++i)
        if (!parsed.Number(names[i], values[i]))
            return E_FAIL;
    long* const outs[4] = {min, max, step, defaultValue};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = values[i];
    if (flags)
        *flags = FlagsFromIsAuto(values[4]);
    return S_OK;
}

HRESULT CTcpRemoteData::SetVideoProcAmp(long property, long* value)
{
    // The pointer is tested because the value is read through it; nothing is written back.
    return value ? SetProperty(VideoProcAmpKey(property), *value) : E_POINTER;
}

HRESULT CTcpRemoteData::GetVideoProcAmp(long property, long* value, long* flags)
{
    return ReadProperty(VideoProcAmpKey(property), value, flags);
}

HRESULT CTcpRemoteData::GetVideoProcAmpRange(long property, long* min, long* max, long* step, long* defaultValue,
                                             long* flags)
{
    return ReadPropertyRange(VideoProcAmpKey(property), min, max, step, defaultValue, flags);
}

HRESULT CTcpRemoteData::SetCameraControl(long property, long value)
{
    return SetProperty(CameraControlKey(property), value);
}

HRESULT CTcpRemoteData::GetCameraControl(long property, long* value, long* flags)
{
    return ReadProperty(CameraControlKey(property), value, flags);
}

HRESULT CTcpRemoteData::GetCameraControlRange(long property, long* min, long* max, long* step, long* defaultValue,
                                              long* flags)
{
    return ReadPropertyRange(CameraControlKey(property), min, max, step, defaultValue, flags);
}

HRESULT CTcpRemoteData::SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t*, QObject*, bool, int)
{
    const char* const where = "CTcpRemoteData::SetupVideo";
    // The old stream has to end before the address and index change, so its frames do not mix with
    // those of the new camera.
    Stop();
    WriteHttpVideoLog("%s (%d), ", where, __LINE__);
    const std::string addressText = Narrow(id1);
    const ServiceAddress address = ParseServiceAddress(addressText);
    m_host = address.host;
    if (address.hasPort || addressText.empty())
        m_port = address.port;
    m_cameraIndex = CameraIndexOf(Narrow(id2));
    // An empty list makes GetResolution ask the service again, even when host and index are the
    // same as before.
    m_resolutions.clear();
    if (m_cameraIndex == kSignStream)
        return S_OK;

    std::string answer;
    if (!PostRequest(address.host, address.port, "/param=set", "{\"cutpage\":\"false\", \"multi_object\":\"false\"}",
                     answer)) {
        WriteHttpVideoLog("%s (%d), ", where, __LINE__);
        return E_FAIL;
    }
    WriteHttpVideoLog("%s (%d), %s", where, __LINE__, answer.c_str());
    // The set-up needs at least one usable size; an answer whose list yields none counts as a
    // failure.
    if (!GetResolution(id1 ? id1 : L"", id2 ? id2 : L"") || m_resolutions.empty()) {
        WriteHttpVideoLog("%s (%d), ", where, __LINE__);
        return E_FAIL;
    }
    // Sends the size that SetResolution kept while no camera was set up. This has to follow the
    // assignments to m_host and m_cameraIndex, which SetResolution tests. Its result does not
    // change the result of the set-up.
    if (m_resolutionPending && m_requestedWidth > 0 && m_requestedHeight > 0) {
        SetResolution(m_requestedWidth, m_requestedHeight);
        m_resolutionPending = false;
    }
    WriteHttpVideoLog("%s (%d), ", where, __LINE__);
    return S_OK;
}

void CTcpRemoteData::SetFrameSink(CFrameBuffer* sink) { m_stream->sink.store(sink, std::memory_order_release); }

// True means that the thread was started or is running, not that the camera answered: the
// connection is made on the thread, and a failure there shows later through GetState.
bool CTcpRemoteData::Run()
{
    WriteHttpVideoLog("%s (%d), ", "CTcpRemoteData::Run", __LINE__);
    if (m_cameraIndex < 0)
        return false;
    Stream& s = *m_stream;
    if (s.thread.joinable() && s.state == SOURCE_RUNNING)
        return true;
    // Assigning to a std::thread that is still joinable ends the program, so a finished thread has
    // to be joined first.
    if (s.thread.joinable())
        s.thread.join();  // it ended on its own
    // An earlier Stop leaves the descriptor readable and the flag set; without this the new stream
    // would be told to stop at once.
    s.Rearm();
    // Set before the thread starts. Set afterwards, it could overwrite the SOURCE_STOPPED of a
    // thread that failed quickly, and the source would seem to run for good.
    s.state = SOURCE_RUNNING;
    s.thread = std::thread(&Stream::Run, &s, m_host, m_port, m_cameraIndex);
    return true;
}

bool CTcpRemoteData::Stop()
{
    WriteHttpVideoLog("%s (%d), ", "CTcpRemoteData::Stop", __LINE__);
    Stream& s = *m_stream;
    // Without a thread there is nothing to signal, so repeated calls do no harm. Otherwise the
    // join means that no more frames reach the sink after the return.
    if (!s.thread.joinable())
        return true;
    s.Signal();
    s.thread.join();
    s.state = SOURCE_STOPPED;
    return true;
}

// Fills m_resolutions, the one list shared by the current camera and by queries for other
// addresses. It is reused while host and index match those of the last good answer; a query for
// another camera replaces it.
bool CTcpRemoteData::GetResolution(const std::wstring& addressText, const std::wstring& modeText)
{
    const ServiceAddress address = ParseServiceAddress(platform::WideToUtf8(addressText));
    const int cameraIndex = CameraIndexOf(platform::WideToUtf8(modeText));
    if (!m_resolutions.empty() && cameraIndex == m_cachedIndex && address.host == m_cachedHost)
        return true;
    std::string answer;
    if (!PostRequest(address.host, address.port, "/param=get",
                     "{\"type\": \"resolution\",\"camidx\":\"" + std::to_string(cameraIndex) + "\"}", answer))
        return false;
    WriteHttpVideoLog("%s (%d), %s", "CTcpRemoteData::GetResolution", __LINE__, answer.c_str());
    const ServiceAnswer parsed(answer);
    std::string list;
    if (!parsed.Text("resolution", list) || !parsed.Ok())
        return false;
    // The cache key changes together with the list and only after a good answer, so a failed query
    // leaves the old pair intact.
    m_cachedHost = address.host;
    m_cachedIndex = cameraIndex;
    m_resolutions.clear();
    size_t start = 0;
    // For "1280x720|640x480" (16 characters) the first bar is at 8 and start becomes 9; the second
    // search finds no bar and takes 16, so start becomes 17 and the loop ends with two sizes.
    // Parts that do not split, such as an empty one, are skipped.
    while (start <= list.size()) {
        const size_t bar = std::min(list.find('|', start), list.size());
        int width = 0, height = 0;
        if (SplitResolution(list.substr(start, bar - start), width, height))
            m_resolutions.emplace_back(width, height);
        start = bar + 1;
    }
    return true;
}

int CTcpRemoteData::GetResolutionCount()
{
    if (m_host.empty())
        return -1;
    return GetResolution(CurrentAddressText(), CurrentModeText()) ? static_cast<int>(m_resolutions.size()) : -1;
}

int CTcpRemoteData::GetDeviceResolutionCount(const wchar_t* address, const wchar_t* mode, int)
{
    return GetResolution(address ? address : L"", mode ? mode : L"") ? static_cast<int>(m_resolutions.size()) : -1;
}

int CTcpRemoteData::GetResolutionAt(int index, int* width, int* height)
{
    // The count is asked first because a query for another camera may have replaced the shared
    // list; this loads the current camera's sizes again when needed.
    return GetResolutionCount() < 0 ? -1 : SizeAt(m_resolutions, index, width, height);
}

int CTcpRemoteData::GetDeviceResolutionAt(const wchar_t* address, const wchar_t* mode, int deviceIndex, int index,
                                          int* width, int* height)
{
    return GetDeviceResolutionCount(address, mode, deviceIndex) < 0 ? -1 : SizeAt(m_resolutions, index, width, height);
}

int CTcpRemoteData::FindDeviceByVidPid(const wchar_t* address, const wchar_t* mode)
{
    // A camera that does not answer (-1) and one with an empty list (0) both count as not found.
    return GetDeviceResolutionCount(address, mode, 0) > 0 ? 1 : 0;
}

// Asks the service for one still in a request of its own, so no running stream is needed. The
// service is told the rotation, and the answer gets a size limit of its own because it carries a
// whole picture as base64. Every failure gives an empty Mat.
cv::Mat CTcpRemoteData::GrabImage()
{
    if (m_cameraIndex < 0)
        return {};
    const std::string body = "{\"camidx\":\"" + std::to_string(m_cameraIndex) +
                             "\",   \"image_process_info\": {\"rotate\": \"" + std::to_string(m_rotation) + "\"}}";
    std::string answer;
    if (!PostRequest(m_host, m_port, "/video=grabimage", body, answer, kServiceImageAnswerBytes))
        return {};
    const ServiceAnswer parsed(answer);
    const rapidjson::Value* images = parsed.Member("images");
    // Exactly one image object is accepted; an empty array or one with two entries gives an empty
    // result.
    if (!parsed.Ok() || !images || !images->IsArray() || images->Size() != 1 || !(*images)[0].IsObject())
        return {};
    const rapidjson::Value& image = (*images)[0];
    const auto base64 = image.FindMember("base64");
    if (base64 == image.MemberEnd() || !base64->value.IsString())
        return {};
    // A copy, because the decoding overwrites its input and the parsed document is const here.
    std::string bytes(base64->value.GetString(), base64->value.GetStringLength());
    DecodeBase64InPlace(bytes);
    return DecodeJpegToMat(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

HRESULT CTcpRemoteData::SetResolution(int width, int height)
{
    m_requestedWidth = width;
    m_requestedHeight = height;
    // Without a camera the size is kept for the next SetupVideo, and S_FALSE tells the caller that
    // nothing was sent.
    if (m_host.empty() || m_cameraIndex < 0 || width < 0 || height < 0) {
        m_resolutionPending = true;
        return S_FALSE;
    }
    const std::string body = "{\"resolution\": {\"width\":\"" + std::to_string(width) + "\",\"height\":\"" +
                             std::to_string(height) + "\"},\"camidx\":\"" + std::to_string(m_cameraIndex) + "\"}";
    std::string answer;
    if (!PostRequest(m_host, m_port, "/param=set", body, answer))
        return E_FAIL;
    const ServiceAnswer parsed(answer);
    std::string resolution;
    if (!parsed.Text("resolution", resolution) || !parsed.Ok())
        return E_FAIL;
    int w = 0, h = 0;
    // The service may settle on another size: after a request for 1920x1080 answered with
    // "1280x720", the members hold 1280 and 720. An Ok answer whose text does not split keeps the
    // requested size.
    if (SplitResolution(resolution, w, h)) {
        m_requestedWidth = w;
        m_requestedHeight = h;
    }
    return S_OK;
}

void CTcpRemoteData::GetCurrentResolution(int* width, int* height)
{
    int w = 0, h = 0;
    if (!m_host.empty() && m_cameraIndex >= 0) {
        std::string answer;
        if (PostRequest(m_host, m_port, "/param=get",
                        "{\"type\":\"current_resolution\",\"camidx\":\"" + std::to_string(m_cameraIndex) + "\"}",
                        answer)) {
            const ServiceAnswer parsed(answer);
            std::string resolution;
            if (!(parsed.Text("resolution", resolution) && parsed.Ok() && SplitResolution(resolution, w, h)))
                w = h = 0;
        }
    }
    // Without a usable size from the service, a still is taken and measured. If that fails too,
    // the empty Mat makes both outputs 0.
    if (w <= 0 || h <= 0) {
        const cv::Mat image = GrabImage();
        w = image.cols;
        h = image.rows;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

HRESULT CTcpRemoteData::SetFormatIndex(int index)
{
    int width = 0, height = 0;
    // Any result but 0, including the -1 for a list that could not be read, ends here, so
    // SetResolution gets a size from the camera's own list.
    if (GetResolutionAt(index, &width, &height) != 0)
        return E_FAIL;
    return SetResolution(width, height);
}

// Reads the atomic that the stream thread also writes, so a stream that ended on its own shows as
// SOURCE_STOPPED before Stop is called.
int CTcpRemoteData::GetState() { return m_stream->state; }
