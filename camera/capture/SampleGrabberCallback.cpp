#include "camera/capture/SampleGrabberCallback.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <opencv2/core.hpp>

#include "camera/CameraMessages.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/Messages.h"

namespace {

// Stand-ins for the frames stage's YUY2 conversion and still rotation, one
// function each, so that each becomes a single call to the shared routine.

unsigned char Clamp(int v)
{
    return static_cast<unsigned char>(std::clamp(v, 0, 255));
}

void PutPixel(unsigned char* bgr, int y, int u, int v)
{
    const int c = y - 16, d = u - 128, e = v - 128;
    bgr[0] = Clamp((298 * c + 516 * d + 128) >> 8);
    bgr[1] = Clamp((298 * c - 100 * d - 208 * e + 128) >> 8);
    bgr[2] = Clamp((298 * c + 409 * e + 128) >> 8);
}

// width x height pixels from exactly width x height x 2 bytes, else empty.
// Each group Y0 U Y1 V gives two pixels; with an odd pixel count the last
// group holds only Y0 U, so it gives one pixel (V taken as neutral) and
// nothing is read or written past either end.
cv::Mat Yuy2ToBgr(const unsigned char* bytes, std::size_t length, int width, int height)
{
    if (!bytes || width <= 0 || height <= 0)
        return {};
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (length != pixels * 2)
        return {};
    cv::Mat out(height, width, CV_8UC3);
    unsigned char* dst = out.data;
    for (std::size_t p = 0; p < pixels; p += 2) {
        const unsigned char* group = bytes + p * 2;
        const bool pair = p + 1 < pixels;
        const int v = pair ? group[3] : 128;
        PutPixel(dst + p * 3, group[0], group[1], v);
        if (pair)
            PutPixel(dst + (p + 1) * 3, group[2], group[1], v);
    }
    return out;
}

// 90 turns clockwise, as the display does; 180 and 270 likewise; anything
// else leaves the picture as it is.
cv::Mat RotateStill(int angle, const cv::Mat& image)
{
    cv::Mat out;
    switch (angle) {
    case 90:
        cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
        return out;
    case 180:
        cv::rotate(image, out, cv::ROTATE_180);
        return out;
    case 270:
        cv::rotate(image, out, cv::ROTATE_90_COUNTERCLOCKWISE);
        return out;
    default:
        return image;
    }
}

} // namespace

void CSampleGrabberCallback::SetFormat(int width, int height, MediaSubtype subtype)
{
    m_width = width;
    m_height = height;
    m_subtype = subtype;
}

void CSampleGrabberCallback::Request(std::function<void()> arrived)
{
    m_arrived = std::move(arrived);
    m_image.release();
    stillDone.store(false, std::memory_order_release);
}

void CSampleGrabberCallback::Withdraw()
{
    stillDone.store(true, std::memory_order_release);
    m_arrived = nullptr;
}

HRESULT CSampleGrabberCallback::BufferCB(double, const unsigned char* buffer, long length)
{
    if (stillDone.load(std::memory_order_acquire))
        return E_NOTIMPL;
    if (!buffer || length <= 0)
        return S_OK;
    cv::Mat still;
    if (m_subtype == MEDIASUBTYPE_MJPG)
        still = DecodeJpegToMat(buffer, static_cast<std::size_t>(length));
    else if (m_subtype == MEDIASUBTYPE_YUY2)
        still = Yuy2ToBgr(buffer, static_cast<std::size_t>(length), m_width, m_height);
    if (still.empty())
        return S_OK;
    if (const int angle = m_rotation.load(std::memory_order_relaxed); angle != 0)
        still = RotateStill(angle, still);
    m_image = still;
    stillDone.store(true, std::memory_order_release);
    if (m_arrived)
        m_arrived();
    return S_OK;
}

void CSampleGrabberCallback::Frame(const unsigned char* bytes, std::size_t length)
{
    if (length <= static_cast<std::size_t>(LONG_MAX))
        BufferCB(0.0, bytes, static_cast<long>(length));
}

void CSampleGrabberCallback::ButtonPressed()
{
    if (stillDone.load(std::memory_order_acquire))
        platform::PostMessage(m_owner.load(std::memory_order_acquire), WM_DEVICE_CAPTURE, 0, 0);
}
