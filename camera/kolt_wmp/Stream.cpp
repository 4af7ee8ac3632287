// The connection entry points: connections by handle, each with its pictures,
// its stream paced by the steady clock, its exposure control and the frames
// it has handed out. One lock guards them all; a poll waits on a condition
// variable that ending the stream, disconnecting and a parameter change wake.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "camera/kolt_wmp/KoltWmp.h"
#include "camera/kolt_wmp/Pictures.h"
#include "camera/kolt_wmp/Script.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdentificationLength = 5;
// The scan copies at most this many characters of the address, without a terminator when they fill
// the field. Connecting compares no more than that, so an address cut by the scan still matches.
constexpr size_t kAddressField = sizeof(KoltDeviceInfo::address);
// Each connection starts with a copy of this; setting the exposure changes only current.
constexpr KoltVideoCtrl kExposure{1, 1, 156, 5000, 1, 156, 2};  // manual

// Once in g_connections, a connection is read and changed only with g_lock held. It is shared so
// that a waiting poll can keep it alive after a disconnect has removed it from the map.
struct Connection {
    std::vector<kolt::Picture> pictures;
    // Always a valid index: connecting refuses an empty list, and only a size that was found
    // changes it.
    size_t current = 0;  // the picture of the current size
    KoltVideoCtrl exposure = kExposure;
    // Cleared by disconnecting, for polls that still hold the connection.
    bool open = true;

    bool streaming = false;
    Clock::duration period{};
    Clock::time_point due;  // of the next frame
    // Refilled when a stream begins; each poll answered by it takes one.
    int timeoutsLeft = 0;
    int framesLeft = -1;    // -1: never lost
    // Several changes before a poll merge into one event, and paramChangeType then holds the
    // latest.
    bool paramChanged = false;
    int paramChangeType = 0;
    // Buffers the caller has not released; the connection frees them when it is disconnected.
    std::set<unsigned char*> handedOut;
};

std::mutex g_lock;
std::condition_variable g_wake;
std::map<int, std::shared_ptr<Connection>> g_connections;
// Handles count up and are not given out again after a disconnect, so an old one is answered with
// Kolt_RET_BAD_HANDLE.
int g_nextHandle = 1;

// The caller must hold g_lock.
std::shared_ptr<Connection> Find(int handle)
{
    const auto it = g_connections.find(handle);
    return it == g_connections.end() ? nullptr : it->second;
}

// Exactly five letters from a to z. A shorter text fails at its terminator, so nothing beyond it
// is read; a longer one fails the last test.
bool IsIdentification(const char* text)
{
    for (int i = 0; i < kIdentificationLength; ++i)
        if (text[i] < 'a' || text[i] > 'z')
            return false;
    return text[kIdentificationLength] == '\0';
}

void FreeFrames(Connection& c)
{
    for (unsigned char* frame : c.handedOut)
        std::free(frame);
    c.handedOut.clear();
}

// Called with g_lock held. All connections share one condition variable, so every waiting poll
// wakes and looks at its own connection again.
void ParameterChanged(Connection& c, int type)
{
    c.paramChanged = true;
    c.paramChangeType = type;
    g_wake.notify_all();
}

// Runs f on the handle's connection under the lock; Kolt_RET_BAD_HANDLE
// when there is none.
template <typename F>
int OnConnection(int handle, F f)
{
    // The lock is held while f runs and isn't recursive, so f must not call another entry point.
    std::lock_guard lock(g_lock);
    const auto c = Find(handle);
    return c ? f(*c) : Kolt_RET_BAD_HANDLE;
}

// Width in the upper 16 bits, height in the lower: 1920x1080 gives 0x07800438. LoadPictures lets
// no side exceed 16384, so neither half overflows.
uint32_t Packed(const kolt::Picture& p)
{
    return static_cast<uint32_t>(p.width) << 16 | static_cast<uint32_t>(p.height);
}

} // namespace

// Each entry point answers Kolt_RET_ERROR at once when the script says so.
#define KOLT_SCRIPTED_FAILURE(name) \
    if (kolt::Fails(name))          \
        return Kolt_RET_ERROR;

extern "C" {

int Kolt_WMP_ConnectDevice(int* handle, const char* address, const char* identification)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_ConnectDevice")
    if (!handle || !address || !identification)
        return Kolt_RET_ERROR;
    if (!kolt::CameraPresent() || std::strncmp(address, kolt::Address(), kAddressField) != 0 ||
        !IsIdentification(identification))
        return Kolt_RET_NOT_FOUND;
    auto connection = std::make_shared<Connection>();
    // The files are read before the lock is taken, so a slow disk doesn't hold up other
    // connections.
    connection->pictures = kolt::LoadPictures(kolt::JpegFiles());
    if (connection->pictures.empty())
        return Kolt_RET_ERROR;
    std::lock_guard lock(g_lock);
    *handle = g_nextHandle++;
    g_connections[*handle] = std::move(connection);
    return Kolt_RET_OK;
}

int Kolt_WMP_Video_Begin(int handle)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_Begin")
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / kolt::FramesPerSecond();
    // A running stream keeps the values read here; a later change to the environment takes effect
    // at the next begin.
    const int timeouts = kolt::TimeoutPolls(), lostAfter = kolt::LostAfterFrames();
    return OnConnection(handle, [&](Connection& c) {
        c.streaming = true;
        c.period = period;
        // The first frame is due at once, and beginning again restarts the pacing and both counts.
        c.due = Clock::now();
        c.timeoutsLeft = timeouts;
        c.framesLeft = lostAfter;
        return Kolt_RET_OK;
    });
}

// The handle isn't looked at, so an unknown one gets the same answer.
int Kolt_WMP_Serial_Begin(int /*handle*/)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Serial_Begin")
    return Kolt_RET_NOT_SUPPORTED;
}

int Kolt_WMP_Poll(int handle, int* events, int timeoutMs)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Poll")
    if (!events)
        return Kolt_RET_ERROR;
    std::unique_lock lock(g_lock);
    // This reference keeps the connection alive while the wait below has released the lock.
    const auto c = Find(handle);
    if (!c)
        return Kolt_RET_BAD_HANDLE;
    // A scripted timeout is answered at once, without waiting timeoutMs and before the stream is
    // looked at. A pending parameter change stays for a later poll.
    if (c->timeoutsLeft > 0) {
        --c->timeoutsLeft;
        return Kolt_RET_TIMEOUT;
    }
    // A negative timeout counts as 0: one look, no waiting.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    // Everything is tested again after each wake, since the wake may be spurious or meant for
    // another connection, and the stream may have ended meanwhile.
    for (;;) {
        if (!c->open || !c->streaming)
            return Kolt_RET_ERROR;
        if (c->framesLeft == 0)
            return Kolt_RET_LOST;
        const Clock::time_point now = Clock::now();
        int ready = 0;
        // Reporting the change clears it, whereas the video event returns on each poll until a
        // request moves due on. Both can come in one answer.
        if (c->paramChanged) {
            c->paramChanged = false;
            ready |= Kolt_EVENT_PARAM_CHANGE;
        }
        if (now >= c->due)
            ready |= Kolt_EVENT_VIDEO_DATA;
        if (ready) {
            *events = ready;
            return Kolt_RET_OK;
        }
        // Tested after the events, so one that is ready just at the deadline is still reported.
        if (now >= deadline)
            return Kolt_RET_TIMEOUT;
        // Sleeps until the frame or the deadline, whichever is first: with a frame due in 33 ms, a
        // timeout of 500 ms ends after about 33.
        g_wake.wait_until(lock, std::min(c->due, deadline));
    }
}

int Kolt_WMP_Video_RequestVideoData(int handle, KoltVideoData** frame)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_RequestVideoData")
    if (!frame)
        return Kolt_RET_ERROR;
    return OnConnection(handle, [&](Connection& c) {
        // One reading of the clock serves both the test and the pacing. With a 40 ms period, a
        // frame due at 100 and read at 110 makes the next due at 140; read at 300, it makes the
        // next due at 300.
        const Clock::time_point now = Clock::now();
        if (!c.streaming || now < c.due || c.framesLeft == 0)
            return static_cast<int>(Kolt_RET_NOT_SUPPORTED);
        const std::vector<unsigned char>& jpeg = c.pictures[c.current].jpeg;
        // The frame is a copy, so a later change of size doesn't touch it. calloc leaves zero in
        // the header bytes that aren't written here.
        auto* bytes = static_cast<unsigned char*>(std::calloc(1, Kolt_VIDEO_DATA_BYTES_AT + jpeg.size()));
        if (!bytes)
            return static_cast<int>(Kolt_RET_ERROR);
        const int32_t length = static_cast<int32_t>(jpeg.size());
        std::memcpy(bytes + Kolt_VIDEO_DATA_LENGTH_AT, &length, sizeof length);
        std::memcpy(bytes + Kolt_VIDEO_DATA_BYTES_AT, jpeg.data(), jpeg.size());
        c.handedOut.insert(bytes);
        // The next frame one period later; a late reader gets no burst to catch up.
        c.due = std::max(c.due + c.period, now);
        // -1 is left alone and never runs out. A count of 2 reaches 0 with the second frame, and
        // the next poll reports the loss.
        if (c.framesLeft > 0)
            --c.framesLeft;
        *frame = reinterpret_cast<KoltVideoData*>(bytes);
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Video_ReleaseVideoData(int handle, KoltVideoData* frame)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_ReleaseVideoData")
    return OnConnection(handle, [&](Connection& c) {
        auto* bytes = reinterpret_cast<unsigned char*>(frame);
        // Erasing first proves the pointer belongs to this connection: null or a frame from
        // another handle isn't in the set, so it gives an error and isn't freed.
        if (c.handedOut.erase(bytes) == 0)
            return static_cast<int>(Kolt_RET_ERROR);
        std::free(bytes);
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Video_End(int handle)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_End")
    return OnConnection(handle, [](Connection& c) {
        // Waiting polls wake and return Kolt_RET_ERROR. Frames already handed out stay valid until
        // they are released or the connection is disconnected.
        c.streaming = false;
        g_wake.notify_all();
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Disconnect(int handle)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Disconnect")
    std::lock_guard lock(g_lock);
    const auto c = Find(handle);
    if (!c)
        return Kolt_RET_BAD_HANDLE;
    // Set before the wake, so that a waiting poll, which still holds the connection, sees it
    // closed and returns.
    c->open = false;
    // Frames the caller hasn't released become invalid here.
    FreeFrames(*c);
    g_connections.erase(handle);
    g_wake.notify_all();
    return Kolt_RET_OK;
}

int Kolt_WMP_Video_GetAbility(int handle, KoltAbility* ability)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_GetAbility")
    if (!ability)
        return Kolt_RET_ERROR;
    return OnConnection(handle, [&](Connection& c) {
        std::memset(ability, 0, sizeof *ability);
        // Pictures beyond the table's room aren't listed, though their sizes can still be set.
        const size_t count = std::min<size_t>(c.pictures.size(), Kolt_ABILITY_GROUPS * Kolt_ABILITY_ENTRIES);
        for (size_t i = 0; i < count; ++i) {
            // Pictures fill one group before the next: the one at index Kolt_ABILITY_ENTRIES opens
            // the second group. The packed sizes start 4 bytes in, after the group's enabled flag;
            // groups without a picture keep the flag at 0.
            unsigned char* group = ability->bytes + (i / Kolt_ABILITY_ENTRIES) * Kolt_ABILITY_GROUP_BYTES;
            const int32_t enabled = 1;
            std::memcpy(group, &enabled, sizeof enabled);
            const uint32_t packed = Packed(c.pictures[i]);
            std::memcpy(group + 4 + (i % Kolt_ABILITY_ENTRIES) * Kolt_ABILITY_ENTRY_BYTES, &packed, sizeof packed);
        }
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Video_SetResolu(int handle, uint32_t packedSize)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_SetResolu")
    return OnConnection(handle, [&](Connection& c) {
        // LoadPictures keeps one picture per size, so at most one can match. An unknown size
        // leaves the current one in place and raises no event.
        const auto it = std::find_if(c.pictures.begin(), c.pictures.end(),
                                     [&](const kolt::Picture& p) { return Packed(p) == packedSize; });
        if (it == c.pictures.end())
            return static_cast<int>(Kolt_RET_NOT_SUPPORTED);
        c.current = static_cast<size_t>(it - c.pictures.begin());
        // The event is raised even when the size was already the current one.
        ParameterChanged(c, Kolt_PARAM_RESOLUTION);
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Video_GetResolu(int handle, uint32_t* packedSize)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_GetResolu")
    if (!packedSize)
        return Kolt_RET_ERROR;
    return OnConnection(handle, [&](Connection& c) {
        *packedSize = Packed(c.pictures[c.current]);
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Video_SetVideoCtrl(int handle, int controlId, KoltVideoCtrl* control)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_SetVideoCtrl")
    if (!control)
        return Kolt_RET_ERROR;
    return OnConnection(handle, [&](Connection& c) {
        if (controlId != Kolt_CTRL_EXPOSURE)
            return static_cast<int>(Kolt_RET_NOT_SUPPORTED);
        // A value out of range is moved to the nearest bound, not refused. The caller's other
        // fields are ignored, and the value actually set is seen only through
        // Kolt_WMP_Video_GetVideoCtrl.
        c.exposure.current = std::clamp(control->current, c.exposure.minimum, c.exposure.maximum);
        ParameterChanged(c, Kolt_PARAM_VIDEO_CTRL);
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Video_GetVideoCtrl(int handle, int controlId, KoltVideoCtrl* control)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Video_GetVideoCtrl")
    if (!control)
        return Kolt_RET_ERROR;
    return OnConnection(handle, [&](Connection& c) {
        if (controlId != Kolt_CTRL_EXPOSURE)
            return static_cast<int>(Kolt_RET_NOT_SUPPORTED);
        *control = c.exposure;
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Gpio_SetAll(int /*handle*/, int /*value*/)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Gpio_SetAll")
    return Kolt_RET_NOT_SUPPORTED;
}

int Kolt_WMP_Gpio_GetAll(int handle, int* value)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Gpio_GetAll")
    if (!value)
        return Kolt_RET_ERROR;
    // The value is always 0, but the handle must still exist.
    return OnConnection(handle, [&](Connection&) {
        *value = 0;
        return static_cast<int>(Kolt_RET_OK);
    });
}

int Kolt_WMP_Gpio_SetStatus(int /*handle*/, int /*pin*/, int /*status*/)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_Gpio_SetStatus")
    return Kolt_RET_NOT_SUPPORTED;
}

int Kolt_WMP_GetParamChangeType(int handle, int* type)
{
    KOLT_SCRIPTED_FAILURE("Kolt_WMP_GetParamChangeType")
    if (!type)
        return Kolt_RET_ERROR;
    // Reading doesn't clear the type: it stays until the next change, and is 0 before the first.
    return OnConnection(handle, [&](Connection& c) {
        *type = c.paramChangeType;
        return static_cast<int>(Kolt_RET_OK);
    });
}

} // extern "C"
