// The recording binding on a fake engine library built beside the tests (and
// one lacking a required entry), then on the real engine over the fake audio.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include "app/RecordEngine.h"
#include "app/RecordingBitRate.h"
#include "app/ui/FakeCameras.h"
#include "foundation/SettingsRecord.h"
#include "imaging/DeskScene.h"
#include "MediaReadback.h"
#include "platform/TextCodec.h"
#include "support/ShapeProportions.h"
#include "support/TempDir.h"

namespace fakes {
namespace {

using Clock = std::chrono::steady_clock;

// The fake engine's test controls, from the copy the binding loaded.
struct FakeEngine {
    FakeEngine()
    {
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so the
        // controls act on the same copy, with the same state, as the binding. The handle still
        // adds a reference, which the destructor gives back.
        handle = dlopen(FAKE_ENCODRA_FOLDER "/libEncodra.so", RTLD_NOW | RTLD_NOLOAD);
        log = reinterpret_cast<const char* (*)()>(dlsym(handle, "FakeEncodra_Log"));
        reset = reinterpret_cast<void (*)(int, const char*, const wchar_t*)>(dlsym(handle, "FakeEncodra_Reset"));
        params = reinterpret_cast<void (*)(int*)>(dlsym(handle, "FakeEncodra_Params"));
        pull = reinterpret_cast<int (*)(unsigned char*, int)>(dlsym(handle, "FakeEncodra_Pull"));
    }
    ~FakeEngine()
    {
        if (handle)
            dlclose(handle);
    }
    // The handle is tested too, since dlsym with a null handle searches the whole process on Linux
    // and could find a symbol elsewhere.
    bool Ready() const { return handle && log && reset && params && pull; }
    void* handle;
    const char* (*log)();
    void (*reset)(int, const char*, const wchar_t*);
    void (*params)(int*);
    int (*pull)(unsigned char*, int);
};

// A 1280 x 720 picture with a gradient, so a resize shows.
cv::Mat Picture()
{
    cv::Mat p(720, 1280, CV_8UC3);
    // Values wrap at 256: the pixel at x 300, y 10 gets 44, 10 and 54.
    for (int y = 0; y < p.rows; ++y)
        for (int x = 0; x < p.cols; ++x)
            p.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 256, y % 256, (x + y) % 256);
    return p;
}

// The scripts map belongs to the fixture and the fake camera holds a pointer to it, so a test
// changes what the camera shows by assigning a frame, even in the middle of a recording.
class RecordEngineTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeController> Camera()
    {
        auto camera = std::make_shared<FakeController>(0, &scripts, nullptr);
        // The camera is looked up under an empty name. Its 800 x 600 is the size that a recording
        // started with width 0 falls back to.
        scripts[L""].width = 800;
        scripts[L""].height = 600;
        return camera;
    }
    // The real engine over the fake audio, its first input chosen; it logs
    // into the test's folder.
    void BindRealEngine(CRecordEngine& engine)
    {
        // A failed assertion returns from this helper only, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(engine.IsBound());
        wchar_t input[1024] = {};
        ASSERT_TRUE(engine.GetAudioDeviceList(0, input));
        engine.SetAudioDevice(input);
    }
    std::map<std::wstring, CameraScript> scripts;
    testsupport::TempDir folder;
    // Declared after folder, because members are built in order and this one reads the folder's
    // path.
    testsupport::EnvGuard data{"XDG_DATA_HOME", folder.str().c_str()};
};

// A binding on the fake engine, the fake's controls and a camera.
class BoundEngineTest : public RecordEngineTest {
protected:
    // A fatal failure here keeps the test body from running, so no test calls through a null
    // control.
    void SetUp() override { ASSERT_TRUE(fake.Ready()); }
    CRecordEngine engine{FAKE_ENCODRA_FOLDER};
    FakeEngine fake;  // after the binding, which loads the library
    std::shared_ptr<FakeController> camera = Camera();
};

TEST_F(RecordEngineTest, EnginesBindAllRequiredEntriesOrNothing)
{
    struct Case {
        const char* name;
        std::string folder;
        bool bound;
    };
    const Case cases[] = {
        {"no library", folder.str(), false},
        {"a required entry missing", PARTIAL_ENCODRA_FOLDER, false},
        {"all entries", FAKE_ENCODRA_FOLDER, true},
    };
    for (const Case& c : cases) {
        // The binding is all or nothing: with the partial library even the entries that are there
        // must stay null.
        CRecordEngine engine(c.folder);
        EXPECT_EQ(engine.IsBound(), c.bound) << c.name;
        const void* entries[] = {
            reinterpret_cast<void*>(engine.InitEncodeParams), reinterpret_cast<void*>(engine.StartEncode),
            reinterpret_cast<void*>(engine.StopEncode),       reinterpret_cast<void*>(engine.GetAudioDeviceList),
            reinterpret_cast<void*>(engine.SetAudioDevice),   reinterpret_cast<void*>(engine.CheckHWSupport),
            reinterpret_cast<void*>(engine.SetVideoCodec)};
        for (const void* e : entries)
            EXPECT_EQ(e != nullptr, c.bound) << c.name;
        if (!c.bound) {
            auto camera = Camera();
            // An engine that is not bound answers -3, apart from the -1 for bad arguments and the
            // -2 that the fake engine is told to return elsewhere. Stop with nothing started is no
            // error.
            EXPECT_EQ(engine.Start(camera, L"/tmp/x.mp4", 15, 115200, 640, 480), -3) << c.name;
            EXPECT_EQ(engine.Stop(), 0) << c.name;
        }
    }
}

TEST_F(BoundEngineTest, StartHandsTheEngineItsParameters)
{
    // A path longer than 259 bytes goes whole.
    std::wstring path = folder.path().wstring() + L"/";
    // Each pass adds six characters of three UTF-8 bytes each. From a folder path of 30 ASCII
    // characters, 29 passes give 204 characters but 552 bytes, well past 259.
    while (path.size() < 200)
        path += L"录像录像录像";
    path += L".mp4";
    struct Case {
        const char* name;
        int fps, width, height;
        // Frames per second, width, height and bit rate come first, in that order.
        int expected[5];
    };
    // In the last case only the width is 0, yet the height asked for is dropped as well: 0 x 480
    // becomes the camera's 800 x 600, never a mix of the two.
    const Case cases[] = {
        {"as asked", 15, 640, 480, {15, 640, 480, 172800, 1}},
        {"fps 0 records at 20", 0, 640, 480, {20, 640, 480, 172800, 1}},
        {"width 0 takes the camera's size", 10, 0, 480, {10, 800, 600, 172800, 1}},
    };
    for (const Case& c : cases) {
        // The first argument is what the fake engine will answer. The reset also empties the log,
        // which is compared whole for each case.
        fake.reset(0, "", L"");
        EXPECT_EQ(engine.Start(camera, path, c.fps, 172800, c.width, c.height), 0) << c.name;
        int got[5];
        fake.params(got);
        EXPECT_EQ(std::vector<int>(got, got + 5), std::vector<int>(c.expected, c.expected + 5)) << c.name;
        EXPECT_EQ(std::string(fake.log()), "InitEncodeParams\nStartEncode " + platform::WideToUtf8(path) + "\n");
    }
    fake.reset(-2, "", L"");
    EXPECT_EQ(engine.Start(camera, path, 15, 115200, 640, 480), -2) << "the engine's refusal";
    // The fake engine is still set to answer -2, so the -1 here and below shows that bad arguments
    // are refused before its answer counts.
    EXPECT_EQ(engine.Start(std::shared_ptr<ICameraController>(), path, 15, 115200, 640, 480), -1)
        << "no controller";
    EXPECT_EQ(engine.Start(camera, L"", 15, 115200, 640, 480), -1) << "no path";
}

// A picture of the recording's shape is resized to its size; one of another
// shape (a 16:9 camera recorded at 4:3, a turned view) is fitted inside it,
// its own shape kept between black bars, never stretched.
TEST_F(BoundEngineTest, PicturesAreResizedToTheRecordingSize)
{
    struct Case {
        const char* name;
        cv::Mat picture;
        cv::Rect inside;  // where it lands in the 640 x 480 recording
    };
    const cv::Mat wide = Picture();
    cv::Mat turned;
    cv::rotate(wide, turned, cv::ROTATE_90_CLOCKWISE);
    cv::Mat sameShape;
    // 1280 x 960 is 4:3 like the recording, so this picture fills it without bars.
    cv::resize(wide, sameShape, cv::Size(1280, 960), 0, 0, cv::INTER_NEAREST);
    // The wide picture scales to 640 x 360, as 640 * 720 / 1280 = 360, which leaves (480 - 360) /
    // 2 = 60 rows above. The turned one, 720 x 1280, scales to 270 x 480, which leaves (640 - 270)
    // / 2 = 185 columns on the left.
    const Case cases[] = {
        {"the recording's shape", sameShape, cv::Rect(0, 0, 640, 480)},
        {"wider: bars above and below", wide, cv::Rect(0, 60, 640, 360)},
        {"turned: bars left and right", turned, cv::Rect(185, 0, 270, 480)},
    };
    ASSERT_EQ(engine.Start(camera, L"/tmp/unused.mp4", 15, 115200, 640, 480), 0);
    // The buffer is 16 bytes larger than a picture, so the count returned must be the picture's
    // size and not the buffer's.
    std::vector<unsigned char> bytes(640 * 480 * 3 + 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripts[L""].frame = c.picture;
        ASSERT_EQ(fake.pull(bytes.data(), static_cast<int>(bytes.size())), 640 * 480 * 3);
        // The comparison is byte for byte, so the black ground, the place and the linear
        // interpolation must all match what the binding does.
        cv::Mat expected(480, 640, CV_8UC3, cv::Scalar::all(0));
        cv::resize(c.picture, expected(c.inside), c.inside.size(), 0, 0, cv::INTER_LINEAR);
        EXPECT_EQ(std::memcmp(bytes.data(), expected.data, 640 * 480 * 3), 0);
    }
    // A grey camera picture comes as BGR too.
    cv::Mat grey(480, 640, CV_8UC1, cv::Scalar(77));
    scripts[L""].frame = grey;
    // One channel would give 307200 bytes; the three of BGR give 921600. The first and last byte
    // are then checked for the grey value.
    ASSERT_EQ(fake.pull(bytes.data(), static_cast<int>(bytes.size())), 640 * 480 * 3);
    EXPECT_EQ(bytes[0], 77);
    EXPECT_EQ(bytes[640 * 480 * 3 - 1], 77);
    engine.Stop();
}

TEST_F(BoundEngineTest, AnEmptyDisplayIsWaitedForWithinTheBound)
{
    ASSERT_EQ(engine.Start(camera, L"/tmp/unused.mp4", 15, 115200, 64, 48), 0);
    std::vector<unsigned char> bytes(64 * 48 * 3);
    const int n = static_cast<int>(bytes.size());

    auto t0 = Clock::now();
    // The fake reports a null picture from the binding as -1.
    EXPECT_EQ(fake.pull(bytes.data(), n), -1) << "no picture yet: null";
    auto waited = Clock::now() - t0;
    // The lower bound proves that the callback waited for a picture instead of giving up at once;
    // the upper one leaves 1.5 seconds for a busy machine.
    EXPECT_GE(waited, CRecordEngine::kPictureWait);
    EXPECT_LT(waited, CRecordEngine::kPictureWait + std::chrono::milliseconds(1500));

    scripts[L""].frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar(1, 2, 3));
    EXPECT_EQ(fake.pull(bytes.data(), n), n);
    // An empty display after a first picture does not end the video: the binding hands out the
    // picture it kept.
    scripts[L""].frame = cv::Mat();
    EXPECT_EQ(fake.pull(bytes.data(), n), n) << "the last picture again";
    EXPECT_EQ(bytes[2], 3);

    // Stop ends the wait at once.
    std::future<int> pulled = std::async(std::launch::async, [&] { return fake.pull(bytes.data(), n); });
    // Gives the other thread time to get into its wait before Stop is called.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    t0 = Clock::now();
    engine.Stop();
    EXPECT_EQ(pulled.wait_for(std::chrono::milliseconds(500)), std::future_status::ready);
    EXPECT_EQ(pulled.get(), n);
}

TEST_F(BoundEngineTest, AControllerDroppedMidRecordingEndsTheVideo)
{
    scripts[L""].frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    ASSERT_EQ(engine.Start(camera, L"/tmp/unused.mp4", 15, 115200, 64, 48), 0);
    std::vector<unsigned char> bytes(64 * 48 * 3);
    EXPECT_EQ(fake.pull(bytes.data(), static_cast<int>(bytes.size())), 64 * 48 * 3);
    // This was the test's only reference. The -1 that follows shows that the binding does not keep
    // the camera alive, and that the kept picture is not repeated once the camera is gone, as it
    // is for an empty display.
    camera.reset();
    EXPECT_EQ(fake.pull(bytes.data(), static_cast<int>(bytes.size())), -1);
    engine.Stop();
}

TEST_F(BoundEngineTest, TheCallbackReturnsWhileTheGuiThreadIsBlocked)
{
    scripts[L""].frame = Picture();
    ASSERT_EQ(engine.Start(camera, L"/tmp/unused.mp4", 15, 115200, 320, 240), 0);
    std::vector<unsigned char> bytes(320 * 240 * 3);
    // This thread waits without dispatching anything.
    std::future<int> pulled = std::async(std::launch::async, [&] {
        return fake.pull(bytes.data(), static_cast<int>(bytes.size()));
    });
    // No Qt event is dispatched during this wait, so a callback that needed the GUI thread to
    // fetch its picture would run into the five seconds.
    ASSERT_EQ(pulled.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(pulled.get(), 320 * 240 * 3);
    engine.Stop();
}

TEST_F(RecordEngineTest, TheRealEngineRecordsH264AtTheAskedSize)
{
    CRecordEngine engine(REAL_ENCODRA_FOLDER);
    ASSERT_NO_FATAL_FAILURE(BindRealEngine(engine));
    auto camera = Camera();
    scripts[L""].frame = Picture();
    const std::string file = folder.file("two seconds.mp4");
    ASSERT_EQ(engine.Start(camera, platform::Utf8ToWide(file), 15, 400000, 640, 480), 0);
    // An event loop instead of a sleep keeps timers and queued calls working during the two
    // seconds. At 15 frames per second that is about 30 slots, but the test asks only for more
    // than none, so a slow machine still passes.
    QEventLoop wait;
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    wait.exec();
    // The recording must be stopped before the file is read.
    EXPECT_EQ(engine.Stop(), 0);
    const probe::MediaReport report = probe::ReadMedia(file);
    ASSERT_TRUE(report.opened) << report.error;
    bool video = false;
    for (const probe::StreamReport& s : report.streams) {
        // Other streams, such as sound, are passed over. The flag is needed because a file without
        // video would otherwise skip every check in the loop and pass.
        if (s.type != AVMEDIA_TYPE_VIDEO)
            continue;
        video = true;
        EXPECT_EQ(s.codec, "h264");
        EXPECT_EQ(s.width, 640);
        EXPECT_EQ(s.height, 480);
        EXPECT_GT(s.frames, 0);
        EXPECT_EQ(s.decodeErrors, 0);
    }
    EXPECT_TRUE(video);
}

// A view turned a quarter, recorded at the camera's configured size through
// the real engine: a square and a circle of a decoded frame keep their
// proportions at every turn.
TEST_F(RecordEngineTest, ATurnedViewRecordsInItsOwnShape)
{
    CRecordEngine engine(REAL_ENCODRA_FOLDER);
    ASSERT_NO_FATAL_FAILURE(BindRealEngine(engine));
    // Chosen before Start: libx264 is a software encoder, so the test does not depend on the
    // machine's graphics hardware.
    engine.SetVideoCodec("libx264");
    const cv::Size size(1280, 720);
    for (const int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE(turn);
        auto camera = Camera();
        scripts[L""].frame = testsupport::SquareAndCircle(size, turn);
        const std::string file = folder.file("turned " + std::to_string(turn) + ".mp4");
        ASSERT_EQ(engine.Start(camera, platform::Utf8ToWide(file), 15, 2000000, size.width, size.height), 0);
        // Stop follows Start at once; even so the file must hold at least one picture, or grey
        // stays empty below.
        EXPECT_EQ(engine.Stop(), 0);
        cv::Mat grey;
        const probe::MediaReport report =
            probe::ReadMedia(file, [&](const probe::StreamReport& stream, const AVFrame& frame, AVRational) {
                // Only the first video picture is measured; once grey is filled, later ones are
                // skipped.
                if (stream.type != AVMEDIA_TYPE_VIDEO || !grey.empty())
                    return;
                std::vector<uint8_t> bgr = probe::FrameToBgr(frame);
                // A failure here leaves only the callback; grey then stays empty and the assertion
                // after the reading ends the test.
                ASSERT_EQ(bgr.size(), size_t(size.area()) * 3);
                // The matrix only wraps the vector's bytes, which are gone when the callback
                // returns; the conversion writes grey into memory of its own.
                cv::cvtColor(cv::Mat(size, CV_8UC3, bgr.data()), grey, cv::COLOR_BGR2GRAY);
            });
        ASSERT_TRUE(report.opened) << report.error;
        ASSERT_FALSE(grey.empty());
        const testsupport::ShapeProportions p = testsupport::MeasureShapes(grey);
        ASSERT_TRUE(p.found);
        std::printf("MP4, turned %3d: square %dx%d (%.3f), circle %dx%d (%.3f)\n", turn, p.squareSize.width,
                    p.squareSize.height, p.square, p.circleSize.width, p.circleSize.height, p.circle);
        // Both proportions are width to height. A quarter-turned 720 x 1280 view stretched over
        // 1280 x 720 would give about 3.16 for the square, far outside the 0.04 allowed.
        EXPECT_NEAR(p.square, 1.0, 0.04);
        EXPECT_NEAR(p.circle, 1.0, 0.04);
    }
}

// A printed page on the desk, filmed at 1080p30 and recorded at the default
// quality (its step scaled to the size and rate), is readable: its decoded
// pictures come within 30 dB PSNR of what the camera gave. One second of
// pictures, the shortest recording.
TEST_F(RecordEngineTest, A1080pPageAtTheDefaultQualityIsReadable)
{
    CRecordEngine engine(REAL_ENCODRA_FOLDER);
    ASSERT_NO_FATAL_FAILURE(BindRealEngine(engine));
    engine.SetVideoCodec("libx264");
    const cv::Size size(1920, 1080);
    const cv::Mat page = deskscene::Frame(
        size, deskscene::RotatedQuad(cv::Point2f(960, 540), cv::Size2f(1450, 1020), -2.0f));
    auto camera = Camera();
    scripts[L""].frame = page;
    // Worked out from the default setting for this size and rate; the 30 must be the same rate
    // that Start is given.
    const int bitRate = RecordingBitRate(SettingsRecord().BitRate, size.width, size.height, 30);
    const std::string file = folder.file("page.mp4");
    ASSERT_EQ(engine.Start(camera, platform::Utf8ToWide(file), 30, bitRate, size.width, size.height), 0);
    EXPECT_EQ(engine.Stop(), 0);

    std::vector<double> psnr;
    const probe::MediaReport report =
        probe::ReadMedia(file, [&](const probe::StreamReport& stream, const AVFrame& frame, AVRational) {
            if (stream.type != AVMEDIA_TYPE_VIDEO)
                return;
            std::vector<uint8_t> bgr = probe::FrameToBgr(frame);
            ASSERT_EQ(bgr.size(), page.total() * 3);
            // The camera shows one unchanging page, so each decoded picture can be compared with
            // the same original.
            psnr.push_back(cv::PSNR(cv::Mat(size, CV_8UC3, bgr.data()), page));
        });
    ASSERT_TRUE(report.opened) << report.error;
    // Must come before the minimum is taken, since min_element on an empty vector returns an
    // iterator that may not be read.
    ASSERT_FALSE(psnr.empty()) << "a busy machine skips slots, never the first";
    const double worst = *std::min_element(psnr.begin(), psnr.end());
    std::printf("1080p30 page at %d bits per second: %zu pictures, PSNR %.1f dB to %.1f dB\n", bitRate,
                psnr.size(), worst, *std::max_element(psnr.begin(), psnr.end()));
    // The worst picture decides, not the average, so a single blurred one fails the test.
    EXPECT_GE(worst, 30.0);
}

} // namespace
} // namespace fakes
