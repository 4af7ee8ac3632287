/*
 * Turns one awaited frame of a still stream into a picture, and turns a button press into a
 * message to the owner. Request arms it, BufferCB decodes, rotates and stores the frame, and
 * Withdraw disarms it. The atomic stillDone decides who may touch m_image and m_arrived, so both
 * are set before the flag is cleared.
 */
#include "camera/capture/SampleGrabberCallback.h"

#include <climits>
#include <utility>

#include <opencv2/core.hpp>

#include "camera/CameraMessages.h"
#include "camera/frames/FrameDecoding.h"
#include "camera/frames/FrameRotation.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/Messages.h"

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
        DecodeYuy2ToMat(buffer, m_width, m_height, static_cast<std::size_t>(length), still);
    if (still.empty())
        return S_OK;
    // A failed rotation keeps the unturned picture, so the request is still answered.
    if (const int angle = m_rotation.load(std::memory_order_relaxed); angle != 0)
        if (cv::Mat turned = RotateStillImage(angle, still); !turned.empty())
            still = turned;
    m_image = still;
    // Set after m_image, because a waiter that sees the flag may read the picture at once. It also
    // makes BufferCB refuse later frames.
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
