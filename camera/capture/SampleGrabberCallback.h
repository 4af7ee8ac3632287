#pragma once
// The still receiver of a camera source: turns the one frame a still request
// waits for into a BGR picture, turned by the display rotation, and reports
// the camera's own button to the owner window as WM_DEVICE_CAPTURE.
//
// The request's thread calls Request, starts the still stream, waits for
// stillDone (or its time-out), stops the stream and then reads Still and
// calls Withdraw; the stream's thread calls BufferCB and ButtonPressed. The
// picture is written before stillDone is set (release), and read only after
// it was seen set (acquire) or after the stream was joined.
#include <atomic>
#include <functional>

#include <opencv2/core/mat.hpp>

#include "camera/capture/V4l2Stream.h"
#include "camera/frames/FrameBuffer.h"
#include "platform/WinTypes.h"

class QObject;

class CSampleGrabberCallback final : public camdev::StreamReceiver {
public:
    void SetOwner(QObject* owner) { m_owner.store(owner, std::memory_order_release); }
    // Stills come out turned by this angle (0, 90, 180, 270; 90 is clockwise).
    void SetRotation(int angle) { m_rotation.store(angle, std::memory_order_relaxed); }
    // The still stream's frame size and subtype; set while no stream runs.
    void SetFormat(int width, int height, MediaSubtype subtype);

    // A still is now expected; arrived (may be empty) is called on the stream
    // thread once it is ready. Called while no still stream runs.
    void Request(std::function<void()> arrived);
    // No still is expected any more; called after the still stream stopped.
    void Withdraw();
    // A deep copy of the still; empty unless stillDone was seen set.
    cv::Mat Still() const { return m_image.clone(); }

    // A frame of the still stream. Without a pending request E_NOTIMPL (it
    // comes after the still was taken); a frame that does not decode (a
    // damaged JPEG, a YUY2 buffer of the wrong length) leaves the request
    // pending for the next one; otherwise the still is kept and S_OK.
    HRESULT BufferCB(double sampleTime, const unsigned char* buffer, long length);
    void Frame(const unsigned char* bytes, std::size_t length) override;
    // The camera's button: without a pending request it asks the owner for
    // a capture (WM_DEVICE_CAPTURE); during one, the still being taken serves.
    void ButtonPressed() override;

    // False while a still is expected.
    std::atomic<bool> stillDone{true};

private:
    std::atomic<QObject*> m_owner{nullptr};
    std::atomic<int> m_rotation{0};
    int m_width = 0;
    int m_height = 0;
    MediaSubtype m_subtype = MEDIASUBTYPE_NONE;
    std::function<void()> m_arrived;
    cv::Mat m_image;
};
