/*
 * Checks how the controller CCorvilClass sets up, starts, stops and deletes a main and an optional
 * second video source, and how it ties them to the display it creates. Most tests hand it a
 * factory of fake sources that write every logged call into one shared list, so an expected Log
 * proves the order across both sources. A test queues its source plans before making the
 * controller, empties the log of set-up calls with Take(), acts, and compares what came after.
 * Others show pictures or let a fake source produce frames on a thread to check sizes, crop
 * rectangles and recording. The last two run real source classes on simulated cameras.
 */
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera/CorvilClass.h"
#include "camera/capture/CaptureTestSupport.h"
#include "camera/capture/FakeDevice.h"
#include "camera/capture/KoltStreamerData.h"
#include "camera/capture/TcpRemoteData.h"
#include "camera/capture/USBCamra.h"
#include "camera/display/DisplayTestSupport.h"
#include "camera/display/Pictures.h"
#include "camera/recording/AsfReadback.h"
#include "platform/TextCodec.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

using displaytest::Gradient;
using displaytest::Same;

namespace {

// How the next source a controller makes behaves.
struct SourcePlan {
    // Any success code counts as set up, S_FALSE included, and the controller has to hand the
    // exact code on to its caller.
    HRESULT setup = S_OK;
    bool run = true;
    int width = 640, height = 480;  // what GetCurrentResolution answers
    bool produce = false;           // running, it writes frames into its sink
};

// The sources' calls in order, each as "<source> <operation>", sources
// named A, B, C ... as they are made.
struct Calls {
    // Calls can come from a thread other than the test's, as when a worker drops the last
    // reference to a controller and its sources are stopped and deleted there.
    std::mutex lock;
    std::vector<std::string> log;
    void Add(const std::string& call)
    {
        std::lock_guard guard(lock);
        log.push_back(call);
    }
    // Hands out the log and leaves it empty, so each comparison sees only the calls since the
    // previous Take().
    std::vector<std::string> Take()
    {
        std::lock_guard guard(lock);
        return std::exchange(log, {});
    }
};

// The state goes from not set up to stopped on a successful SetupVideo, to running on Run and back
// to stopped on Stop. The log is held by reference and written even by the destructor, so it must
// outlive every source.
class FakeSource final : public CVideoBaseClass {
public:
    FakeSource(std::string name, SourcePlan plan, Calls& calls) : m_name(std::move(name)), m_plan(plan), m_calls(calls)
    {
    }
    ~FakeSource() override
    {
        // The producer uses this object's members and must have ended before they go; destroying a
        // thread that is still joinable would end the program.
        StopProducing();
        m_calls.Add(m_name + " deleted");
    }

    HRESULT SetupVideo(const wchar_t* id1, const wchar_t* id2, const wchar_t*, QObject*, bool stillPin,
                       int) override
    {
        m_calls.Add(m_name + " SetupVideo " + platform::WideToUtf8(id1) + " " + platform::WideToUtf8(id2) +
                    (stillPin ? " still" : ""));
        if (SUCCEEDED(m_plan.setup))
            m_state = SOURCE_STOPPED;
        return m_plan.setup;
    }
    void SetFrameSink(CFrameBuffer* sink) override
    {
        // Only whether a sink was given is logged; tests that care which buffer it is compare
        // sink_ itself.
        m_calls.Add(m_name + " SetFrameSink " + (sink ? "set" : "null"));
        sink_ = sink;
    }
    bool Run() override
    {
        m_calls.Add(m_name + " Run");
        // A refusal is logged as a call but leaves the state as it was and starts no thread.
        if (!m_plan.run)
            return false;
        m_state = SOURCE_RUNNING;
        // A second Run while producing keeps the thread it has, since assigning over a joinable
        // one would end the program.
        if (m_plan.produce && sink_ && !m_producer.joinable()) {
            // StopProducing leaves this set, so without the reset a restarted producer would
            // return at once.
            m_stop = false;
            m_producer = std::thread([this] { Produce(); });
        }
        return true;
    }
    bool Stop() override
    {
        m_calls.Add(m_name + " Stop");
        // Waits for the thread, so no frame is written into the sink after Stop has returned.
        StopProducing();
        if (m_state == SOURCE_RUNNING)
            m_state = SOURCE_STOPPED;
        // Stopping a source that is already stopped succeeds; only one that was never set up
        // answers false.
        return m_state != SOURCE_NOT_SET_UP;
    }
    int GetState() override { return m_state; }
    HRESULT SetResolution(int width, int height) override
    {
        // Logged and nothing more: the size reported and produced stays the plan's, whatever is
        // asked for here.
        m_calls.Add(m_name + " SetResolution " + std::to_string(width) + " " + std::to_string(height));
        return S_OK;
    }
    void GetCurrentResolution(int* width, int* height) override
    {
        *width = m_plan.width;
        *height = m_plan.height;
    }
    void SetRotation(int angle) override { m_calls.Add(m_name + " SetRotation " + std::to_string(angle)); }

    CFrameBuffer* sink_ = nullptr;

private:
    // Offers the same gradient whenever the buffer is free and otherwise looks again after 200
    // microseconds. The thread reads sink_ without a lock, so the sink may be changed only while
    // it is stopped; ShowVideo keeps to this by stopping the sources first.
    void Produce()
    {
        const cv::Mat frame = Gradient(m_plan.width, m_plan.height);
        while (!m_stop)
            if (sink_->IsFree())
                sink_->SetData(frame.data, static_cast<int>(frame.total() * 3), frame.cols, frame.rows,
                               SUBTYPE_PACKED_BGR24);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    void StopProducing()
    {
        // The flag has to be set before the join, or the loop would never end. With no thread
        // running, both steps are harmless, so the destructor may follow an earlier Stop.
        m_stop = true;
        if (m_producer.joinable())
            m_producer.join();
    }

    std::string m_name;
    SourcePlan m_plan;
    Calls& m_calls;
    int m_state = SOURCE_NOT_SET_UP;
    std::atomic<bool> m_stop{false};
    std::thread m_producer;
};

// Makes fake sources by plan (the default plan when none is left) and keeps
// the last one made of each name for the test to look at.
struct Sources {
    Calls calls;
    std::deque<SourcePlan> plans;
    int made = 0;
    std::vector<FakeSource*> all;  // valid while the controller keeps them

    CCorvilClass::SourceFactory Factory()
    {
        // The function keeps a pointer to this object, so Sources must stay in place for as long
        // as a controller may ask for a source. The requested kind is ignored.
        return [this](int) -> std::unique_ptr<CVideoBaseClass> {
            SourcePlan plan;
            if (!plans.empty()) {
                plan = plans.front();
                plans.pop_front();
            }
            // The letters run on through a whole test and do not restart with a new controller: if
            // two sources were made before, the next one is C.
            auto source = std::make_unique<FakeSource>(std::string(1, static_cast<char>('A' + made++)), plan, calls);
            all.push_back(source.get());
            return source;
        };
    }
};

using Log = std::vector<std::string>;

// The fake windows and the sources are members and so outlive the controllers made inside a test
// body, whose destructors still log calls and close windows.
class Controller : public ::testing::Test {
protected:
    std::shared_ptr<CCorvilClass> Make() { return std::make_shared<CCorvilClass>(1, 0, sources.Factory()); }

    displaytest::FakeWindows windows;
    Sources sources;
    // 640 by 480 with its corner away from the origin, so a mix-up of position and size would
    // show.
    const RECT kRect{10, 20, 650, 500};
};

TEST_F(Controller, ShowVideoSetsTheCameraUpAndConnectsItToANewDisplay)
{
    auto controller = Make();
    EXPECT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", true, kRect), S_OK);
    // Stop comes first even on a source that was never set up. The sink is cleared and then set
    // again once the new display has a buffer to offer.
    EXPECT_EQ(sources.calls.Take(), (Log{"A Stop", "A SetupVideo 3C4D A514 still", "A SetFrameSink null",
                                         "A SetFrameSink set"}));
    // Held weakly, so the test does not keep the old display alive when it checks below that it
    // has gone.
    const std::weak_ptr<CShowVideoPro> first = controller->Display();
    ASSERT_NE(first.lock(), nullptr);
    EXPECT_EQ(sources.all[0]->sink_, &first.lock()->incomingBuffers[0]);
    EXPECT_EQ(controller->displayRect, kRect);
    EXPECT_EQ(windows.made.back()->rect, kRect);

    // Set on the controller after the first display was made; the next ShowVideo has to pass it on
    // to the new display.
    controller->frameRateLimit = 15;
    ASSERT_EQ(controller->ShowSecondVideo(L"1E4E", L"012D", RECT{0, 0, 160, 120}), S_OK);
    sources.calls.Take();
    EXPECT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    // Both sources are stopped and taken off the old display before either is joined to the new
    // one. Only the main camera is set up again; the second keeps its set-up.
    EXPECT_EQ(sources.calls.Take(),
              (Log{"A Stop", "B Stop", "A SetupVideo 3C4D A514", "A SetFrameSink null", "B SetFrameSink null",
                   "A SetFrameSink set", "B SetFrameSink set"}));
    const std::shared_ptr<CShowVideoPro> second = controller->Display();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(sources.all[0]->sink_, &second->incomingBuffers[0]);
    EXPECT_EQ(sources.all[1]->sink_, &second->incomingBuffers[1]);
    EXPECT_EQ(second->frameRateLimit, 15);
    EXPECT_TRUE(windows.made.front()->destroyed) << "the old display and its window went";
}

TEST_F(Controller, ShowVideoFailures)
{
    {
        SCOPED_TRACE("the camera refuses to be set up");
        // The camera's own error code must come back unchanged, not as a general E_FAIL.
        sources.plans = {SourcePlan{.setup = static_cast<HRESULT>(0x80070002u)}};
        auto controller = Make();
        EXPECT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), static_cast<HRESULT>(0x80070002u));
        EXPECT_EQ(controller->MainSource(), nullptr);
        EXPECT_EQ(controller->Display(), nullptr);
        sources.calls.Take();
        controller->SetResolution(1280, 720);
        EXPECT_EQ(sources.calls.Take(), (Log{"B SetResolution 1280 720"})) << "a fresh source, not set up";
    }
    {
        SCOPED_TRACE("no window can be made");
        testsupport::RecordingNotifier notifier;
        // Hides the fixture's windows for this block and refuses to make any, so the display
        // exists but has no window.
        displaytest::FakeWindows none(true);
        auto controller = Make();
        sources.calls.Take();
        EXPECT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), E_FAIL);
        EXPECT_NE(controller->Display(), nullptr) << "the display stays";
        // The source is C because the block above used up A and B. It is never given a buffer, as
        // there is no window to show frames in.
        EXPECT_EQ(sources.calls.Take().back(), "C SetFrameSink null") << "set up, with no sink";
        EXPECT_EQ(notifier.shown.size(), 1u);
    }
    {
        SCOPED_TRACE("no source can be made");
        // A factory may return null, and the controller has to answer each call below without a
        // source.
        CCorvilClass controller(1, kSourceCameraModule, [](int) { return std::unique_ptr<CVideoBaseClass>(); });
        EXPECT_EQ(controller.ShowVideo(nullptr, L"", L"", false, kRect), E_FAIL);
        EXPECT_EQ(controller.MainSource(), nullptr);
        EXPECT_FALSE(controller.Run());
        // Starting from -1 proves that zeros are written and the outputs not simply left alone.
        int w = -1, h = -1;
        controller.GetCurrentResolution(&w, &h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
}

TEST_F(Controller, SecondVideoFailuresLeaveNoSecondSource)
{
    struct Case {
        const char* name;
        bool display;
        bool mainRunning;
        SourcePlan second;
    };
    // Each case fails at a different step: before there is a display, during set-up, and at the
    // start that a running main camera requires at once.
    const Case cases[] = {
        {"no display", false, false, {}},
        {"set-up refused", true, false, {.setup = E_FAIL}},
        {"refuses to run beside a running camera", true, true, {.run = false}},
    };
    for (const Case& c : cases) {
        // Plans are used in the order the sources are made: the first for the main camera, the
        // second for the one beside it.
        sources.plans = {SourcePlan{}, c.second};
        auto controller = Make();
        if (c.display) {
            ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK) << c.name;
        }
        if (c.mainRunning) {
            ASSERT_TRUE(controller->Run()) << c.name;
        }
        EXPECT_EQ(controller->ShowSecondVideo(L"1E4E", L"012D", RECT{0, 0, 160, 120}), E_FAIL) << c.name;
        EXPECT_EQ(controller->SecondSource(), nullptr) << c.name;
        if (c.display) {
            RECT box;
            // A failed second camera must also take its inset box off the display, or an empty
            // frame would stay in the picture.
            EXPECT_FALSE(controller->Display()->GetSubImageRect(&box)) << c.name;
        }
        sources.calls.Take();
        // A case that fails early can leave plans unused; they would otherwise go to the next
        // controller's sources.
        sources.plans.clear();
    }
}

TEST_F(Controller, SecondVideoBesideAStoppedCameraRunsWithTheNextRun)
{
    sources.plans = {SourcePlan{}, SourcePlan{.setup = S_FALSE}};
    auto controller = Make();
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    sources.calls.Take();
    // The corners are given the wrong way round. They are put in order as 10, 10, 170, 130, and
    // the size asked of the camera is 170 - 10 = 160 by 130 - 10 = 120.
    EXPECT_EQ(controller->ShowSecondVideo(L"1E4E", L"012D", RECT{170, 130, 10, 10}), S_FALSE);
    EXPECT_EQ(sources.calls.Take(), (Log{"B SetResolution 160 120", "B SetupVideo 1E4E 012D", "B SetFrameSink set"}))
        << "the box's size is asked of the camera; it does not run yet";
    RECT box;
    ASSERT_TRUE(controller->Display()->GetSubImageRect(&box));
    EXPECT_EQ(box, (RECT{10, 10, 170, 130}));

    EXPECT_TRUE(controller->Run());
    // The second camera goes first both when starting and when stopping.
    EXPECT_EQ(sources.calls.Take(), (Log{"B Run", "A Run"}));
    EXPECT_TRUE(controller->Stop());
    EXPECT_EQ(sources.calls.Take(), (Log{"B Stop", "A Stop"}));
}

TEST_F(Controller, RunClosesASecondCameraThatDoesNotStart)
{
    sources.plans = {SourcePlan{}, SourcePlan{.run = false}};
    auto controller = Make();
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    ASSERT_EQ(controller->ShowSecondVideo(L"1E4E", L"012D", RECT{0, 0, 160, 120}), S_OK);
    sources.calls.Take();
    EXPECT_TRUE(controller->Run());
    // The second camera is tried first; when it refuses it is stopped and deleted, and the main
    // camera still starts, so Run as a whole succeeds.
    EXPECT_EQ(sources.calls.Take(), (Log{"B Run", "B Stop", "B deleted", "A Run"}));
    EXPECT_EQ(controller->SecondSource(), nullptr);
    RECT box;
    EXPECT_FALSE(controller->Display()->GetSubImageRect(&box));

    // A controller that has never shown a video has nothing set up, so both calls answer false.
    CCorvilClass empty(1, 0, sources.Factory());
    EXPECT_FALSE(empty.Run());
    EXPECT_FALSE(empty.Stop());
}

TEST_F(Controller, RotationTakesMultiplesOfNinetyAsZeroToTwoSeventy)
{
    struct Case {
        int angle;
        int stored;
        Log calls;
    };
    // The cases run in order on one controller. 45 is no multiple of 90 and is ignored, which
    // leaves the 90 before it. 450 - 360 = 90 is passed on again although nothing changes, and -90
    // + 360 gives 270.
    const Case cases[] = {
        {90, 90, {"A SetRotation 90"}},
        {45, 90, {}},
        {450, 90, {"A SetRotation 90"}},
        {-90, 270, {"A SetRotation 270"}},
        {-360, 0, {"A SetRotation 0"}},
    };
    auto controller = Make();
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    const cv::Mat picture = Gradient(40, 30);
    for (const Case& c : cases) {
        sources.calls.Take();
        controller->SetRotation(c.angle);
        EXPECT_EQ(controller->rotation, c.stored) << c.angle;
        EXPECT_EQ(sources.calls.Take(), c.calls) << c.angle;
        // A picture is fed after each turn because the size check below needs a frame turned the
        // new way.
        ASSERT_TRUE(displaytest::Show(*controller->Display(), picture));
        const cv::Size expected = c.stored % 180 == 0 ? cv::Size(40, 30) : cv::Size(30, 40);
        EXPECT_EQ(controller->GetFrame().size(), expected) << c.angle << ": the display turns the same way";
    }
}

// The frame as shown and saved: the camera's size less the cut margins,
// across and down swapped by a quarter turn.
TEST_F(Controller, ShownSizeIsTheCameraFrameCutAndTurned)
{
    struct Case {
        int rotation;
        int margins[4];  // left, top, right, bottom; -1: none
        cv::Size shown;
    };
    // The margins belong to the camera's frame and come off before the turn: 1280 - 40 = 1240 by
    // 720 - 20 = 700, which a quarter turn makes 700 by 1240. Cutting after the turn would give
    // 680 by 1260.
    const Case cases[] = {
        {0, {-1, -1, -1, -1}, {1280, 720}},
        {90, {-1, -1, -1, -1}, {720, 1280}},
        {180, {-1, -1, -1, -1}, {1280, 720}},
        {270, {-1, -1, -1, -1}, {720, 1280}},
        {0, {40, 20, 0, 0}, {1240, 700}},
        {90, {40, 20, 0, 0}, {700, 1240}},
    };
    sources.plans = {SourcePlan{.width = 1280, .height = 720}};
    auto controller = Make();
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    for (const Case& c : cases) {
        controller->SetRotation(c.rotation);
        // Margins are set in every case, with -1 for none, so nothing stays over from the case
        // before.
        controller->Display()->SetCutMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        int width = 0, height = 0;
        controller->GetShownSize(&width, &height);
        EXPECT_EQ(cv::Size(width, height), c.shown) << c.rotation << " " << c.margins[0];
    }
}

TEST_F(Controller, SelectionRectScalesTheCropRectangleToCameraPixels)
{
    struct Case {
        const char* name;
        int rotation;
        cv::Size camera;
        cv::Size fed;  // the frame before it is turned
        RECT crop;
        RECT expected;
    };
    // The factor is the camera's size over the shown frame's, both turned. For the third case the
    // fed 640 by 360 becomes 360 by 640 and the camera 720 by 1280, so both factors are 2 and 360,
    // 640 becomes 720, 1280. The result stays in turned coordinates; it is not turned back to the
    // sensor's.
    const Case cases[] = {
        {"upright, half size", 0, {1280, 960}, {640, 480}, {100, 50, 300, 250}, {200, 100, 600, 500}},
        {"half turn", 180, {1280, 960}, {640, 480}, {100, 50, 300, 250}, {200, 100, 600, 500}},
        {"quarter turn, the whole view", 90, {1280, 720}, {640, 360}, {0, 0, 360, 640}, {0, 0, 720, 1280}},
        {"three quarters", 270, {1280, 720}, {640, 360}, {36, 64, 180, 320}, {72, 128, 360, 640}},
    };
    for (const Case& c : cases) {
        sources.plans = {SourcePlan{.width = c.camera.width, .height = c.camera.height}};
        auto controller = Make();
        // The result needs a display, a crop rectangle and a frame. They are added one at a time,
        // and each refusal before the last must leave these -1 values untouched.
        RECT out{-1, -1, -1, -1};
        EXPECT_FALSE(controller->GetSelectionRect(&out)) << c.name << ": no display";
        ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK) << c.name;
        controller->SetRotation(c.rotation);
        EXPECT_FALSE(controller->GetSelectionRect(&out)) << c.name << ": no crop rectangle";
        ASSERT_TRUE(controller->Display()->SetTrackRect(c.crop.left, c.crop.top, c.crop.right, c.crop.bottom, false));
        EXPECT_FALSE(controller->GetSelectionRect(&out)) << c.name << ": no frame";
        EXPECT_EQ(out, (RECT{-1, -1, -1, -1})) << c.name;
        ASSERT_TRUE(displaytest::Show(*controller->Display(), Gradient(c.fed.width, c.fed.height))) << c.name;
        ASSERT_TRUE(controller->GetSelectionRect(&out)) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        sources.plans.clear();
    }
}

TEST_F(Controller, DestructorStopsTheSourcesBeforeTheDisplayGoes)
{
    auto controller = Make();
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    ASSERT_EQ(controller->ShowSecondVideo(L"1E4E", L"012D", RECT{0, 0, 160, 120}), S_OK);
    // A weak reference, so that the controller's end is also the display's.
    const std::weak_ptr<CShowVideoPro> display = controller->Display();
    sources.calls.Take();
    controller.reset();
    // The second source goes completely before the main one is touched. The main one is stopped
    // before its sink is cleared, so no frame can be on its way into a display that is being
    // destroyed.
    EXPECT_EQ(sources.calls.Take(), (Log{"B Stop", "B deleted", "A Stop", "A SetFrameSink null", "A deleted"}));
    EXPECT_TRUE(display.expired());
    EXPECT_TRUE(windows.made.back()->destroyed);
}

TEST_F(Controller, RecordsWhatTheDisplayShowsUntilStopped)
{
    testsupport::TempDir dir;
    const std::wstring first = platform::Utf8ToWide(dir.file("first.asf"));
    const std::wstring second = platform::Utf8ToWide(dir.file("second.wmv"));
    sources.plans = {SourcePlan{.produce = true}};
    auto controller = Make();
    // Both calls answer E_POINTER when what they need is absent: a display for starting, a running
    // recording for stopping.
    EXPECT_EQ(controller->StartRecord(first.c_str(), 320, 240, 15, 400000), E_POINTER) << "no display";
    EXPECT_EQ(controller->StopRecord(), E_POINTER) << "no recording";
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
    EXPECT_EQ(controller->StopRecord(), E_POINTER) << "no recording";
    ASSERT_TRUE(controller->Run());
    const std::shared_ptr<CShowVideoPro> display = controller->Display();
    // Recording takes what the display shows, so the first frame must have arrived, or the luma
    // check below could meet an empty picture.
    ASSERT_TRUE(capturetest::WaitUntil([&] { return !display->GetFrame().empty(); }, capturetest::kPatience));

    // The first recording lies between its start and the second's: at least
    // from when its start returned to when the second was asked, at most
    // from before its start to after the second's.
    const auto outerStart = std::chrono::steady_clock::now();
    ASSERT_EQ(controller->StartRecord(first.c_str(), 320, 240, 15, 400000), S_OK);
    const auto innerStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(display->recording);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto innerEnd = std::chrono::steady_clock::now();
    // No StopRecord in between: starting a recording has to finish the one that runs, and the
    // first file is read back below as proof.
    ASSERT_EQ(controller->StartRecord(second.c_str(), 160, 120, 15, 400000), S_OK) << "the first one ends";
    const auto seconds = [](auto span) { return std::chrono::duration<double>(span).count(); };
    const double least = seconds(innerEnd - innerStart);
    const double most = seconds(std::chrono::steady_clock::now() - outerStart);
    EXPECT_EQ(controller->StopRecord(), S_OK);
    EXPECT_FALSE(display->recording);
    EXPECT_EQ(controller->StopRecord(), E_POINTER);

    const recordtest::Readback r = recordtest::Read(dir.file("first.asf"));
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.format, "asf");
    ASSERT_GE(r.streams.size(), 1u);
    EXPECT_EQ(r.streams[0].codec, AV_CODEC_ID_WMV2);
    EXPECT_EQ(r.streams[0].width, 320);
    EXPECT_EQ(r.streams[0].height, 240);
    // The slack of 0.35 s is about five frames at 15 a second, so a 1.2 s recording may read back
    // as short as about 0.85 s.
    EXPECT_GE(r.duration, least - 0.35);
    EXPECT_LE(r.duration, most + 0.35);
    // The fake camera's gradient (4:3, as the recording) fills the frame.
    ASSERT_EQ(r.firstLuma.size(), cv::Size(320, 240));
    cv::Scalar mean, deviation;
    cv::meanStdDev(r.firstLuma, mean, deviation);
    EXPECT_GT(deviation[0], 20) << "the camera's picture, not a black frame";
    EXPECT_EQ(recordtest::Read(dir.file("second.wmv")).format, "asf");

    {
        SCOPED_TRACE("a recording that cannot start leaves nothing recording");
        // The folder does not exist, so the file cannot be created; the failed start must not
        // leave the display marked as recording.
        EXPECT_EQ(controller->StartRecord(platform::Utf8ToWide(dir.file("missing/a.asf")).c_str(), 320, 240, 15, 0),
                  E_FAIL);
        EXPECT_FALSE(display->recording);
        EXPECT_EQ(controller->StopRecord(), E_POINTER);
    }
    {
        SCOPED_TRACE("a new display and the controller's end stop a recording first");
        ASSERT_EQ(controller->StartRecord(first.c_str(), 320, 240, 15, 0), S_OK);
        // The test still holds the old display, so the recording has to be ended by ShowVideo
        // itself and not by the display's destruction.
        ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
        EXPECT_EQ(controller->StopRecord(), E_POINTER);
        EXPECT_EQ(recordtest::Read(dir.file("first.asf")).format, "asf");
        ASSERT_EQ(controller->StartRecord(second.c_str(), 320, 240, 15, 0), S_OK);
        // Without a StopRecord, the controller's end must still finish the file, or it could not
        // be read back as asf.
        controller.reset();
        EXPECT_EQ(recordtest::Read(dir.file("second.wmv")).format, "asf");
    }
}

TEST_F(Controller, LastOwnerMayBeAWorkerAskingForFramesWhileTheyFlow)
{
    // Several rounds, because which thread lets go last is a matter of timing; automatic cutting
    // is on in every other round.
    for (int round = 0; round < 6; ++round) {
        sources.plans = {SourcePlan{.produce = true}};
        auto controller = Make();
        ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, kRect), S_OK);
        controller->Display()->EnableAutoCut(round % 2 == 0, false, kDefaultDetectRatio);
        ASSERT_TRUE(controller->Run());
        std::atomic<int> frames{0};
        // The worker owns the controller only for the length of one pass. If the test lets go
        // during a pass, the worker's reference is the last, and the controller is destroyed on
        // the worker's thread while the source is still producing. The loop ends once lock() finds
        // nothing.
        std::thread worker([weak = std::weak_ptr<CCorvilClass>(controller), &frames] {
            while (const std::shared_ptr<CCorvilClass> locked = weak.lock()) {
                if (!locked->GetFrame().empty())
                    ++frames;
                locked->GetCutImages();
            }
        });
        // Three frames prove that the worker is in its loop before the test gives up its own
        // reference.
        ASSERT_TRUE(capturetest::WaitUntil([&] { return frames >= 3; }, capturetest::kPatience));
        controller.reset();
        worker.join();
        sources.plans.clear();
    }
}

TEST(ControllerOnUsbCamera, ShowsTheFakeCameraLive)
{
    displaytest::FakeWindows windows;
    camdev::FakeCamera camera;
    // In lower case here but asked for in upper case below, so the ids have to match whatever
    // their case.
    camera.vid = "3c4d";
    camera.pid = "a514";
    // 640 by 480 is offered only as MJPG and 320 by 240 only as YUYV, so the size of the frame at
    // the end also shows which format was used.
    camera.mjpgSizes = {{640, 480}};
    camera.yuyvSizes = {{320, 240}};
    camdev::SetCurrentDevices(std::make_shared<camdev::FakeDevice>(std::vector<camdev::FakeCamera>{camera}));
    // The device list is shared by the whole program, so it is reset even when an ASSERT returns
    // early. Declared before the controller, this runs after the controller has gone and let go of
    // its camera.
    struct Restore {
        ~Restore() { camdev::SetCurrentDevices(nullptr); }
    } restore;

    auto controller = std::make_shared<CCorvilClass>(1, kSourceUsbCamera);
    // Format and size are chosen before ShowVideo, which sets the camera up.
    controller->SetMJPGMode(FORMAT_MJPG);
    controller->SetResolution(640, 480);
    ASSERT_EQ(controller->ShowVideo(nullptr, L"3C4D", L"A514", false, RECT{0, 0, 640, 480}), S_OK);
    ASSERT_TRUE(controller->Run());
    ASSERT_TRUE(capturetest::WaitUntil([&] { return !controller->GetFrame().empty(); }, capturetest::kPatience));
    EXPECT_EQ(controller->GetFrame().size(), cv::Size(640, 480));
}

TEST(ControllerOnCameraModule, ShowsTheSimulatedNetworkCameraLive)
{
    displaytest::FakeWindows windows;
    testsupport::TempDir dir;
    const std::string jpeg = dir.file("frame.jpg");
    ASSERT_TRUE(cv::imwrite(jpeg, Gradient(320, 240)));
    // The simulated camera is described by these variables, so they are set before any source is
    // created.
    testsupport::EnvGuard present("LUMICOR_FAKE_KOLT", "1");
    testsupport::EnvGuard frames("LUMICOR_FAKE_KOLT_JPEGS", jpeg.c_str());

    EXPECT_NE(dynamic_cast<CTcpRemoteData*>(CreateVideoSource(kSourceCameraService).get()), nullptr);
    auto controller = std::make_shared<CCorvilClass>(1, kSourceCameraModule);
    ASSERT_EQ(controller->ShowVideo(nullptr, L"192.168.1.20", L"", false, RECT{0, 0, 640, 480}), S_OK);
    // The two network kinds must lead to different classes: the service kind to CTcpRemoteData
    // above, the module kind to this one.
    EXPECT_NE(dynamic_cast<CKoltStreamerData*>(controller->MainSource().get()), nullptr);
    ASSERT_TRUE(controller->Run());
    ASSERT_TRUE(capturetest::WaitUntil([&] { return !controller->GetFrame().empty(); }, capturetest::kPatience));
    // The size is that of the JPEG and not of the 640 by 480 display, so GetFrame returns the
    // picture before it is fitted to the window.
    EXPECT_EQ(controller->GetFrame().size(), cv::Size(320, 240));
}

} // namespace
