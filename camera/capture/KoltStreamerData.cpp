/*
 * Plays a network camera through the Kolt module, whose functions are looked up at run time, and
 * hands its JPEG frames on as decoded pictures. SetupVideo stores the address, Run connects and
 * starts two threads, and Stop joins them. The poll thread waits for module events and copies a
 * frame into a one-place slot; the decode thread empties the slot, keeps the picture as the latest
 * one and offers it to the sink. Callers may also pull that latest picture under the frame lock.
 * Sizes and exposure go through the same connection handle, which is 0 while no stream is open.
 */
#include "camera/capture/KoltStreamerData.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "camera/discovery/KoltScan.h"
#include "camera/frames/PackedFrame.h"
#include "camera/kolt_wmp/KoltWmp.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/ModuleLoader.h"
#include "platform/TextCodec.h"

namespace {

// A frame the module says is larger than this is refused as nonsense.
constexpr int32_t kMaxFrameBytes = 64 << 20;
// A poll answer that is neither an event, a time-out nor a loss is retried
// after this pause, so an oddly answering module does not spin the thread.
constexpr std::chrono::milliseconds kOddAnswerPause{20};

// The module's functions, each null until LoadEntryPoints has found it. The types come from the
// declarations in KoltWmp.h, so a changed signature there shows up at the calls here.
struct EntryPoints {
    decltype(&Kolt_WMP_ScanDevice_Init) scanInit = nullptr;
    decltype(&Kolt_WMP_Scan_GetDeviceInfo) scanGetDeviceInfo = nullptr;
    decltype(&Kolt_WMP_ScanDevice_UnInit) scanUnInit = nullptr;
    decltype(&Kolt_WMP_ConnectDevice) connect = nullptr;
    decltype(&Kolt_WMP_Video_Begin) videoBegin = nullptr;
    decltype(&Kolt_WMP_Serial_Begin) serialBegin = nullptr;
    decltype(&Kolt_WMP_Poll) poll = nullptr;
    decltype(&Kolt_WMP_Video_RequestVideoData) requestVideoData = nullptr;
    decltype(&Kolt_WMP_Video_ReleaseVideoData) releaseVideoData = nullptr;
    decltype(&Kolt_WMP_Video_End) videoEnd = nullptr;
    decltype(&Kolt_WMP_Disconnect) disconnect = nullptr;
    decltype(&Kolt_WMP_Video_GetAbility) getAbility = nullptr;
    decltype(&Kolt_WMP_Video_SetResolu) setResolu = nullptr;
    decltype(&Kolt_WMP_Video_GetResolu) getResolu = nullptr;
    decltype(&Kolt_WMP_Video_SetVideoCtrl) setVideoCtrl = nullptr;
    decltype(&Kolt_WMP_Video_GetVideoCtrl) getVideoCtrl = nullptr;
    decltype(&Kolt_WMP_Gpio_SetAll) gpioSetAll = nullptr;
    decltype(&Kolt_WMP_Gpio_GetAll) gpioGetAll = nullptr;
    decltype(&Kolt_WMP_Gpio_SetStatus) gpioSetStatus = nullptr;
    decltype(&Kolt_WMP_GetParamChangeType) getParamChangeType = nullptr;

    // Everything the stream needs, from the connection to its end.
    bool CanStream() const
    {
        // The functions for sizes, exposure and parameter changes are left out on purpose: their
        // callers test them one by one, so a module without them can still stream.
        return connect && videoBegin && serialBegin && poll && requestVideoData && releaseVideoData && videoEnd &&
               disconnect;
    }
};

// Copies the four bytes instead of casting the pointer, because the module's records are read at
// byte offsets that need not be aligned. The value is taken in the machine's own byte order.
int32_t ReadInt32(const unsigned char* at)
{
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

// State shared by the caller's thread and the two workers. The workers hold a bare pointer to it,
// so both must be joined before it is destroyed; the destructor sees to that through Stop.
struct CKoltStreamerData::Impl {
    void PollLoop();
    void DecodeLoop();
    static void Client2ServerThread(Impl* self) { self->PollLoop(); }
    static void ClientDecodeThd(Impl* self) { self->DecodeLoop(); }

    platform::Module module;
    EntryPoints fn;
    std::vector<std::pair<int, int>> resolutions;
    // Changed by SetupVideo, Run and Stop only. The workers leave it alone, so it still says
    // running after the poll thread has ended on a lost connection.
    int state = SOURCE_NOT_SET_UP;
    std::atomic<bool> stop{false};
    std::thread pollThread;
    std::thread decodeThread;
    std::mutex frameLock;
    cv::Mat latest;                       // under frameLock
    std::atomic<int> connection{0};       // 0: none; the poll thread clears it when it closes the stream
    // Set to 1 by the poll thread on a loss and reported through PollGraphEvent.
    std::atomic<int> lost{0};
    // A size asked for while no connection was open. Run applies it once connected, and Stop puts
    // it back to -1, meaning none.
    int pendingWidth = -1;
    int pendingHeight = -1;
    std::string address;
    bool hasAddress = false;
    // The hand-over slot: the poll thread fills bytes only while count is 0
    // and publishes the count last (release); the decode thread reads them
    // after seeing a count (acquire) and clears the count last.
    std::vector<unsigned char> slot;
    std::atomic<int> slotBytes{0};
    // Atomic so that the sink can be exchanged while the decode thread is running.
    std::atomic<CFrameBuffer*> sink{nullptr};
    // Frames the poll thread gave back without copying: the slot was still full, or the length was
    // outside 1 to kMaxFrameBytes.
    std::atomic<long> dropped{0};
};

// Runs on the poll thread and owns the closing of the stream: however the loop ends, videoEnd and
// disconnect are called here and nowhere else for a running stream.
void CKoltStreamerData::Impl::PollLoop()
{
    const int handle = connection;
    int timeouts = 0;
    while (!stop) {
        int events = 0;
        const int result = fn.poll(handle, &events, kKoltPollMs);
        if (result == Kolt_RET_LOST) {
            lost = 1;
            break;
        }
        if (result == Kolt_RET_TIMEOUT) {
            std::printf("Kolt_RET_TIMEOUT \n");
            // Only time-outs with no good answer between them add up, since a good answer sets the
            // count back to 0. Reaching kKoltTimeoutsLost counts as a lost connection.
            if (++timeouts >= kKoltTimeoutsLost) {
                lost = 1;
                break;
            }
            continue;
        }
        if (result != Kolt_RET_OK) {
            std::this_thread::sleep_for(kOddAnswerPause);
            continue;
        }
        timeouts = 0;
        // The events are bits, so one answer may report a parameter change and a frame together;
        // both are handled in the same round.
        if ((events & Kolt_EVENT_PARAM_CHANGE) && fn.getParamChangeType) {
            int type = 0;
            fn.getParamChangeType(handle, &type);
            std::printf("Ardo, -------------------------------para_change_type = 0x%x\n", type);
        }
        if (events & Kolt_EVENT_VIDEO_DATA) {
            KoltVideoData* frame = nullptr;
            if (fn.requestVideoData(handle, &frame) != Kolt_RET_OK || !frame)
                break;
            const auto* bytes = reinterpret_cast<const unsigned char*>(frame);
            const int32_t length = ReadInt32(bytes + Kolt_VIDEO_DATA_LENGTH_AT);
            // A full slot means the decoder is still reading it. The new frame is then dropped
            // rather than waited for, which keeps this thread polling at the module's pace.
            if (length > 0 && length <= kMaxFrameBytes && slotBytes.load(std::memory_order_acquire) == 0) {
                // Copied because the frame's memory goes back to the module below, while decoding
                // happens later on the other thread.
                slot.assign(bytes + Kolt_VIDEO_DATA_BYTES_AT, bytes + Kolt_VIDEO_DATA_BYTES_AT + length);
                slotBytes.store(length, std::memory_order_release);
            } else {
                ++dropped;
            }
            // Every frame obtained is given back, whether it was copied or dropped.
            fn.releaseVideoData(handle, frame);
        }
    }
    // The stream is ended before its connection is closed, and the handle is cleared last so that
    // later size and exposure calls see no connection.
    fn.videoEnd(handle);
    fn.disconnect(handle);
    connection = 0;
    std::printf("Exit Client2ServerThread\n");
}

// Runs on the decode thread until stop is set. It does not end when the poll thread does; after a
// loss it idles until Stop.
void CKoltStreamerData::Impl::DecodeLoop()
{
    while (!stop) {
        const int length = slotBytes.load(std::memory_order_acquire);
        if (length == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const cv::Mat decoded = DecodeJpegToMat(slot.data(), static_cast<size_t>(length), &stop);
        // Bytes that do not decode leave the previous picture in place, so a damaged frame does
        // not blank the latest one.
        if (!decoded.empty()) {
            std::lock_guard lock(frameLock);
            // Only the matrix header is assigned, so the lock is held briefly. Each round decodes
            // into a new matrix, and the picture stored before is not written over.
            latest = decoded;
        }
        // Cleared only after decoding, since from here on the poll thread may refill or reallocate
        // the slot. Clearing it before the sink is served lets the next frame be copied while the
        // sink is busy.
        slotBytes.store(0, std::memory_order_release);
        OfferPackedBgr(sink.load(std::memory_order_acquire), decoded);
    }
    std::printf("Exit ClientDecodeThd\n");
}

// A module that fails to load does not make construction fail. The methods then report failure
// themselves, because the module or the function they need is null.
CKoltStreamerData::CKoltStreamerData() : m(std::make_unique<Impl>()) { LoadEntryPoints(); }

// The threads call into the module, so they must have ended before it is unloaded.
CKoltStreamerData::~CKoltStreamerData()
{
    Stop();
    UnloadLibrary();
}

// Returns 0 when every function was found, otherwise 1. The search stops at the first missing
// name, leaving that function and all listed after it null.
int CKoltStreamerData::LoadEntryPoints()
{
    m->module = platform::LoadModule(kKoltModuleFile);
    if (!m->module)
        return 1;
    EntryPoints& fn = m->fn;
    platform::Module& module = m->module;
    auto find = [&module](auto& slot, const char* name, const char* message) {
        slot = module.Function<std::remove_reference_t<decltype(slot)>>(name);
        if (!slot)
            std::printf("%s", message);
        return slot != nullptr;
    };
    // The order matters because of that early stop: the functions needed for streaming come before
    // those for sizes, exposure and GPIO, so a module lacking one of the latter still passes
    // CanStream.
    const bool all =
        find(fn.scanInit, "Kolt_WMP_ScanDevice_Init", "Ardo, Get Kolt_WMP_ScanDevice_Init() failed\n") &&
        find(fn.scanGetDeviceInfo, "Kolt_WMP_Scan_GetDeviceInfo", "Ardo, Get QV_Scan_GetDeviceInfo() failed\n") &&
        find(fn.scanUnInit, "Kolt_WMP_ScanDevice_UnInit", "Ardo, Get QV_ScanDevice_UnInit() failed\n") &&
        find(fn.connect, "Kolt_WMP_ConnectDevice", "Ardo, Get QV_ConnectDevice() failed\n") &&
        find(fn.videoBegin, "Kolt_WMP_Video_Begin", "Ardo, Get QV_Video_Begin() failed\n") &&
        find(fn.serialBegin, "Kolt_WMP_Serial_Begin", "Ardo, Get QV_Serial_Begin() failed\n") &&
        find(fn.poll, "Kolt_WMP_Poll", "Ardo, Get QV_Poll() failed\n") &&
        find(fn.requestVideoData, "Kolt_WMP_Video_RequestVideoData",
             "Ardo, Get QV_Video_RequestVideoData() failed\n") &&
        find(fn.releaseVideoData, "Kolt_WMP_Video_ReleaseVideoData",
             "Ardo, Get QV_Video_ReleaseVideoData() failed\n") &&
        find(fn.videoEnd, "Kolt_WMP_Video_End", "Ardo, Get QV_Video_End() failed\n") &&
        find(fn.disconnect, "Kolt_WMP_Disconnect", "Ardo, Get QV_Disconnect() failed\n") &&
        find(fn.getAbility, "Kolt_WMP_Video_GetAbility", "Ardo, Get QV_Video_GetAbility() failed\n") &&
        find(fn.setResolu, "Kolt_WMP_Video_SetResolu", "Ardo, Get QV_Video_SetResolu() failed\n") &&
        find(fn.getResolu, "Kolt_WMP_Video_GetResolu", "Ardo, Get QV_Video_GetResolu() failed\n") &&
        find(fn.setVideoCtrl, "Kolt_WMP_Video_SetVideoCtrl", "Ardo, Get QV_Video_SetVideoCtrl() failed\n") &&
        find(fn.getVideoCtrl, "Kolt_WMP_Video_GetVideoCtrl", "Ardo, Get QV_Video_GetVideoCtrl() failed\n") &&
        find(fn.gpioSetAll, "Kolt_WMP_Gpio_SetAll", "Ardo, Get QV_Gpio_SetAll() failed\n") &&
        find(fn.gpioGetAll, "Kolt_WMP_Gpio_GetAll", "Ardo, Get QV_Gpio_GetAll() failed\n") &&
        find(fn.gpioSetStatus, "Kolt_WMP_Gpio_SetStatus", "Ardo, Get QV_Gpio_SetStatus() failed\n") &&
        find(fn.getParamChangeType, "Kolt_WMP_GetParamChangeType", "Ardo, Get QV_GetParamChangeType() failed\n");
    return all ? 0 : 1;
}

void CKoltStreamerData::UnloadLibrary()
{
    // The pointers lead into the module's code, so they are cleared before the module is let go.
    m->fn = EntryPoints{};
    m->module = platform::Module();
}

// Only the first string is used, as the camera's address. It does not connect; a stream already
// running is stopped first, and Run opens the new one.
HRESULT CKoltStreamerData::SetupVideo(const wchar_t* id1, const wchar_t*, const wchar_t*, QObject*, bool, int)
{
    if (!m->module || !id1)
        return 1;
    Stop();
    m->address = platform::WideToUtf8(id1);
    m->hasAddress = true;
    m->stop = false;
    m->state = SOURCE_STOPPED;
    return S_OK;
}

void CKoltStreamerData::SetFrameSink(CFrameBuffer* sink) { m->sink.store(sink, std::memory_order_release); }

// Connects, opens the video and starts both threads; false when the module is incomplete,
// SetupVideo has not been called, or the camera refuses.
bool CKoltStreamerData::Run()
{
    if (!m->fn.CanStream())
        return false;
    // Threads that were started stay joinable until Stop, even after the connection was lost, so a
    // second call opens no second connection. Stop has to come before a reconnect.
    if (m->pollThread.joinable())
        return m->state == SOURCE_RUNNING;
    if (m->state != SOURCE_STOPPED)
        return false;
    int handle = 0;
    int result = m->fn.connect(&handle, m->address.c_str(), kKoltIdentification);
    if (result != Kolt_RET_OK) {
        std::printf("connect fail, error code:%d\n", result);
        return false;
    }
    result = m->fn.videoBegin(handle);
    if (result != Kolt_RET_OK) {
        std::printf("open video stream fail, error code:%d\n", result);
        // The connection already stands at this point and no poll thread exists yet to close it.
        m->fn.disconnect(handle);
        return false;
    }
    // Must be set before SetResolution, which would otherwise only note the size again, and before
    // the poll thread starts, which reads its handle once at the beginning.
    m->connection = handle;
    if (m->pendingWidth > 0 && m->pendingHeight > 0)
        SetResolution(m->pendingWidth, m->pendingHeight);
    m->stop = false;
    // A frame left in the slot by an earlier run must not be decoded as part of this one; no
    // worker is running yet.
    m->slotBytes.store(0);
    m->pollThread = std::thread(&Impl::Client2ServerThread, m.get());
    m->decodeThread = std::thread(&Impl::ClientDecodeThd, m.get());
    m->state = SOURCE_RUNNING;
    return true;
}

// Does nothing when no threads were started. Otherwise it blocks until both have ended, which can
// take as long as one module poll. The stop flag stays set afterwards, so no pictures can be
// pulled until SetupVideo or Run clears it.
bool CKoltStreamerData::Stop()
{
    if (!m->pollThread.joinable())
        return true;
    m->stop = true;
    m->decodeThread.join();
    m->pollThread.join();
    m->state = SOURCE_STOPPED;
    m->pendingWidth = m->pendingHeight = -1;
    std::printf("CKoltStreamerData::Stop\n");
    return true;
}

// Fills the size list from the camera's ability record. A list once filled is kept and answers
// later calls without asking the module.
int CKoltStreamerData::ReadResolutions(int connection)
{
    if (!m->resolutions.empty())
        return static_cast<int>(m->resolutions.size());
    KoltAbility ability{};
    const int result = m->fn.getAbility(connection, &ability);
    if (result != Kolt_RET_OK)
        return result;
    for (int g = 0; g < Kolt_ABILITY_GROUPS; ++g) {
        const unsigned char* group = ability.bytes + g * Kolt_ABILITY_GROUP_BYTES;
        // Each group starts with a 32-bit number, and 0 there marks a group to skip. The entries
        // follow after these four bytes.
        if (ReadInt32(group) == 0)
            continue;
        for (int i = 0; i < Kolt_ABILITY_ENTRIES; ++i) {
            const auto packed = static_cast<uint32_t>(ReadInt32(group + 4 + i * Kolt_ABILITY_ENTRY_BYTES));
            // Width sits in the upper 16 bits and height in the lower: 0x07800438 gives 0x0780 =
            // 1920 by 0x0438 = 1080. Entries with a zero side are unused places.
            const int width = static_cast<int>(packed >> 16), height = static_cast<int>(packed & 0xFFFF);
            if (width == 0 || height == 0)
                continue;
            m->resolutions.emplace_back(width, height);
            std::printf("Ardo, Resolution: %d * %d, i = %d\n", width, height, i);
        }
    }
    return static_cast<int>(m->resolutions.size());
}

// Gives -1 when sizes cannot be asked for, or when none are known yet and no stream is open.
int CKoltStreamerData::GetResolutionCount()
{
    if (!m->fn.getAbility)
        return -1;
    if (!m->resolutions.empty())
        return static_cast<int>(m->resolutions.size());
    const int connection = m->connection;
    return connection != 0 ? ReadResolutions(connection) : -1;
}

// Opens a short connection of its own just to read the sizes, without starting video, and closes
// it whatever the answer. True only when at least one size is known.
bool CKoltStreamerData::ConnectForQuery(const std::wstring& address)
{
    if (!m->fn.connect || !m->fn.disconnect || !m->fn.getAbility)
        return false;
    int handle = 0;
    const int result = m->fn.connect(&handle, platform::WideToUtf8(address).c_str(), kKoltIdentification);
    if (result != Kolt_RET_OK) {
        std::printf("connect fail, error code:%d\n", result);
        return false;
    }
    const int count = ReadResolutions(handle);
    m->fn.disconnect(handle);
    return count > 0;
}

int CKoltStreamerData::GetDeviceResolutionCount(const wchar_t* address, const wchar_t*, int)
{
    if (!address || !ConnectForQuery(address))
        return -1;
    return static_cast<int>(m->resolutions.size());
}

int CKoltStreamerData::GetResolutionAt(int index, int* width, int* height)
{
    return GetResolutionCount() < 0 ? -1 : SizeAt(m->resolutions, index, width, height);
}

// The count call connects and fills the list, so the lookup after it works from the kept list even
// with no stream open.
int CKoltStreamerData::GetDeviceResolutionAt(const wchar_t* address, const wchar_t* path, int format, int index,
                                             int* width, int* height)
{
    if (GetDeviceResolutionCount(address, path, format) < 0)
        return -1;
    return GetResolutionAt(index, width, height);
}

// The address alone decides: 1 when the camera there accepts a connection and has sizes to offer,
// otherwise 0.
int CKoltStreamerData::FindDeviceByVidPid(const wchar_t* address, const wchar_t*)
{
    return address && ConnectForQuery(address) ? 1 : 0;
}

HRESULT CKoltStreamerData::SetResolution(int width, int height)
{
    if (!m->fn.setResolu)
        return E_FAIL;
    const int connection = m->connection;
    if (connection == 0) {
        // With no connection, S_OK means only that the size was noted for the next Run; the camera
        // has not accepted it yet.
        m->pendingWidth = width;
        m->pendingHeight = height;
        return S_OK;
    }
    // The same packing as in the ability list: 1280 by 720 becomes 0x050002D0. The mask keeps the
    // height from spilling into the width's bits.
    const uint32_t packed = static_cast<uint32_t>(width) << 16 | (static_cast<uint32_t>(height) & 0xFFFF);
    return m->fn.setResolu(connection, packed) == Kolt_RET_OK ? S_OK : E_FAIL;
}

// Reports what the camera itself answers. Without a connection or on a refusal both are 0, even if
// a size is waiting for the next Run; null pointers are skipped.
void CKoltStreamerData::GetCurrentResolution(int* width, int* height)
{
    int w = 0, h = 0;
    uint32_t packed = 0;
    const int connection = m->connection;
    if (m->fn.getResolu && connection != 0 && m->fn.getResolu(connection, &packed) == Kolt_RET_OK) {
        w = static_cast<int>(packed >> 16);
        h = static_cast<int>(packed & 0xFFFF);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

HRESULT CKoltStreamerData::SetFormatIndex(int index)
{
    int width = 0, height = 0;
    if (GetResolutionCount() <= 0 || GetResolutionAt(index, &width, &height) != 0)
        return 1;
    return SetResolution(width, height);
}

namespace {

// The exposure record through the module; false for any other property, a
// missing entry point, no connection or a refusal.
bool ReadExposure(const EntryPoints& fn, int connection, long property, KoltVideoCtrl& control)
{
    if (!fn.getVideoCtrl || property != CameraControl_Exposure || connection == 0)
        return false;
    const int result = fn.getVideoCtrl(connection, KoltExposureControl, &control);
    if (result != Kolt_RET_OK)
        return false;
    std::printf("Ardo, ---ret = %d, val_valid = %d, curval = %d\n", result, control.valid, control.current);
    return true;
}

} // namespace

// Only exposure is supported. The whole record is read first and sent back with just the current
// value changed, so its other fields keep what the camera reported.
HRESULT CKoltStreamerData::SetCameraControl(long property, long value)
{
    const int connection = m->connection;
    KoltVideoCtrl control{};
    if (!m->fn.setVideoCtrl || !ReadExposure(m->fn, connection, property, control))
        return E_FAIL;
    control.current = static_cast<int32_t>(value);
    return m->fn.setVideoCtrl(connection, KoltExposureControl, &control) == Kolt_RET_OK ? S_OK : E_FAIL;
}

HRESULT CKoltStreamerData::GetCameraControl(long property, long* value, long* flags)
{
    KoltVideoCtrl control{};
    if (!ReadExposure(m->fn, m->connection, property, control))
        return E_FAIL;
    if (value)
        *value = control.current;
    if (flags)
        *flags = control.flags;
    return S_OK;
}

HRESULT CKoltStreamerData::GetCameraControlRange(long property, long* min, long* max, long* step,
                                                 long* defaultValue, long* flags)
{
    KoltVideoCtrl control{};
    if (!ReadExposure(m->fn, m->connection, property, control))
        return E_FAIL;
    if (min)
        *min = control.minimum;
    if (max)
        *max = control.maximum;
    if (step)
        *step = control.step;
    if (defaultValue)
        *defaultValue = control.defaultValue;
    if (flags)
        *flags = control.flags;
    return S_OK;
}

// False until SetupVideo has stored an address. After that the state is 0, or 1 once the
// connection was lost, and the event code is 0 in either case.
bool CKoltStreamerData::PollGraphEvent(int* state, long* eventCode)
{
    if (!m->hasAddress)
        return false;
    if (state)
        *state = m->lost;
    if (eventCode)
        *eventCode = 0;
    return true;
}

int CKoltStreamerData::GetState() { return m->state; }

// The frame lock is held during TakeFrame, so a slow receiver holds up the decode thread, and a
// receiver that pulls again from inside the call would deadlock.
bool CKoltStreamerData::GrabFrameTo(IFrameIntake* receiver)
{
    if (m->stop || !receiver)
        return false;
    std::lock_guard lock(m->frameLock);
    if (m->latest.empty())
        return false;
    cv::Mat bgr = m->latest;
    // bgr shares its pixels with the latest picture up to here. The conversion needs three
    // channels instead of one and so allocates a new buffer, leaving the stored grey picture as it
    // is.
    if (bgr.channels() == 1)
        cv::cvtColor(m->latest, bgr, cv::COLOR_GRAY2BGR);
    cv::Mat bottomUp;
    // Flipping into an empty matrix gives rows in bottom-up order with no padding between them, so
    // 640 pixels take exactly 1920 bytes, as TakeFrame expects.
    cv::flip(bgr, bottomUp, 0);
    receiver->TakeFrame(bottomUp.data, bottomUp.cols, bottomUp.rows);
    return true;
}

cv::Mat CKoltStreamerData::GetLatestFrame()
{
    if (m->stop)
        return {};
    std::lock_guard lock(m->frameLock);
    // A deep copy, so the caller can draw on it without changing the stored picture. With nothing
    // decoded yet it is empty.
    return m->latest.clone();
}

// Counts over the object's whole life; a new Run does not reset it.
long CKoltStreamerData::Dropped() const { return m->dropped; }
