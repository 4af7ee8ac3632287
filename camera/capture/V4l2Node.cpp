/*
 * Wraps one capture descriptor and turns each question about it into a single V4L2 ioctl or a
 * short enumeration loop, sent through the shared device access object. The constructor opens, the
 * destructor and move assignment close, and an m_fd of -1 marks a node that is not open. The
 * queries test that mark first and answer with an empty, false or default result, so a
 * default-constructed or moved-from node can still be asked. Formats and rates live in the driver,
 * not in members.
 */
#include "camera/capture/V4l2Node.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <utility>

#include "camera/capture/DeviceAccess.h"

namespace camdev {
namespace {

constexpr int kDefaultPeriodMs = 33;
// No driver lists more; the bound only guards against one that never says EINVAL.
constexpr unsigned kMaxListEntries = 256;

} // namespace

V4l2Node::V4l2Node(std::shared_ptr<DeviceAccess> access, const std::string& path)
    : m_access(std::move(access)), m_path(path)
{
    // Without an access object m_fd keeps its -1, so an open node implies a usable m_access and
    // the ioctl methods need to test only IsOpen.
    if (m_access)
        m_fd = m_access->Open(path, O_RDWR | O_NONBLOCK);
}

V4l2Node::~V4l2Node()
{
    Close();
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
V4l2Node::V4l2Node(V4l2Node&& other) noexcept
    : m_access(std::move(other.m_access)), m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1))
{
}

V4l2Node& V4l2Node::operator=(V4l2Node&& other) noexcept
{
    if (this != &other) {
        // The old descriptor has to be closed through the old m_access, so this comes before
        // either member is replaced.
        Close();
        m_access = std::move(other.m_access);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void V4l2Node::Close()
{
    if (m_fd >= 0 && m_access)
        m_access->Close(m_fd);
    m_fd = -1;
}

bool V4l2Node::Offers(unsigned fourcc) const
{
    if (!IsOpen())
        return false;
    for (unsigned i = 0; i < kMaxListEntries; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Asking past the last entry is refused too, so the normal end of the list and a real
        // error both read as "not offered".
        if (m_access->Ioctl(m_fd, VIDIOC_ENUM_FMT, &desc) < 0)
            return false;
        if (desc.pixelformat == fourcc)
            return true;
    }
    return false;
}

std::vector<cv::Size> V4l2Node::Sizes(unsigned fourcc) const
{
    std::vector<cv::Size> sizes;
    if (!IsOpen())
        return sizes;
    for (unsigned i = 0; i < kMaxListEntries; ++i) {
        v4l2_frmsizeenum size{};
        size.index = i;
        size.pixel_format = fourcc;
        if (m_access->Ioctl(m_fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
            break;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.emplace_back(static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height));
            continue;
        }
        // A range has one entry; its ends are the sizes a caller can rely on.
        const cv::Size smallest(static_cast<int>(size.stepwise.min_width), static_cast<int>(size.stepwise.min_height));
        const cv::Size largest(static_cast<int>(size.stepwise.max_width), static_cast<int>(size.stepwise.max_height));
        sizes.push_back(smallest);
        // A range whose ends are both 640x480 gives one entry, not two.
        if (largest != smallest)
            sizes.push_back(largest);
        break;
    }
    return sizes;
}

bool V4l2Node::GetFormat(PixelFormat& out) const
{
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_access->Ioctl(m_fd, VIDIOC_G_FMT, &format) < 0)
        return false;
    out.fourcc = format.fmt.pix.pixelformat;
    out.width = static_cast<int>(format.fmt.pix.width);
    out.height = static_cast<int>(format.fmt.pix.height);
    return true;
}

bool V4l2Node::SetFormat(const PixelFormat& wanted)
{
    if (!IsOpen() || wanted.width <= 0 || wanted.height <= 0) {
        // No ioctl ran to set errno. A closed node shares EINVAL with a bad size here, while
        // GetFormat reports EBADF for it.
        errno = EINVAL;
        return false;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.pixelformat = wanted.fourcc;
    format.fmt.pix.width = static_cast<unsigned>(wanted.width);
    format.fmt.pix.height = static_cast<unsigned>(wanted.height);
    format.fmt.pix.field = V4L2_FIELD_ANY;
    return m_access->Ioctl(m_fd, VIDIOC_S_FMT, &format) == 0;
}

bool V4l2Node::SetFrameRate(int framesPerSecond)
{
    if (!IsOpen() || framesPerSecond <= 0) {
        errno = EINVAL;
        return false;
    }
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // V4L2 takes a period, not a rate: 30 frames per second goes in as 1/30 of a second.
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = static_cast<unsigned>(framesPerSecond);
    return m_access->Ioctl(m_fd, VIDIOC_S_PARM, &parm) == 0;
}

int V4l2Node::FramePeriodMs() const
{
    if (!IsOpen())
        return kDefaultPeriodMs;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_access->Ioctl(m_fd, VIDIOC_G_PARM, &parm) < 0)
        return kDefaultPeriodMs;
    const v4l2_fract& t = parm.parm.capture.timeperframe;
    if (t.numerator == 0 || t.denominator == 0)
        return kDefaultPeriodMs;
    // The 64-bit factor keeps the product from overflowing. A period of 1/30 gives 33; 1/2000
    // gives 0, raised to 1; 20/1 gives 20000, cut to 10000.
    const unsigned long long ms = 1000ull * t.numerator / t.denominator;
    return ms == 0 ? 1 : static_cast<int>(std::min<unsigned long long>(ms, 10000));
}

} // namespace camdev
