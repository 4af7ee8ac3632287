/*
 * Plays USB cameras in memory behind the DeviceAccess calls, with a temporary folder as their
 * sysfs. Open hands out a semaphore eventfd whose count follows the frames or key events waiting,
 * so the system's poll works on it beside the caller's own descriptors. A buffer goes from QBUF
 * through the queued list to Deliver, run by the frame thread, and through done to DQBUF. m_lock
 * guards cameras and handles; m_changed wakes the frame thread and WaitForFrames. A reader sets
 * the format, requests, maps and queues buffers, then starts the stream.
 */
#include "camera/capture/FakeDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <linux/input.h>
#include <map>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <system_error>
#include <tuple>
#include <unistd.h>

#include "imaging/formats/JpegCodec.h"
#include "tests/imaging/DeskScene.h"

namespace camdev {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// REQBUFS lowers a larger count to this and writes it back, so asking for 12 buffers gives 8.
constexpr unsigned kMaxBuffers = 8;
// The offset is just a code for the buffer number: buffer 3 is at 50331648, and Mmap divides to
// get 3 back.
constexpr off_t kOffsetStep = 1 << 24;  // buffer i is mapped at offset i x this
constexpr int kJpegQuality = 90;
// The frame thread looks round at least this often.
constexpr std::chrono::milliseconds kLongestSleep{50};
// An MJPG frame: start marker, then a comment segment holding the sequence.
constexpr unsigned char kMjpgHead[] = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x06};

// Ends the value with a line end, as sysfs attributes do, so readers have to trim it here too.
void WriteFile(const fs::path& file, const std::string& text)
{
    std::ofstream(file) << text << '\n';
}

// Lowest byte first whatever the machine: 0x01020304 is stored as 04 03 02 01.
void PutSequence(unsigned char* at, std::uint32_t sequence)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(sequence >> (8 * i));
}

// Reads what PutSequence wrote. The bytes are widened to unsigned first, because one of 0x80 or
// more shifted by 24 as an int would reach the sign bit.
long GetSequence(const unsigned char* at)
{
    std::uint32_t s = 0;
    for (int i = 0; i < 4; ++i)
        s |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return static_cast<long>(s);
}

// Adds count to the eventfd, which stays readable until as many Consume calls have taken it down
// again.
void Wake(int fd, std::uint64_t count = 1)
{
    [[maybe_unused]] const ssize_t n = ::write(fd, &count, sizeof(count));
}

// Takes one count off a semaphore eventfd.
void Consume(int fd)
{
    // A semaphore eventfd gives up 1 per read whatever its count. At zero the non-blocking read
    // fails at once and nothing changes.
    std::uint64_t value;
    [[maybe_unused]] const ssize_t n = ::read(fd, &value, sizeof(value));
}

void Drain(int fd)
{
    std::uint64_t value;
    // One read takes off a single count, so it takes a loop to reach zero.
    while (::read(fd, &value, sizeof(value)) > 0) {
    }
}

// Studio-range BT.601, as cameras send it; chroma averaged over each pixel pair.
std::vector<unsigned char> ToYuy2(const cv::Mat& bgr)
{
    // Walks the pixels as one block of three bytes each, so the image must be 8-bit BGR without
    // gaps between rows.
    const std::size_t pixels = bgr.total();
    std::vector<unsigned char> out(pixels * 2);
    const unsigned char* p = bgr.data;
    // White gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235; black gives 16. The chroma weights
    // add up to 0, so greys come out at 128.
    auto y = [](int b, int g, int r) { return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16; };
    auto u = [](int b, int g, int r) { return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128; };
    auto v = [](int b, int g, int r) { return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128; };
    // Two pixels become four bytes: first luma, shared U, second luma, shared V. With an odd
    // number of pixels the last one stays zero.
    for (std::size_t i = 0; i + 1 < pixels; i += 2) {
        const unsigned char* a = p + i * 3;
        const unsigned char* b = a + 3;
        out[i * 2] = static_cast<unsigned char>(y(a[0], a[1], a[2]));
        out[i * 2 + 1] = static_cast<unsigned char>((u(a[0], a[1], a[2]) + u(b[0], b[1], b[2])) / 2);
        out[i * 2 + 2] = static_cast<unsigned char>(y(b[0], b[1], b[2]));
        out[i * 2 + 3] = static_cast<unsigned char>((v(a[0], a[1], a[2]) + v(b[0], b[1], b[2])) / 2);
    }
    return out;
}

std::size_t ImageSize(const PixelFormat& f)
{
    // Two bytes per pixel are exact for YUYV; for MJPG the same figure serves as the room for a
    // compressed frame. 640 x 480 gives 614400.
    return static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 2;
}

} // namespace

// The automatic modes for exposure, white balance and focus start switched on. They are not
// coupled to the absolute values, which can be set meanwhile. The exposure menu runs from 0 to 3,
// but its mask has bits 1 and 3 alone, so items 0 and 2 are refused.
std::vector<FakeControl> TypicalControls()
{
    using T = FakeControl;
    return {
        T{V4L2_CID_BRIGHTNESS, -64, 64, 1, 0},
        T{V4L2_CID_CONTRAST, 0, 64, 1, 32},
        T{V4L2_CID_SATURATION, 0, 128, 1, 64},
        T{V4L2_CID_HUE, -40, 40, 1, 0},
        T{V4L2_CID_GAMMA, 72, 500, 1, 100},
        T{V4L2_CID_GAIN, 0, 100, 1, 0},
        T{V4L2_CID_SHARPNESS, 0, 6, 1, 3},
        T{V4L2_CID_BACKLIGHT_COMPENSATION, 0, 2, 1, 1},
        T{V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, V4L2_CTRL_TYPE_BOOLEAN},
        T{V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 1, 4600},
        T{V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY, V4L2_CTRL_TYPE_MENU,
          (1u << V4L2_EXPOSURE_MANUAL) | (1u << V4L2_EXPOSURE_APERTURE_PRIORITY)},
        T{V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250},
        T{V4L2_CID_FOCUS_AUTO, 0, 1, 1, 1, V4L2_CTRL_TYPE_BOOLEAN},
        T{V4L2_CID_FOCUS_ABSOLUTE, 0, 1023, 1, 68},
    };
}

// A camera gets a capture node and a metadata node, as UVC cameras have on Linux; the two differ
// in their device_caps.
enum class NodeKind { Video, Meta, Button };

// One open descriptor. Several may belong to the same camera, and button handles have their own
// event queues, so a press reaches each of them.
struct FakeDevice::Handle {
    int fd;
    int camera;
    NodeKind kind;
    std::deque<input_event> keys;  // button nodes: events not yet read
};

// The state of one camera, read and changed under m_lock once the frame thread runs. Its place in
// m_cameras gives its node numbers and is what handles store.
struct FakeDevice::Camera {
    struct Buffer {
        std::vector<unsigned char> memory;
        // Set from QBUF until DQBUF or STREAMOFF, so also while the filled buffer waits in done.
        bool queued = false;
        bool mapped = false;
    };
    // A filled buffer waiting for DQBUF, with the values that call will report.
    struct Done {
        unsigned index, bytesused, flags, sequence;
    };

    FakeCamera model;
    FakeFaults faults;
    bool unplugged = false;
    std::vector<fs::path> classLinks;
    PixelFormat format;
    int framesPerSecond = 30;
    std::map<unsigned, int> values;

    std::vector<Buffer> buffers;
    int bufferOwner = -1;  // the descriptor whose REQBUFS made them
    // How many buffers have mapped set. While it is above zero REQBUFS refuses, since clearing the
    // buffers would free memory a reader still points into.
    int mapped = 0;
    std::deque<unsigned> queued;
    std::deque<Done> done;
    bool streaming = false;
    // Frames since the last STREAMON, and so the next frame's sequence number. The fault limits
    // are measured against it.
    long delivered = 0;
    Clock::time_point due;
    std::shared_ptr<const std::vector<unsigned char>> picture;  // the current format's frame bytes

    std::vector<unsigned> Formats() const
    {
        // The order matters: it gives the ENUM_FMT index, and the first entry is both the starting
        // format and what S_FMT falls back to.
        std::vector<unsigned> f;
        if (!model.yuyvSizes.empty())
            f.push_back(V4L2_PIX_FMT_YUYV);
        if (!model.mjpgSizes.empty())
            f.push_back(V4L2_PIX_FMT_MJPEG);
        return f;
    }
    const std::vector<cv::Size>& Sizes(unsigned fourcc) const
    {
        // Returned by reference, hence static. An unknown format thus has no sizes, and
        // enumerating them ends with EINVAL at index 0.
        static const std::vector<cv::Size> none;
        return fourcc == V4L2_PIX_FMT_YUYV ? model.yuyvSizes : fourcc == V4L2_PIX_FMT_MJPEG ? model.mjpgSizes : none;
    }
    const FakeControl* Control(unsigned id) const
    {
        for (const FakeControl& c : model.controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }
    bool AtLargestSize() const
    {
        // Compares pixel counts over both formats, so a size that is the largest of its own format
        // need not count as the largest.
        long long largest = 0;
        for (const unsigned f : Formats())
            for (const cv::Size& s : Sizes(f))
                largest = std::max(largest, static_cast<long long>(s.width) * s.height);
        return static_cast<long long>(format.width) * format.height == largest;
    }
    // At 30 frames per second this is 33333 microseconds. The constructor and S_PARM keep the rate
    // between 1 and 1000, so the division is defined.
    std::chrono::microseconds Period() const { return std::chrono::microseconds(1000000 / framesPerSecond); }
};

// Rendered frame bytes per format, shared by every camera of the fake.
struct FakeDevice::Frames {
    std::mutex lock;
    std::map<std::tuple<unsigned, int, int>, std::shared_ptr<const std::vector<unsigned char>>> cache;

    // Renders a format once and shares the bytes afterwards. They are const because several
    // cameras may stream from them; Deliver puts the sequence number into the buffer's copy
    // instead.
    std::shared_ptr<const std::vector<unsigned char>> Get(const PixelFormat& f)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Looking up a new key creates an empty slot, which the reference then fills in place.
        auto& slot = cache[{f.fourcc, f.width, f.height}];
        if (slot)
            return slot;
        const cv::Mat scene = Scene({f.width, f.height});
        if (f.fourcc == V4L2_PIX_FMT_YUYV) {
            slot = std::make_shared<const std::vector<unsigned char>>(ToYuy2(scene));
        } else {
            unsigned char* jpeg = nullptr;
            unsigned long size = 0;
            std::vector<unsigned char> bytes;
            if (EncodeJpegToMemory(&jpeg, &size, scene, 96, 96, kJpegQuality)) {
                bytes.assign(jpeg, jpeg + size);
                // The encoder hands over its memory, so it is released here after the copy.
                std::free(jpeg);
            }
            slot = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
        }
        return slot;
    }
};

cv::Mat FakeDevice::Scene(cv::Size size)
{
    // The page scales with the frame: at 640 x 480 it is 288 x 336, centred at 320, 240.
    const cv::Point2f centre(size.width * 0.5f, size.height * 0.5f);
    const cv::Size2f page(size.width * 0.45f, size.height * 0.7f);
    return deskscene::Frame(size, deskscene::RotatedQuad(centre, page, 6.0f));
}

long FakeDevice::FrameSequence(const unsigned char* bytes, std::size_t length)
{
    // An MJPG frame needs 6 head bytes and 4 for the sequence before its number can be read.
    if (!bytes || length < 10)
        return -1;
    if (std::memcmp(bytes, kMjpgHead, sizeof(kMjpgHead)) == 0)
        return GetSequence(bytes + sizeof(kMjpgHead));
    // Without the MJPG head the number must stand at both ends, as Deliver writes it for YUYV.
    // Different values mean the bytes mix two frames, and the answer is -1.
    const long head = GetSequence(bytes), tail = GetSequence(bytes + length - 4);
    return head == tail ? head : -1;
}

// Builds the sysfs tree and the camera states first and starts the thread last. When no temporary
// folder can be made it throws before a thread exists.
FakeDevice::FakeDevice(std::vector<FakeCamera> cameras) : m_frames(std::make_unique<Frames>())
{
    std::error_code ec;
    std::string folder = (fs::temp_directory_path(ec) / "lumicor-fakecam-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        throw std::system_error(errno, std::generic_category(), "fake device: no temporary folder");
    m_root = folder;
    const fs::path root(m_root);
    // Mirrors the real layout, with the devices in a bus tree and links to them under class, so a
    // walk from a video node up to its USB device works.
    const fs::path hub = root / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1";
    const fs::path classDir = root / "class" / "video4linux";
    fs::create_directories(classDir, ec);
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        auto camera = std::make_unique<Camera>();
        camera->model = std::move(cameras[i]);
        const FakeCamera& model = camera->model;
        // Without a port of its own, the first camera gets "1-1", the second "1-2". Its interface
        // folder is then "1-1:1.0" for interface number 0.
        const std::string port = model.port.empty() ? "1-" + std::to_string(i + 1) : model.port;
        const fs::path usb = hub / port;
        char interfaceName[16];
        std::snprintf(interfaceName, sizeof(interfaceName), ":1.%d", model.interfaceNumber);
        const fs::path interface = usb / (port + interfaceName);
        fs::create_directories(interface, ec);
        WriteFile(usb / "idVendor", model.vid);
        WriteFile(usb / "idProduct", model.pid);
        WriteFile(usb / "product", model.name);
        char number[8];
        std::snprintf(number, sizeof(number), "%02x", model.interfaceNumber);
        WriteFile(interface / "bInterfaceNumber", number);
        // Camera i owns nodes 2i and 2i + 1: camera 1 has video2 for capture and video3 for
        // metadata. Open relies on this numbering.
        for (const std::size_t n : {2 * i, 2 * i + 1}) {
            const std::string name = "video" + std::to_string(n);
            const fs::path node = interface / "video4linux" / name;
            fs::create_directories(node, ec);
            WriteFile(node / "name", model.name);
            // Relative to the node's own folder, two levels up is the interface folder, which is
            // where "device" leads on a real system.
            fs::create_directory_symlink("../..", node / "device", ec);
            fs::create_directory_symlink(node, classDir / name, ec);
            // Remembered so that unplugging can remove the links.
            camera->classLinks.push_back(classDir / name);
        }
        if (model.button) {
            const fs::path event = interface / "input" / ("input" + std::to_string(i)) / ("event" + std::to_string(i));
            fs::create_directories(event, ec);
            // 13 is the input devices' major number, and evdev minors start at 64, so event2 is
            // "13:66".
            WriteFile(event / "dev", "13:" + std::to_string(64 + i));
        }
        const std::vector<unsigned> formats = camera->Formats();
        if (!formats.empty()) {
            // Formats lists a format only when it has sizes, so there is a first one to take.
            const cv::Size first = camera->Sizes(formats[0]).front();
            camera->format = {formats[0], first.width, first.height};
        }
        camera->framesPerSecond = std::clamp(model.framesPerSecond, 1, 1000);
        for (const FakeControl& c : model.controls)
            camera->values[c.id] = c.defaultValue;
        m_cameras.push_back(std::move(camera));
    }
    // Started last because FrameLoop goes through m_cameras, which must be complete by then.
    m_thread = std::thread(&FakeDevice::FrameLoop, this);
}

FakeDevice::~FakeDevice()
{
    {
        // Set under the lock, so the frame thread cannot miss it between testing the flag and
        // going to sleep.
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    // The thread must have ended before the descriptors are closed, because Deliver still writes
    // to them.
    m_thread.join();
    for (const auto& h : m_handles)
        ::close(h->fd);
    std::error_code ec;
    if (!m_root.empty())
        fs::remove_all(m_root, ec);
}

std::string FakeDevice::SysfsRoot() const
{
    return m_root;
}

// The caller must hold m_lock. Null means the descriptor was not opened here, which is how Poll
// recognises the caller's own ones.
FakeDevice::Camera* FakeDevice::CameraOf(int fd, Handle** handle)
{
    for (const auto& h : m_handles)
        if (h->fd == fd) {
            if (handle)
                *handle = h.get();
            return m_cameras[static_cast<std::size_t>(h->camera)].get();
        }
    return nullptr;
}

// Tells the two failures apart in errno: EBADF for an unknown descriptor, ENODEV for a camera that
// has been unplugged. The caller holds m_lock.
FakeDevice::Camera* FakeDevice::LiveCamera(int fd, Handle*& handle)
{
    Camera* camera = CameraOf(fd, &handle);
    if (!camera || camera->unplugged) {
        errno = camera ? ENODEV : EBADF;
        return nullptr;
    }
    return camera;
}

// The open flags are ignored; a handle acts as non-blocking throughout.
int FakeDevice::Open(const std::string& path, int)
{
    int number = -1;
    NodeKind kind;
    if (std::sscanf(path.c_str(), "/dev/video%d", &number) == 1 && number >= 0) {
        // Odd numbers are metadata nodes: video5 is number 5, so Meta, and 5 / 2 gives camera 2.
        kind = number % 2 ? NodeKind::Meta : NodeKind::Video;
        number /= 2;
    } else if (std::sscanf(path.c_str(), "/dev/input/event%d", &number) == 1 && number >= 0) {
        kind = NodeKind::Button;
    } else {
        errno = ENOENT;
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (number >= static_cast<int>(m_cameras.size()) ||
        (kind == NodeKind::Button && !m_cameras[static_cast<std::size_t>(number)]->model.button)) {
        errno = ENOENT;
        return -1;
    }
    if (m_cameras[static_cast<std::size_t>(number)]->unplugged) {
        errno = ENODEV;
        return -1;
    }
    // A real descriptor, so it can go into the system's poll, and its number cannot clash with
    // others in the process.
    const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_SEMAPHORE | EFD_CLOEXEC);
    if (fd < 0)
        return -1;
    m_handles.push_back(std::make_unique<Handle>(Handle{fd, number, kind, {}}));
    return fd;
}

int FakeDevice::Close(int fd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = std::find_if(m_handles.begin(), m_handles.end(), [fd](const auto& h) { return h->fd == fd; });
    if (it == m_handles.end()) {
        errno = EBADF;
        return -1;
    }
    // Looked up without LiveCamera, so a handle can still be closed after its camera was
    // unplugged.
    Camera& camera = *m_cameras[static_cast<std::size_t>((*it)->camera)];
    if (camera.bufferOwner == fd) {
        // As a driver does when the streaming descriptor closes; memory still
        // mapped stays until the fake goes.
        camera.streaming = false;
        camera.queued.clear();
        camera.done.clear();
        if (camera.mapped == 0)
            camera.buffers.clear();
        // Lets another descriptor request buffers.
        camera.bufferOwner = -1;
    }
    m_handles.erase(it);
    return ::close(fd);
}

int FakeDevice::Ioctl(int fd, unsigned long request, void* arg)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Handle* handle = nullptr;
    Camera* camera = LiveCamera(fd, handle);
    if (!camera)
        return -1;
    if (!arg) {
        errno = EFAULT;
        return -1;
    }
    // Comes after the checks for a live camera and a null argument, so those errors take
    // precedence over the planned one.
    if (camera->faults.failIoctl != 0 && camera->faults.failIoctl == request) {
        errno = camera->faults.failErrno;
        return -1;
    }
    if (request == VIDIOC_QUERYCAP && handle->kind != NodeKind::Button) {
        auto* cap = static_cast<v4l2_capability*>(arg);
        *cap = {};
        std::snprintf(reinterpret_cast<char*>(cap->driver), sizeof(cap->driver), "fakecam");
        std::snprintf(reinterpret_cast<char*>(cap->card), sizeof(cap->card), "%s", camera->model.name.c_str());
        std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof(cap->bus_info), "usb-fake-%d", handle->camera);
        // capabilities describes the whole device and is the same for both nodes; device_caps
        // describes the opened node. Readers have to look at the latter to find the capture node.
        cap->capabilities =
            V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
        cap->device_caps = handle->kind == NodeKind::Video ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING
                                                            : V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    // Metadata nodes answer QUERYCAP and nothing more; button nodes answer no ioctl at all.
    if (handle->kind != NodeKind::Video) {
        errno = ENOTTY;
        return -1;
    }
    return VideoIoctl(*camera, fd, request, arg);
}

// Runs under m_lock, taken by Ioctl, on a camera known to be plugged in. Failures go through fail,
// which sets errno and gives the -1 that Ioctl returns.
int FakeDevice::VideoIoctl(Camera& c, int fd, unsigned long request, void* arg)
{
    auto fail = [](int code) {
        errno = code;
        return -1;
    };
    auto fillFormat = [&c](v4l2_format& f) {
        f.fmt.pix = {};
        f.fmt.pix.width = static_cast<unsigned>(c.format.width);
        f.fmt.pix.height = static_cast<unsigned>(c.format.height);
        f.fmt.pix.pixelformat = c.format.fourcc;
        f.fmt.pix.field = V4L2_FIELD_NONE;
        // A compressed frame has no fixed row length, hence 0 for MJPG.
        f.fmt.pix.bytesperline = c.format.fourcc == V4L2_PIX_FMT_YUYV ? static_cast<unsigned>(c.format.width) * 2 : 0;
        f.fmt.pix.sizeimage = static_cast<unsigned>(ImageSize(c.format));
        f.fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
    };
    switch (request) {
    case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        const std::vector<unsigned> formats = c.Formats();
        // The EINVAL past the last entry is how a caller counting the index up learns that the
        // list has ended.
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= formats.size())
            return fail(EINVAL);
        d->pixelformat = formats[d->index];
        d->flags = d->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        std::snprintf(reinterpret_cast<char*>(d->description), sizeof(d->description), "%s",
                      d->pixelformat == V4L2_PIX_FMT_MJPEG ? "Motion-JPEG" : "YUYV 4:2:2");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        const std::vector<cv::Size>& sizes = c.Sizes(s->pixel_format);
        // A stepwise answer is one single range, so there is nothing beyond index 0. Its limits
        // are the widths and heights of the smallest and the largest size by area, in steps of 2.
        if (c.model.stepwiseSizes && !sizes.empty()) {
            if (s->index != 0)
                return fail(EINVAL);
            const auto [lo, hi] = std::minmax_element(sizes.begin(), sizes.end(), [](cv::Size a, cv::Size b) {
                return a.area() < b.area();
            });
            s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            s->stepwise = {static_cast<unsigned>(lo->width), static_cast<unsigned>(hi->width), 2,
                           static_cast<unsigned>(lo->height), static_cast<unsigned>(hi->height), 2};
            return 0;
        }
        if (s->index >= sizes.size())
            return fail(EINVAL);
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete = {static_cast<unsigned>(sizes[s->index].width), static_cast<unsigned>(sizes[s->index].height)};
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        fillFormat(*f);
        return 0;
    }
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        // The existing buffers were sized for the current format, so they must be released with
        // REQBUFS 0 before it can change.
        if (!c.buffers.empty())
            return fail(EBUSY);
        const std::vector<unsigned> formats = c.Formats();
        if (formats.empty())
            return fail(EINVAL);
        // An unknown format is replaced, not refused, as V4L2 drivers do; the caller has to read
        // back what it got.
        const unsigned fourcc = std::find(formats.begin(), formats.end(), f->fmt.pix.pixelformat) != formats.end()
                                    ? f->fmt.pix.pixelformat
                                    : formats[0];
        // The nearest pixel count wins. Asking for 800 x 600, 480000 pixels, with 640 x 480 and
        // 1280 x 720 on offer gives 640 x 480: it is 172800 away, the other 441600. On a tie the
        // earlier size stays.
        const long long wanted = static_cast<long long>(f->fmt.pix.width) * f->fmt.pix.height;
        const std::vector<cv::Size>& sizes = c.Sizes(fourcc);
        const cv::Size nearest = *std::min_element(sizes.begin(), sizes.end(), [wanted](cv::Size a, cv::Size b) {
            return std::llabs(a.area() - wanted) < std::llabs(b.area() - wanted);
        });
        c.format = {fourcc, nearest.width, nearest.height};
        fillFormat(*f);
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto* p = static_cast<v4l2_streamparm*>(arg);
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return fail(EINVAL);
        // Copied before the structure is cleared for the answer. Whole division gives the rate:
        // 1/30 becomes 30, 2/15 becomes 7, and 10/1 gives 0, which is raised to 1. A zero in
        // either part leaves the rate alone.
        const v4l2_fract t = p->parm.capture.timeperframe;
        if (request == VIDIOC_S_PARM && t.numerator > 0 && t.denominator > 0)
            c.framesPerSecond = static_cast<int>(std::clamp(t.denominator / t.numerator, 1u, 1000u));
        p->parm.capture = {};
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe = {1, static_cast<unsigned>(c.framesPerSecond)};
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP)
            return fail(EINVAL);
        // Buffers belong to the descriptor that requested them, and they cannot be replaced while
        // streaming or while one is still mapped.
        if ((c.bufferOwner >= 0 && c.bufferOwner != fd) || c.streaming || c.mapped > 0)
            return fail(EBUSY);
        c.buffers.clear();
        c.queued.clear();
        c.done.clear();
        c.bufferOwner = -1;
        // A count of 0 just frees the buffers, which also makes S_FMT possible again.
        if (r->count == 0)
            return 0;
        r->count = std::min(r->count, kMaxBuffers);
        c.buffers.resize(r->count);
        for (Camera::Buffer& b : c.buffers)
            b.memory.assign(ImageSize(c.format), 0);
        c.bufferOwner = fd;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        // Another descriptor on the same camera cannot use these buffers, even with a valid index.
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP || b->index >= c.buffers.size() ||
            fd != c.bufferOwner)
            return fail(EINVAL);
        Camera::Buffer& buffer = c.buffers[b->index];
        if (request == VIDIOC_QUERYBUF) {
            b->length = static_cast<unsigned>(buffer.memory.size());
            // The value to pass to Mmap as its offset.
            b->m.offset = static_cast<unsigned>(b->index * kOffsetStep);
            b->flags = (buffer.queued ? V4L2_BUF_FLAG_QUEUED : 0) | (buffer.mapped ? V4L2_BUF_FLAG_MAPPED : 0);
            return 0;
        }
        // This also refuses a filled buffer that has not been taken with DQBUF yet; otherwise one
        // buffer could stand in both lists.
        if (buffer.queued)
            return fail(EINVAL);
        buffer.queued = true;
        c.queued.push_back(b->index);
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !c.streaming || fd != c.bufferOwner)
            return fail(EINVAL);
        // The call does not wait for a frame; readers are expected to use Poll for that.
        if (c.done.empty())
            return fail(EAGAIN);
        const Camera::Done d = c.done.front();
        c.done.pop_front();
        // Takes off the one count Deliver added for this frame, so the descriptor stays readable
        // exactly while frames remain in done.
        Consume(fd);
        c.buffers[d.index].queued = false;
        b->index = d.index;
        b->bytesused = d.bytesused;
        b->flags = d.flags | V4L2_BUF_FLAG_MAPPED;
        b->sequence = d.sequence;
        b->field = V4L2_FIELD_NONE;
        b->length = static_cast<unsigned>(c.buffers[d.index].memory.size());
        return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE || fd != c.bufferOwner)
            return fail(EINVAL);
        // Stopping hands all buffers back, including filled ones nobody fetched. They have to be
        // queued again before the next start.
        if (request == VIDIOC_STREAMOFF) {
            c.streaming = false;
            for (Camera::Buffer& b : c.buffers)
                b.queued = false;
            c.queued.clear();
            c.done.clear();
            // The dropped frames had raised the count; left there, Poll would report frames that
            // DQBUF does not have.
            Drain(fd);
            return 0;
        }
        if (c.buffers.empty())
            return fail(EINVAL);
        // Starting a running stream succeeds and changes nothing, so its frame count goes on.
        if (!c.streaming) {
            // The first use of a format renders it here, with m_lock held, so other calls wait
            // meanwhile. Later starts find it in the cache.
            c.picture = m_frames->Get(c.format);
            c.streaming = true;
            c.delivered = 0;
            c.due = Clock::now() + c.Period();
            // The frame thread may be asleep for longer than this camera's first frame is away.
            m_changed.notify_all();
        }
        return 0;
    }
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        // The id must match exactly.
        const FakeControl* control = c.Control(q->id);
        if (!control)
            return fail(EINVAL);
        *q = {};
        q->id = control->id;
        q->type = control->type;
        std::snprintf(reinterpret_cast<char*>(q->name), sizeof(q->name), "control %x", control->id);
        q->minimum = control->minimum;
        q->maximum = control->maximum;
        q->step = control->step;
        q->default_value = control->defaultValue;
        return 0;
    }
    case VIDIOC_QUERYMENU: {
        auto* m = static_cast<v4l2_querymenu*>(arg);
        const FakeControl* control = c.Control(m->id);
        // The index bound comes before the shift, which is defined for fewer than 32 places. Items
        // missing from the mask give EINVAL, so callers have to step over gaps.
        if (!control || control->type != V4L2_CTRL_TYPE_MENU || m->index >= 32 ||
            static_cast<int>(m->index) < control->minimum || static_cast<int>(m->index) > control->maximum ||
            !(control->menuItems & (1u << m->index)))
            return fail(EINVAL);
        std::snprintf(reinterpret_cast<char*>(m->name), sizeof(m->name), "item %u", m->index);
        return 0;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* v = static_cast<v4l2_control*>(arg);
        const FakeControl* control = c.Control(v->id);
        if (!control)
            return fail(EINVAL);
        if (request == VIDIOC_G_CTRL) {
            v->value = c.values[v->id];
            return 0;
        }
        if (v->value < control->minimum || v->value > control->maximum)
            return fail(ERANGE);
        // A menu takes the values in its mask. Other controls must lie on a step counted from the
        // minimum: from -64 in steps of 4, -60 is accepted and -62 is not. A step of 0 switches
        // the test off.
        if (control->type == V4L2_CTRL_TYPE_MENU
                ? !(v->value < 32 && (control->menuItems & (1u << v->value)))
                : control->step > 0 && (v->value - control->minimum) % control->step != 0)
            return fail(EINVAL);
        c.values[v->id] = v->value;
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

void* FakeDevice::Mmap(std::size_t length, int, int, int fd, off_t offset)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Handle* handle = nullptr;
    Camera* c = LiveCamera(fd, handle);
    if (!c)
        return MAP_FAILED;
    // The offset must be a whole multiple of kOffsetStep, as QUERYBUF gave it, and name an
    // existing buffer.
    if (handle->kind != NodeKind::Video || offset % kOffsetStep != 0 ||
        static_cast<std::size_t>(offset / kOffsetStep) >= c->buffers.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    Camera::Buffer& b = c->buffers[static_cast<std::size_t>(offset / kOffsetStep)];
    if (length == 0 || length > b.memory.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    // Mapping the same buffer again returns the same address without a second count, so a single
    // Munmap releases it.
    if (!b.mapped) {
        b.mapped = true;
        ++c->mapped;
    }
    // The reader gets the buffer's own memory, the same bytes Deliver writes into, so nothing may
    // resize it while it is mapped.
    return b.memory.data();
}

int FakeDevice::Munmap(void* address, std::size_t)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Finds the buffer by its address alone and does not ask whether the camera is plugged in, so
    // a reader can clean up after losing it. The length is ignored.
    for (const auto& c : m_cameras)
        for (Camera::Buffer& b : c->buffers)
            if (b.mapped && b.memory.data() == address) {
                b.mapped = false;
                --c->mapped;
                return 0;
            }
    errno = EINVAL;
    return -1;
}

// Looks for vanished cameras before and after the system's poll. The lock is not held while
// waiting; otherwise the frame thread could not deliver the frame being waited for.
int FakeDevice::Poll(pollfd* fds, nfds_t count, int timeoutMs)
{
    // A vanished camera answers at once, as the kernel does.
    auto markGone = [this, fds, count] {
        int gone = 0;
        for (nfds_t i = 0; i < count; ++i) {
            // Negative descriptors are skipped, as poll itself does.
            const Camera* c = fds[i].fd >= 0 ? CameraOf(fds[i].fd) : nullptr;
            if (c && c->unplugged) {
                fds[i].revents |= POLLERR | POLLHUP;
                ++gone;
            }
        }
        return gone;
    };
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (markGone() > 0) {
            int ready = 0;
            for (nfds_t i = 0; i < count; ++i)
                ready += fds[i].revents != 0;
            return ready;
        }
    }
    const int n = ::poll(fds, count, timeoutMs);
    if (n <= 0)
        return n;
    // A camera may have gone during the wait; its handles were then woken by UnplugLocked and get
    // their error flags here. The entries are counted afresh because those flags may have been
    // added to one.
    std::lock_guard<std::mutex> guard(m_lock);
    markGone();
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i)
        ready += fds[i].revents != 0;
    return ready;
}

ssize_t FakeDevice::Read(int fd, void* buffer, std::size_t length)
{
    std::lock_guard<std::mutex> guard(m_lock);
    Handle* handle = nullptr;
    const Camera* c = LiveCamera(fd, handle);
    if (!c)
        return -1;
    if (handle->kind != NodeKind::Button) {
        errno = EINVAL;
        return -1;
    }
    // Whole events only: where an event is 24 bytes, a 100-byte buffer takes at most 4.
    const std::size_t n = std::min(length / sizeof(input_event), handle->keys.size());
    if (n == 0) {
        // EAGAIN means nothing is waiting; EINVAL means an event is waiting but the buffer is too
        // small for one.
        errno = handle->keys.empty() ? EAGAIN : EINVAL;
        return -1;
    }
    auto* out = static_cast<input_event*>(buffer);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = handle->keys.front();
        handle->keys.pop_front();
        // One count per event, matching the four PressButton adds.
        Consume(fd);
    }
    return static_cast<ssize_t>(n * sizeof(input_event));
}

void FakeDevice::SetFaults(int camera, const FakeFaults& faults)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Replaces the whole set of faults. A camera number that does not exist makes at() throw.
    m_cameras.at(static_cast<std::size_t>(camera))->faults = faults;
    m_changed.notify_all();
}

void FakeDevice::PressButton(int camera)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& h : m_handles) {
        if (h->camera != camera || h->kind != NodeKind::Button)
            continue;
        // A press is followed at once by its release, each closed by a sync report, so a reader
        // counting presses must look for value 1.
        for (const int value : {1, 0}) {
            input_event key{};
            key.type = EV_KEY;
            key.code = KEY_CAMERA;
            key.value = value;
            input_event sync{};
            sync.type = EV_SYN;
            sync.code = SYN_REPORT;
            h->keys.push_back(key);
            h->keys.push_back(sync);
        }
        // Four events were queued, so four counts keep the descriptor readable until the last one
        // is read.
        Wake(h->fd, 4);
    }
}

// The caller holds m_lock, as Deliver does when a fault unplugs the camera in the middle of the
// loop. A second call does nothing.
void FakeDevice::UnplugLocked(Camera& camera)
{
    if (camera.unplugged)
        return;
    camera.unplugged = true;
    camera.streaming = false;
    std::error_code ec;
    // With its links gone the camera no longer shows up under class/video4linux, though its
    // folders under devices remain.
    for (const fs::path& link : camera.classLinks)
        fs::remove(link, ec);
    for (const auto& h : m_handles)
        if (m_cameras[static_cast<std::size_t>(h->camera)].get() == &camera)
            Wake(h->fd);  // whoever polls it wakes and sees POLLERR
    m_changed.notify_all();
}

void FakeDevice::Unplug(int camera)
{
    std::lock_guard<std::mutex> guard(m_lock);
    UnplugLocked(*m_cameras.at(static_cast<std::size_t>(camera)));
}

int FakeDevice::ControlValue(int camera, unsigned id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const Camera& c = *m_cameras.at(static_cast<std::size_t>(camera));
    const auto it = c.values.find(id);
    // INT_MIN stands for a control the camera does not have.
    return it == c.values.end() ? INT_MIN : it->second;
}

PixelFormat FakeDevice::CurrentFormat(int camera) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cameras.at(static_cast<std::size_t>(camera))->format;
}

bool FakeDevice::Streaming(int camera) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cameras.at(static_cast<std::size_t>(camera))->streaming;
}

long FakeDevice::FramesDelivered(int camera) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_cameras.at(static_cast<std::size_t>(camera))->delivered;
}

// The count is that of the latest stream, as STREAMON starts it at 0. False when the limit passes
// first; an unplugged camera does not end the wait early.
bool FakeDevice::WaitForFrames(int camera, long count, std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    const Camera& c = *m_cameras.at(static_cast<std::size_t>(camera));
    return m_changed.wait_for(guard, limit, [&c, count] { return c.delivered >= count; });
}

// Under the lock: the camera's next frame into its oldest queued buffer.
void FakeDevice::Deliver(Camera& c)
{
    const FakeFaults& f = c.faults;
    // With unplugAfter at 5, frames 0 to 4 are delivered and the camera vanishes when the sixth is
    // due.
    if (f.unplugAfter >= 0 && c.delivered >= f.unplugAfter) {
        UnplugLocked(c);
        return;
    }
    // The count does not grow on these paths, so a stalled stream stays stalled until the faults,
    // the format or the stream change.
    if ((f.stallAfter >= 0 && c.delivered >= f.stallAfter) || (f.stillNeverComes && c.AtLargestSize()))
        return;
    if (c.queued.empty() || !c.picture)
        return;  // the reader is behind: the frame is lost, as with a driver
    const unsigned index = c.queued.front();
    c.queued.pop_front();
    std::vector<unsigned char>& memory = c.buffers[index].memory;
    const std::vector<unsigned char>& picture = *c.picture;
    // Frames lost for want of a buffer are not counted, so the numbers a reader sees have no gaps.
    const auto sequence = static_cast<std::uint32_t>(c.delivered);
    std::size_t used;
    if (c.format.fourcc == V4L2_PIX_FMT_MJPEG && picture.size() > 2) {
        // The picture's 2-byte start marker gives way to 10 bytes of head and sequence, hence 8
        // more: a picture of 50000 bytes makes a frame of 50008, cut off if the buffer is smaller.
        used = std::min(memory.size(), picture.size() + 8);
        std::memcpy(memory.data(), kMjpgHead, sizeof(kMjpgHead));
        PutSequence(memory.data() + sizeof(kMjpgHead), sequence);
        std::memcpy(memory.data() + 10, picture.data() + 2, used - 10);
    } else {
        used = std::min(memory.size(), picture.size());
        std::memcpy(memory.data(), picture.data(), used);
        PutSequence(memory.data(), sequence);
        // The same number at both ends lets FrameSequence notice a frame overwritten while it was
        // being read.
        PutSequence(memory.data() + used - 4, sequence);
    }
    // Marks the one frame with this number as damaged; it is still filled and queued like the
    // others.
    const unsigned flags = c.delivered == f.badBufferAt ? V4L2_BUF_FLAG_ERROR : 0;
    c.done.push_back({index, static_cast<unsigned>(used), flags, sequence});
    ++c.delivered;
    Wake(c.bufferOwner);
    m_changed.notify_all();
}

// Holds m_lock except while waiting, so Deliver may touch cameras and handles freely. One thread
// serves every camera.
void FakeDevice::FrameLoop()
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stopping) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = now + kLongestSleep;
        for (const auto& camera : m_cameras) {
            Camera& c = *camera;
            if (!c.streaming || c.unplugged)
                continue;
            if (now >= c.due) {
                Deliver(c);
                // Advancing from the planned time instead of now keeps the average rate steady
                // when a wake-up comes late.
                c.due += c.Period();
                if (c.due < now)
                    c.due = now + c.Period();  // fell behind: no burst to catch up
            }
            next = std::min(next, c.due);
        }
        // Sleeps until the earliest frame due, at most 50 ms. A change notified meanwhile, such as
        // a stream starting or the fake stopping, ends the sleep and the times are worked out
        // again.
        m_changed.wait_until(guard, next);
    }
}

} // namespace camdev
