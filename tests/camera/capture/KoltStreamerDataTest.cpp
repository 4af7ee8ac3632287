// CKoltStreamerData against our simulated camera module (bin/libKolt_WMP.so),
// scripted by its environment variables. The module is loaded through a
// loader that can hide an entry point or count connections.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <opencv2/imgproc.hpp>

#include "camera/capture/KoltStreamerData.h"
#include "camera/discovery/KoltScan.h"
#include "camera/frames/FrameBuffer.h"
#include "camera/kolt_wmp/KoltWmp.h"
#include "camera/capture/CaptureTestSupport.h"
#include "imaging/formats/JpegCodec.h"
#include "platform/ModuleLoader.h"
#include "support/FakeModuleLoader.h"
#include "support/TempDir.h"

using capturetest::kPatience;
using capturetest::WaitUntil;
using testsupport::EnvGuard;

namespace {

const wchar_t kAddress[] = L"192.168.1.20";

// The real module with entry points hidden or put behind a counting stand-in.
std::atomic<int> g_connects{0};
// Equal to g_connects once each successful connection has been closed. Both are atomic because the
// source's poll thread can disconnect while the test thread reads them.
std::atomic<int> g_disconnects{0};
decltype(&Kolt_WMP_ConnectDevice) g_realConnect = nullptr;
decltype(&Kolt_WMP_Disconnect) g_realDisconnect = nullptr;

// Counts successes only: a refused connection has no disconnect to pair with and would upset the
// balance.
int CountingConnect(int* handle, const char* address, const char* identification)
{
    const int result = g_realConnect(handle, address, identification);
    if (result == Kolt_RET_OK)
        ++g_connects;
    return result;
}

// Counts before the real call, so a waiting test may see the balance reached while the module is
// still closing the connection.
int CountingDisconnect(int handle)
{
    ++g_disconnects;
    return g_realDisconnect(handle);
}

// Stands between the source and the real module: it answers lookups itself for hidden and counted
// names and passes the others on. It holds the real module by value, so that module stays with it
// for its whole life.
class ProxyLibrary : public platform::Module::Library {
public:
    // Both real functions are looked up here, before Symbol can give out the counting versions,
    // because those call straight through the pointers.
    ProxyLibrary(platform::Module real, std::set<std::string> hidden)
        : m_real(std::move(real)), m_hidden(std::move(hidden))
    {
        g_realConnect = m_real.Function<decltype(g_realConnect)>("Kolt_WMP_ConnectDevice");
        g_realDisconnect = m_real.Function<decltype(g_realDisconnect)>("Kolt_WMP_Disconnect");
    }
    void* Symbol(const char* name, std::string& error) override
    {
        // Hiding is checked first, so it also wins over the two counted names. To the caller a
        // hidden name looks like a failed lookup, with a null pointer and an error text.
        if (m_hidden.count(name)) {
            error = std::string("hidden: ") + name;
            return nullptr;
        }
        if (std::string(name) == "Kolt_WMP_ConnectDevice")
            return testsupport::Entry(&CountingConnect);
        if (std::string(name) == "Kolt_WMP_Disconnect")
            return testsupport::Entry(&CountingDisconnect);
        void* symbol = m_real.Symbol(name);
        if (!symbol)
            error = m_real.Error();
        return symbol;
    }

private:
    platform::Module m_real;
    std::set<std::string> m_hidden;
};

// Loads modules through the system loader and wraps each one in its own ProxyLibrary with a copy
// of the hidden names.
class ProxyLoader : public platform::ModuleLoader {
public:
    explicit ProxyLoader(std::set<std::string> hidden = {}) : m_hidden(std::move(hidden)) {}
    platform::Module Load(const std::string& name) override
    {
        platform::Module real = platform::SystemModuleLoader()->Load(name);
        // A failed load is handed back unwrapped; inside a ProxyLibrary it would look like a
        // module that had loaded.
        if (!real)
            return real;
        return platform::Module(std::make_unique<ProxyLibrary>(std::move(real), m_hidden));
    }

private:
    std::set<std::string> m_hidden;
};

// A flat-coloured JPEG file (grey when channels is 1).
std::string WriteJpeg(const testsupport::TempDir& dir, const std::string& name, cv::Size size, int channels,
                      cv::Scalar colour)
{
    cv::Mat image(size, channels == 1 ? CV_8UC1 : CV_8UC3, colour);
    // The white corner covers a quarter of the width and height, 80 by 60 in a 320 by 240 picture.
    // Tests that compare colours must sample outside it.
    cv::rectangle(image, cv::Rect(0, 0, size.width / 4, size.height / 4), cv::Scalar::all(255), cv::FILLED);
    unsigned char* bytes = nullptr;
    unsigned long length = 0;
    EXPECT_TRUE(EncodeJpegToMemory(&bytes, &length, image, 96, 96, 90));
    testsupport::WriteFileBytes(dir.file(name), std::string(reinterpret_cast<char*>(bytes), length));
    // The encoder allocates the buffer and the caller owns it, so it is freed here once its bytes
    // have been copied to the file.
    std::free(bytes);
    return dir.file(name);
}

// The module's script for one test, the counters reset, the loader in place.
class KoltSource : public ::testing::Test {
protected:
    // The counters are globals that outlive a test, so they restart at 0 here. The two pictures,
    // joined by a colon, give the simulated camera its two resolutions: index 0 is 320 by 240 and
    // index 1 is 160 by 120.
    void SetUp() override
    {
        g_connects = 0;
        g_disconnects = 0;
        m_colour = WriteJpeg(m_dir, "colour.jpg", {320, 240}, 3, cv::Scalar(40, 90, 200));
        m_small = WriteJpeg(m_dir, "small.jpg", {160, 120}, 3, cv::Scalar(40, 90, 200));
        Script("LUMICOR_FAKE_KOLT_JPEGS", (m_colour + ":" + m_small).c_str());
    }

    // The guards are kept in the fixture, so a setting lasts until the test is over and not just
    // until this call returns.
    void Script(const char* name, const char* value) { m_env.push_back(std::make_unique<EnvGuard>(name, value)); }
    void Hide(std::set<std::string> names)
    {
        // The old loader must go first. Without the reset, the assignment below would build the
        // new one while the old one still stood and destroy the old one afterwards.
        m_installed.reset();
        m_installed = std::make_unique<testsupport::InstalledModuleLoader>(
            std::make_shared<ProxyLoader>(std::move(names)));
    }

    // Waits for the next frame in the sink and takes it.
    bool NextFrame(int* width = nullptr, int* height = nullptr)
    {
        if (!WaitUntil([&] { return m_sink.IsFilled(); }, kPatience))
            return false;
        if (width)
            *width = m_sink.width;
        if (height)
            *height = m_sink.height;
        // The Mat only points into the sink's buffer, so the picture is cloned before MarkTaken
        // frees the sink for the next frame. Reading the sink after that call would race with the
        // source.
        m_lastFrame = cv::Mat(m_sink.height, m_sink.width, CV_8UC3, m_sink.data).clone();
        EXPECT_EQ(m_sink.subtype, SUBTYPE_PACKED_BGR24);
        // Three bytes a pixel with no padding between rows: a 320 by 240 frame is 230400 bytes,
        // also when the camera's picture is grey.
        EXPECT_EQ(m_sink.length, m_sink.width * m_sink.height * 3);
        m_sink.MarkTaken();
        return true;
    }

    // Declared first and therefore destroyed last, so the picture files exist for as long as the
    // script and the loader that refer to them.
    testsupport::TempDir m_dir;
    std::string m_colour, m_small;
    std::vector<std::unique_ptr<EnvGuard>> m_env;
    EnvGuard m_present{"LUMICOR_FAKE_KOLT", "1"};
    EnvGuard m_address{"LUMICOR_FAKE_KOLT_ADDRESS", nullptr};
    EnvGuard m_fps{"LUMICOR_FAKE_KOLT_FPS", "100"};
    std::unique_ptr<testsupport::InstalledModuleLoader> m_installed =
        std::make_unique<testsupport::InstalledModuleLoader>(std::make_shared<ProxyLoader>());
    // Sources get a pointer to this sink. It is a fixture member and they are locals of the test
    // body, so it outlives them.
    CFrameBuffer m_sink;
    cv::Mat m_lastFrame;
};

} // namespace

TEST_F(KoltSource, FramesReachTheSinkAsPackedBgrGreyExpanded)
{
    struct Case { const char* name; int channels; cv::Scalar colour; };
    const Case cases[] = {
        {"colour", 3, cv::Scalar(40, 90, 200)},
        {"grey", 1, cv::Scalar(90)},
    };
    for (const Case& c : cases) {
        const std::string file = WriteJpeg(m_dir, std::string(c.name) + ".jpg", {320, 240}, c.channels, c.colour);
        // Replaces the two-picture script from SetUp for this case only, leaving the camera a
        // single picture.
        EnvGuard jpegs("LUMICOR_FAKE_KOLT_JPEGS", file.c_str());
        CKoltStreamerData source;
        source.SetFrameSink(&m_sink);
        ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK) << c.name;
        ASSERT_TRUE(source.Run()) << c.name;
        EXPECT_EQ(source.GetState(), SOURCE_RUNNING);
        int width = 0, height = 0;
        ASSERT_TRUE(NextFrame(&width, &height)) << c.name;
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        // Away from the white corner the frame has the picture's colour, grey in all three channels.
        const cv::Scalar mean = cv::mean(m_lastFrame(cv::Rect(160, 120, 100, 100)));
        // A grey picture has one value, 90 here, which must appear in blue, green and red alike.
        // JPEG loses precision, so the comparison below allows a difference of 4.
        const cv::Scalar expected = c.channels == 1 ? cv::Scalar::all(c.colour[0]) : c.colour;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(mean[i], expected[i], 4.0) << c.name << " channel " << i;
        EXPECT_FALSE(source.GetLatestFrame().empty());
        EXPECT_TRUE(source.Stop());
        EXPECT_EQ(source.GetState(), SOURCE_STOPPED);
        EXPECT_EQ(g_connects.load(), g_disconnects.load()) << c.name;
        // A further frame may have filled the sink between NextFrame and Stop. Emptying it keeps
        // the next case from reading this case's picture.
        m_sink.MarkTaken();
    }
}

TEST_F(KoltSource, FiftyTimeOutsInARowOrALossMarkTheCameraLost)
{
    struct Case { const char* name; const char* timeouts; const char* lostAfter; bool lost; };
    // The limit is tested from both sides: 49 time-outs followed by a frame leave the state at 0,
    // the 50th sets it to 1. A camera that disappears is reported through the same state without
    // the time-outs.
    const Case cases[] = {
        {"49 time-outs, then frames", "49", nullptr, false},
        {"50 time-outs", "50", nullptr, true},
        {"camera gone after 3 frames (-6)", nullptr, "3", true},
    };
    for (const Case& c : cases) {
        EnvGuard timeouts("LUMICOR_FAKE_KOLT_TIMEOUTS", c.timeouts);
        EnvGuard lostAfter("LUMICOR_FAKE_KOLT_LOST_AFTER", c.lostAfter);
        CKoltStreamerData source;
        source.SetFrameSink(&m_sink);
        int state = -1;
        // Until SetupVideo has given an address there is nothing to report, so the call answers
        // false. The event code is optional and may be null.
        EXPECT_FALSE(source.PollGraphEvent(&state, nullptr)) << "no address yet";
        ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
        ASSERT_TRUE(source.Run()) << c.name;
        if (c.lost) {
            EXPECT_TRUE(WaitUntil([&] { return source.PollGraphEvent(&state, nullptr) && state == 1; }, kPatience))
                << c.name;
            // The poll thread closed the stream and the connection itself.
            EXPECT_TRUE(WaitUntil([&] { return g_disconnects.load() == g_connects.load(); }, kPatience)) << c.name;
        } else {
            // The frame has to come first: it proves that the 49 time-outs are over before the
            // state is read.
            ASSERT_TRUE(NextFrame()) << c.name;
            ASSERT_TRUE(source.PollGraphEvent(&state, nullptr));
            EXPECT_EQ(state, 0) << c.name;
        }
        source.Stop();
        // Polling still works after Stop, which does not reset a reported loss.
        ASSERT_TRUE(source.PollGraphEvent(&state, nullptr));
        EXPECT_EQ(state, c.lost ? 1 : 0) << c.name << ": the loss stays reported";
        m_sink.MarkTaken();
    }
}

namespace {

// Holds the source's frame lock (GrabFrameTo calls it under the lock) until released.
class BlockingIntake : public IFrameIntake {
public:
    // Good for one call only, since a promise can be set and its future taken just once. The size
    // is stored before entered is signalled, and the caller stays in here until release is set.
    void TakeFrame(const unsigned char*, int width, int height) override
    {
        size = cv::Size(width, height);
        entered.set_value();
        release.get_future().wait();
    }
    cv::Size size;
    std::promise<void> entered;
    std::promise<void> release;
};

} // namespace

TEST_F(KoltSource, FrameArrivingWhileTheSlotIsFullIsDropped)
{
    CKoltStreamerData source;
    ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
    ASSERT_TRUE(source.Run());
    // GrabFrameTo needs a decoded frame to hand over, so the test waits for the first one before
    // starting the puller.
    ASSERT_TRUE(WaitUntil([&] { return !source.GetLatestFrame().empty(); }, kPatience));

    // While the decoder waits for the frame lock the slot stays full, and
    // every further frame from the module is dropped (and released to it).
    BlockingIntake intake;
    // This call does not return until the intake is released, so it needs its own thread; on the
    // test thread it would block forever.
    std::thread puller([&] { EXPECT_TRUE(source.GrabFrameTo(&intake)); });
    intake.entered.get_future().wait();
    // Read only once the lock is known to be held. From then on one frame can fill the slot and
    // those after it are dropped, so the count must climb by at least 3 while the intake blocks.
    const long before = source.Dropped();
    EXPECT_TRUE(WaitUntil([&] { return source.Dropped() >= before + 3; }, kPatience));
    // Must come before the join, which would otherwise wait for a thread that is itself waiting
    // for this signal. The size is read after the join, when the puller no longer touches it.
    intake.release.set_value();
    puller.join();
    EXPECT_EQ(intake.size, cv::Size(320, 240));
    source.Stop();
    EXPECT_EQ(g_connects.load(), g_disconnects.load());
}

TEST_F(KoltSource, ExposureThroughTheModuleAndFailuresAnswerEFail)
{
    {
        CKoltStreamerData source;
        ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
        ASSERT_TRUE(source.Run());
        long min = 0, max = 0, step = 0, def = 0, flags = 0, value = 0;
        ASSERT_EQ(source.GetCameraControlRange(CameraControl_Exposure, &min, &max, &step, &def, &flags), S_OK);
        EXPECT_EQ(min, 1);
        EXPECT_EQ(max, 5000);
        EXPECT_EQ(def, 156);
        // 321 lies within the reported range of 1 to 5000 and differs from the default 156, so
        // reading it back proves that the value was set.
        EXPECT_EQ(source.SetCameraControl(CameraControl_Exposure, 321), S_OK);
        ASSERT_EQ(source.GetCameraControl(CameraControl_Exposure, &value, &flags), S_OK);
        EXPECT_EQ(value, 321);
    }

    struct Case { const char* name; const char* failing; const char* hidden; long property; bool run; };
    // Each case breaks a different step: the property has no counterpart in the module, the
    // module's call fails, the function cannot be found, or there is no connection. A missing
    // GetVideoCtrl does not stop Run, unlike the entry points tested in
    // RunFailuresLeaveNothingOpen.
    const Case cases[] = {
        {"focus has no control id", nullptr, nullptr, CameraControl_Focus, true},
        {"the module refuses", "Kolt_WMP_Video_GetVideoCtrl", nullptr, CameraControl_Exposure, true},
        {"the entry point is missing", nullptr, "Kolt_WMP_Video_GetVideoCtrl", CameraControl_Exposure, true},
        {"no connection", nullptr, nullptr, CameraControl_Exposure, false},
    };
    for (const Case& c : cases) {
        EnvGuard failing("LUMICOR_FAKE_KOLT_FAIL", c.failing);
        // Done before the source is created, so that it takes its entry points from this case's
        // loader.
        Hide(c.hidden ? std::set<std::string>{c.hidden} : std::set<std::string>{});
        CKoltStreamerData source;
        ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
        if (c.run)
            ASSERT_TRUE(source.Run()) << c.name;
        long value = -77, flags = -77, min = -77;
        EXPECT_EQ(source.GetCameraControl(c.property, &value, &flags), E_FAIL) << c.name;
        EXPECT_EQ(source.GetCameraControlRange(c.property, &min, nullptr, nullptr, nullptr, nullptr), E_FAIL)
            << c.name;
        // Setting fails as well, although two of the cases disturb only the function that reads a
        // control: a value is not set when the control cannot be read.
        EXPECT_EQ(source.SetCameraControl(c.property, 10), E_FAIL) << c.name;
        EXPECT_EQ(value, -77) << c.name << ": outputs untouched";
        EXPECT_EQ(flags, -77) << c.name;
        EXPECT_EQ(min, -77) << c.name;
    }
}

TEST_F(KoltSource, ResolutionQueryWhileStreamingLeavesTheStreamRunning)
{
    CKoltStreamerData source;
    source.SetFrameSink(&m_sink);
    ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
    ASSERT_TRUE(source.Run());
    ASSERT_TRUE(NextFrame());

    // These queries name an address and open connections of their own beside the stream's, so the
    // balance checked below is 1 and not 0.
    EXPECT_EQ(source.GetDeviceResolutionCount(kAddress, L"", 0), 2);
    int width = 0, height = 0;
    EXPECT_EQ(source.GetDeviceResolutionAt(kAddress, L"", 0, 1, &width, &height), 0);
    EXPECT_EQ(cv::Size(width, height), cv::Size(160, 120));
    EXPECT_EQ(source.FindDeviceByVidPid(kAddress, L""), 1);
    EXPECT_EQ(source.FindDeviceByVidPid(L"10.0.0.9", L""), 0);
    EXPECT_EQ(g_connects.load() - g_disconnects.load(), 1) << "every query connection was closed";

    // The first frame may have been waiting in the sink since before the queries ended. The second
    // can only arrive after the first was taken, so it shows that the stream still delivers.
    ASSERT_TRUE(NextFrame()) << "the stream goes on";
    ASSERT_TRUE(NextFrame());
    // Run on a running source answers true without connecting again; a single Stop then brings the
    // counters level.
    EXPECT_TRUE(source.Run()) << "running: no second connection";
    source.Stop();
    EXPECT_EQ(g_connects.load(), g_disconnects.load());
}

TEST_F(KoltSource, SizeSetBeforeRunIsAppliedWhenTheStreamOpensAndForgottenByStop)
{
    CKoltStreamerData source;
    source.SetFrameSink(&m_sink);
    ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
    // There is no connection yet, so the size is only remembered and S_OK does not mean that the
    // camera has it.
    EXPECT_EQ(source.SetResolution(160, 120), S_OK);
    ASSERT_TRUE(source.Run());
    int width = 0, height = 0;
    source.GetCurrentResolution(&width, &height);
    EXPECT_EQ(cv::Size(width, height), cv::Size(160, 120));
    // Frames of another size may still arrive first, so they are taken and discarded until one is
    // 160 wide.
    ASSERT_TRUE(WaitUntil([&] { return NextFrame(&width, &height) && width == 160; }, kPatience));

    EXPECT_EQ(source.GetResolutionCount(), 2);
    // With two resolutions the valid indexes are 0 and 1, so 2 is the first one refused. Note the
    // different failure values: -1 here, 1 from SetFormatIndex and E_FAIL from SetResolution.
    EXPECT_EQ(source.GetResolutionAt(2, &width, &height), -1);
    EXPECT_EQ(source.SetFormatIndex(2), 1);
    EXPECT_EQ(source.SetResolution(333, 222), E_FAIL) << "a size the camera does not have";
    EXPECT_EQ(source.SetFormatIndex(0), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return NextFrame(&width, &height) && width == 320; }, kPatience));

    source.Stop();
    source.GetCurrentResolution(&width, &height);
    EXPECT_EQ(cv::Size(width, height), cv::Size(0, 0)) << "no connection after Stop";
    ASSERT_TRUE(source.Run());
    source.GetCurrentResolution(&width, &height);
    EXPECT_EQ(cv::Size(width, height), cv::Size(320, 240)) << "the pending size went with Stop";
    source.Stop();
}

TEST_F(KoltSource, RunFailuresLeaveNothingOpen)
{
    struct Case { const char* name; const char* failing; const char* hidden; const wchar_t* address; };
    // SetupVideo answers S_OK in all four cases, even for an address without a camera; the failure
    // appears only in Run. The counters must match both when no connection was made and when a
    // later step failed after connecting.
    const Case cases[] = {
        {"no camera at the address", nullptr, nullptr, L"10.0.0.9"},
        {"the stream does not begin", "Kolt_WMP_Video_Begin", nullptr, kAddress},
        {"no Kolt_WMP_Serial_Begin", nullptr, "Kolt_WMP_Serial_Begin", kAddress},
        {"no Kolt_WMP_Poll", nullptr, "Kolt_WMP_Poll", kAddress},
    };
    for (const Case& c : cases) {
        EnvGuard failing("LUMICOR_FAKE_KOLT_FAIL", c.failing);
        Hide(c.hidden ? std::set<std::string>{c.hidden} : std::set<std::string>{});
        // Capturing starts before the source exists and is read after its block has ended, so
        // output from its destructor is included.
        testing::internal::CaptureStdout();
        {
            CKoltStreamerData source;
            ASSERT_EQ(source.SetupVideo(c.address, L"", nullptr, nullptr, false, 0), S_OK);
            EXPECT_FALSE(source.Run()) << c.name;
            EXPECT_EQ(source.GetState(), SOURCE_STOPPED) << c.name;
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(g_connects.load(), g_disconnects.load()) << c.name;
        // Adding 9 skips "Kolt_WMP_", so for Kolt_WMP_Poll the expected line is "Ardo, Get
        // QV_Poll() failed".
        if (c.hidden)
            EXPECT_NE(printed.find(std::string("Ardo, Get QV_") + (c.hidden + 9) + "() failed\n"), std::string::npos)
                << printed;
    }
}

TEST_F(KoltSource, WithoutTheModuleNothingWorksAndTheIdentificationIsNeverPrinted)
{
    {
        auto empty = std::make_shared<testsupport::FakeModuleLoader>();
        // Takes the place of the fixture's loader for this block only; the second half of the test
        // needs the real module again.
        testsupport::InstalledModuleLoader none(empty);
        CKoltStreamerData source;
        // 1 means that the module could not be loaded, and SetupVideo passes the same value on.
        // The calls after it must still answer with a failure and not reach for missing functions.
        EXPECT_EQ(source.LoadEntryPoints(), 1);
        EXPECT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), 1);
        EXPECT_FALSE(source.Run());
        EXPECT_EQ(source.GetResolutionCount(), -1);
    }
    testing::internal::CaptureStdout();
    {
        CKoltStreamerData source;
        source.SetFrameSink(&m_sink);
        ASSERT_EQ(source.SetupVideo(kAddress, L"", nullptr, nullptr, false, 0), S_OK);
        ASSERT_TRUE(source.Run());
        ASSERT_TRUE(NextFrame());
        EXPECT_EQ(source.GetResolutionCount(), 2);
        // An address without a camera is included so that the output of a failing query is
        // searched as well.
        source.GetDeviceResolutionCount(L"10.0.0.9", L"", 0);
        source.SetCameraControl(CameraControl_Exposure, 200);
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // Finding this line proves that output was really captured; otherwise the search for the
    // identification below would pass on an empty text.
    EXPECT_NE(printed.find("Ardo, Resolution: 320 * 240, i = 0\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(kKoltIdentification), std::string::npos);
}
