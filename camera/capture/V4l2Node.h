#pragma once
// One opened V4L2 capture node and the questions the camera source asks it:
// which pixel formats and sizes it offers, which format is set, the frame
// rate. Everything goes through the DeviceAccess the node was opened with.
// Not thread-safe: one thread at a time uses a node (the stream thread uses
// only its fd, while the owner leaves the node alone).
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

namespace camdev {

class DeviceAccess;

struct PixelFormat {
    unsigned fourcc = 0;  // V4L2_PIX_FMT_...
    int width = 0;
    int height = 0;
};

class V4l2Node {
public:
    V4l2Node() = default;
    // Opens path read-write and non-blocking; IsOpen() false (errno set) when refused.
    V4l2Node(std::shared_ptr<DeviceAccess> access, const std::string& path);
    ~V4l2Node();  // closes
    V4l2Node(V4l2Node&& other) noexcept;
    V4l2Node& operator=(V4l2Node&& other) noexcept;
    V4l2Node(const V4l2Node&) = delete;
    V4l2Node& operator=(const V4l2Node&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    const std::shared_ptr<DeviceAccess>& Access() const { return m_access; }

    // The node lists the format among its capture formats.
    bool Offers(unsigned fourcc) const;
    // Frame sizes of a format in the driver's order. A stepwise or continuous
    // range gives its smallest and its largest size. Empty when not offered.
    std::vector<cv::Size> Sizes(unsigned fourcc) const;
    // The format in force; false (errno set) when the driver will not say.
    bool GetFormat(PixelFormat& out) const;
    // Asks for a format; the driver may adjust it, so read it back with GetFormat.
    bool SetFormat(const PixelFormat& wanted);
    // Frames per second through the time per frame; false when refused.
    bool SetFrameRate(int framesPerSecond);
    // The time per frame in force, in milliseconds; 33 when the driver will not say.
    int FramePeriodMs() const;

private:
    void Close();

    std::shared_ptr<DeviceAccess> m_access;
    std::string m_path;
    int m_fd = -1;
};

} // namespace camdev
