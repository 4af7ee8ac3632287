/*
 * Runs a V4l2Stream against a simulated camera and checks what arrives at its receiver. Each test
 * opens a node on a FakeDevice, builds a stream from the node's descriptor and a receiver, starts
 * it, waits for frames or an event, and stops it before reading the final results. A Recorder
 * collects frame sequences and button presses in the first two tests; the last one puts a grabber
 * with a frame buffer there and reads that buffer from a second thread. Device, node and receiver
 * are declared before the stream, so they outlive it.
 */
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureTestSupport.h"
#include "camera/capture/FakeDevice.h"
#include "camera/capture/SampleGrabberCB.h"
#include "camera/capture/V4l2Node.h"
#include "camera/capture/V4l2Stream.h"

using camdev::FakeCamera;
using camdev::FakeDevice;
using camdev::FakeFaults;
using capturetest::kPatience;
using capturetest::WaitUntil;

namespace {

// Keeps the sequence number of every frame it is given.
class Recorder : public camdev::StreamReceiver {
public:
    void Frame(const unsigned char* bytes, std::size_t length) override
    {
        std::lock_guard<std::mutex> guard(lock);
        sequences.push_back(FakeDevice::FrameSequence(bytes, length));
    }
    void ButtonPressed() override { ++presses; }
    std::vector<long> Sequences()
    {
        // Hands out a copy made under the lock, so the caller can loop over it without holding up
        // or racing with Frame.
        std::lock_guard<std::mutex> guard(lock);
        return sequences;
    }

    std::mutex lock;
    std::vector<long> sequences;
    std::atomic<int> presses{0};
};

FakeCamera SmallCamera()
{
    // At 200 frames a second one frame is due every 5 ms, so even a wait for 120 frames takes only
    // about 0.6 s.
    FakeCamera c;
    c.yuyvSizes = {{64, 48}};
    c.mjpgSizes = {};
    c.framesPerSecond = 200;
    return c;
}

} // namespace

TEST(V4l2Stream, DeviceFaultsEndOrSkipCleanly)
{
    struct Case {
        const char* name;
        FakeFaults fault;
        bool lost;
        long dropped;
    };
    FakeFaults unplugged, badBuffer, stall;
    unplugged.unplugAfter = 3;
    badBuffer.badBufferAt = 1;
    stall.stallAfter = 2;
    const Case cases[] = {
        {"unplugged mid-stream", unplugged, true, 0},
        {"one buffer flagged bad", badBuffer, false, 1},
        {"silent for a while", stall, false, 0},
    };
    for (const Case& c : cases) {
        // A new device for each case keeps faults and frame counts from carrying over into the
        // next one.
        auto device = std::make_shared<FakeDevice>(std::vector<FakeCamera>{SmallCamera()});
        device->SetFaults(0, c.fault);
        camdev::V4l2Node node(device, "/dev/video0");
        ASSERT_TRUE(node.IsOpen()) << c.name;
        Recorder recorder;
        camdev::V4l2Stream stream(device, node.Fd(), node.Path(), recorder);
        ASSERT_TRUE(stream.Start(std::chrono::milliseconds(5), -1)) << c.name;
        if (c.lost) {
            EXPECT_TRUE(WaitUntil([&] { return stream.Lost(); }, kPatience)) << c.name;
        } else {
            // The stalled case can wait for only the 2 frames that come before the silence; asking
            // for more would run into the timeout. The other case waits for 6, which takes it well
            // past the bad buffer at 1.
            ASSERT_TRUE(device->WaitForFrames(0, c.fault.stallAfter >= 0 ? c.fault.stallAfter : 6, kPatience));
            // Several of the stream's waits go by without a frame when stalled.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_FALSE(stream.Lost()) << c.name;
        }
        stream.Stop();
        // Read after Stop, when the count can no longer change. The bad buffer counts as one drop,
        // while unplugging and silence count as none.
        EXPECT_EQ(stream.Dropped(), c.dropped) << c.name;
        EXPECT_FALSE(device->Streaming(0)) << c.name;
        for (const long s : recorder.Sequences()) {
            EXPECT_NE(s, c.fault.badBufferAt) << c.name;  // a bad buffer never reaches the receiver
        }
        if (!c.lost) {
            // Buffers unmapped and released: the format can change again.
            EXPECT_TRUE(node.SetFormat({V4L2_PIX_FMT_YUYV, 64, 48})) << c.name;
        }
    }
}

TEST(V4l2Stream, ButtonPressesReachTheReceiverWhileStreaming)
{
    auto device = std::make_shared<FakeDevice>(std::vector<FakeCamera>{SmallCamera()});
    camdev::V4l2Node node(device, "/dev/video0");
    const int button = device->Open("/dev/input/event0", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(button, 0);
    device->PressButton(0);  // before the stream: nobody was watching
    Recorder recorder;
    camdev::V4l2Stream stream(device, node.Fd(), node.Path(), recorder);
    ASSERT_TRUE(stream.Start(std::chrono::milliseconds(5), button));
    device->PressButton(0);
    EXPECT_TRUE(WaitUntil([&] { return recorder.presses.load() >= 1; }, kPatience));
    stream.Stop();
    // Checked after Stop, so a late second report would show. The press made before Start must not
    // be counted: two presses were made, one is expected.
    EXPECT_EQ(recorder.presses.load(), 1);
    device->Close(button);
}

// The sink's consumer reads while the stream writes: every frame it takes is
// whole and newer than the one before (run under ThreadSanitizer too).
TEST(V4l2Stream, FramesReachTheSinkWholeWhileTheConsumerReads)
{
    auto device = std::make_shared<FakeDevice>(std::vector<FakeCamera>{SmallCamera()});
    camdev::V4l2Node node(device, "/dev/video0");
    CFrameBuffer sink;
    CSampleGrabberCB grabber;
    grabber.SetFormat(64, 48, MEDIASUBTYPE_YUY2);
    grabber.SetSink(&sink);
    // The grabber is the receiver here and passes frames on to the sink, so both must stay alive
    // until the stream has stopped.
    camdev::V4l2Stream stream(device, node.Fd(), node.Path(), grabber);
    std::atomic<bool> stop{false};
    std::vector<long> taken;
    std::thread consumer([&] {
        while (!stop.load() && taken.size() < 40) {
            if (sink.IsFilled()) {
                taken.push_back(FakeDevice::FrameSequence(sink.data, sink.length));
                // Comes after the sequence has been read from the buffer; the other way round, the
                // next frame could be written during the read.
                sink.MarkTaken();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    ASSERT_TRUE(stream.Start(std::chrono::milliseconds(5), -1));
    EXPECT_TRUE(device->WaitForFrames(0, 120, kPatience));
    stop.store(true);
    consumer.join();
    stream.Stop();
    // Two frames are the least that give the order check below a pair to compare. The join above
    // makes it fine to read the vector here without a lock.
    ASSERT_GE(taken.size(), 2u);
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_GE(taken[i], 0) << "frame " << i << " tore";
        if (i > 0) {
            EXPECT_GT(taken[i], taken[i - 1]);
        }
    }
}
