/*
 * Feeds hand-made YUY2 and JPEG bytes to a frame callback and checks what it makes of them. A
 * still is asked for first, then one frame is handed in, and only a frame that decodes completes
 * the request and leaves a picture. A second test follows the pending state that a request sets,
 * which decides whether a button press posts a capture message to the owner.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "CaptureTestSupport.h"
#include "camera/CameraMessages.h"
#include "camera/capture/SampleGrabberCallback.h"

namespace {

// width x height pixels of one YUY2 colour; an odd pixel count leaves the
// last group half, as a camera would send it.
std::vector<unsigned char> Yuy2(int width, int height, unsigned char y, unsigned char u, unsigned char v)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 2);
    // Two bytes make a pixel: its luma, then U for even pixels and V for odd ones. A 3x3 frame has
    // 18 bytes, and its ninth pixel ends on a U with no V after it.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = y;
        bytes[i + 1] = (i / 2) % 2 == 0 ? u : v;
    }
    return bytes;
}

} // namespace

TEST(SampleGrabberCallback, StillsDecodeWithinTheirBuffers)
{
    struct Case {
        const char* name;
        int width, height;
        std::vector<unsigned char> bytes;
        MediaSubtype subtype;
        int rotation;
        bool done;
        cv::Size size;       // of the still
        cv::Vec3b corner;    // its last pixel
    };
    // A whole 4x2 frame is 16 bytes, so this one has 15 and must be refused.
    std::vector<unsigned char> shortYuy2 = Yuy2(4, 2, 235, 128, 128);
    shortYuy2.pop_back();
    const Case cases[] = {
        {"black", 4, 2, Yuy2(4, 2, 16, 128, 128), MEDIASUBTYPE_YUY2, 0, true, {4, 2}, {0, 0, 0}},
        {"white after clamping", 4, 2, Yuy2(4, 2, 235, 128, 128), MEDIASUBTYPE_YUY2, 0, true, {4, 2}, {255, 255, 255}},
        {"odd pixel count", 3, 3, Yuy2(3, 3, 235, 128, 128), MEDIASUBTYPE_YUY2, 0, true, {3, 3}, {255, 255, 255}},
        {"turned a quarter", 4, 2, Yuy2(4, 2, 16, 128, 128), MEDIASUBTYPE_YUY2, 90, true, {2, 4}, {0, 0, 0}},
        {"one byte short", 4, 2, shortYuy2, MEDIASUBTYPE_YUY2, 0, false, {}, {}},
        {"damaged JPEG", 4, 2, {0xFF, 0xD8, 0xFF, 0x00, 0x12}, MEDIASUBTYPE_MJPG, 0, false, {}, {}},
    };
    for (const Case& c : cases) {
        CSampleGrabberCallback callback;
        callback.SetFormat(c.width, c.height, c.subtype);
        callback.SetRotation(c.rotation);
        int arrived = 0;
        // The request has to come before the frame. The counter shows that a good frame reports
        // once and a bad one not at all.
        callback.Request([&arrived] { ++arrived; });
        // Exactly the frame's bytes, so reading past them is caught.
        const std::vector<unsigned char> frame = c.bytes;
        callback.Frame(frame.data(), frame.size());
        EXPECT_EQ(callback.stillDone.load(), c.done) << c.name;
        EXPECT_EQ(arrived, c.done ? 1 : 0) << c.name;
        const cv::Mat still = callback.Still();
        if (!c.done) {
            EXPECT_TRUE(still.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(still.type(), CV_8UC3) << c.name;
        EXPECT_EQ(still.size(), c.size) << c.name;
        // The last pixel depends on the last bytes of the frame, where an odd pixel count would
        // show.
        EXPECT_EQ(still.at<cv::Vec3b>(still.rows - 1, still.cols - 1), c.corner) << c.name;
    }
}

TEST(SampleGrabberCallback, TheButtonAsksForACaptureOnlyWhenNoStillIsPending)
{
    testsupport::NeedGuiApplication();
    capturetest::MessageCatcher owner;
    CSampleGrabberCallback callback;
    callback.SetOwner(&owner);
    callback.SetFormat(4, 2, MEDIASUBTYPE_YUY2);

    callback.Request(nullptr);
    callback.ButtonPressed();  // the still being taken serves
    const std::vector<unsigned char> frame = Yuy2(4, 2, 16, 128, 128);
    callback.Frame(frame.data(), frame.size());
    EXPECT_EQ(callback.BufferCB(0.0, frame.data(), static_cast<long>(frame.size())), E_NOTIMPL);  // after the still
    callback.Withdraw();
    callback.ButtonPressed();
    // The message is posted, so it is delivered only here. The single entry belongs to the second
    // press; the first came while the request was pending.
    QCoreApplication::sendPostedEvents(&owner);
    EXPECT_EQ(owner.messages, std::vector<unsigned>{WM_DEVICE_CAPTURE});
}
