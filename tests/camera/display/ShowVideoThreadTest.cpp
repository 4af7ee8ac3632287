/*
 * Runs CShowVideoThread with a fake window: frames go into its incoming slots, its own threads
 * decode, turn, cut and show them, and the tests read back frames, cut images and counters.
 * Because that work happens on other threads, a test waits for a counter, a free slot or a repaint
 * before it checks a result. A free slot means only that the frame was taken, not that it was
 * decoded or shown. The DisplayScene is shared with the render thread, so its surface is read
 * under its lock. The last test exercises the scene's paint wait alone, without a display.
 */
#include <array>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "camera/display/DisplayTestSupport.h"
#include "camera/display/Pictures.h"
#include "camera/display/ShowVideoThread.h"
#include "camera/frames/FrameDecoding.h"
#include "imaging/DeskScene.h"
#include "imaging/formats/JpegCodec.h"
#include "support/ClockScope.h"
#include "support/RecordingNotifier.h"

using displaytest::Gradient;
using displaytest::Same;
using displaytest::Show;

namespace {

using Bytes = std::vector<unsigned char>;

// Returns an empty vector when encoding fails. The encoder hands over a buffer that the caller
// must release with free, so the bytes are copied out first.
Bytes Jpeg(const cv::Mat& picture)
{
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (!EncodeJpegToMemory(&data, &size, picture, 96, 96, 90))
        return {};
    Bytes bytes(data, data + size);
    std::free(data);
    return bytes;
}

// YUY2 takes two bytes a pixel, so 128 x 96 gives 24576 bytes. The seed comes from the size: equal
// sizes give equal bytes.
Bytes RandomYuy2(int width, int height)
{
    Bytes bytes(static_cast<std::size_t>(width) * height * 2);
    cv::RNG rng(width * 31 + height);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng.uniform(0, 256));
    return bytes;
}

// Reads one unbroken run of memory, so the picture must be continuous; a region cut out of a wider
// matrix would bring in its neighbours' pixels.
Bytes BytesOf(const cv::Mat& picture)
{
    return Bytes(picture.data, picture.data + picture.total() * picture.elemSize());
}

// Pixels of exactly this colour.
int CountColour(const cv::Mat& picture, const cv::Vec3b& colour)
{
    cv::Mat mask;
    // Equal lower and upper bounds, both inclusive, leave only exact matches in the mask.
    cv::inRange(picture, cv::Scalar(colour[0], colour[1], colour[2]), cv::Scalar(colour[0], colour[1], colour[2]),
                mask);
    return cv::countNonZero(mask);
}

// Two pages side by side on a desk, which the multi-document detection finds.
cv::Mat TwoPages()
{
    // Centres 300 apart with pages about 200 wide leave a clear strip of desk between them, even
    // when tilted.
    const std::array<deskscene::Quad, 2> pages = {deskscene::RotatedQuad({170, 240}, {200, 280}, -8),
                                                  deskscene::RotatedQuad({470, 240}, {200, 280}, 6)};
    return deskscene::Frame(cv::Size(640, 480), pages);
}

// The window factory is a member, so it is installed before a test body runs and stays until the
// displays made in that body are gone.
class Display : public ::testing::Test {
protected:
    // A display with a fake window.
    std::unique_ptr<CShowVideoThread> Make()
    {
        auto display = std::make_unique<CShowVideoThread>();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has
        // to return a display.
        EXPECT_TRUE(display->CreateShowWindow(nullptr, 0, 0, 640, 480));
        return display;
    }
    // The scene of the window made last. Make has to come first, since back() on an empty list is
    // undefined.
    const std::shared_ptr<DisplayScene>& Scene() const { return windows.made.back()->scene; }

    displaytest::FakeWindows windows;
};

TEST_F(Display, EverySubtypeComesOutAsTheBgrFrame)
{
    const Bytes yuy2Large = RandomYuy2(128, 96), yuy2Small = RandomYuy2(32, 24);
    cv::Mat fromLarge, fromSmall;
    // The expected pictures come from the decoder directly, so the test checks what the display
    // does around it: slot, size and row order.
    ASSERT_TRUE(DecodeYuy2ToMat(yuy2Large.data(), 128, 96, yuy2Large.size(), fromLarge));
    ASSERT_TRUE(DecodeYuy2ToMat(yuy2Small.data(), 32, 24, yuy2Small.size(), fromSmall));
    const cv::Mat colour = deskscene::Frame(cv::Size(80, 60), deskscene::RotatedQuad({40, 30}, {40, 30}, 5));
    const Bytes colourJpeg = Jpeg(colour);
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    const Bytes greyJpeg = Jpeg(grey);
    cv::Mat greyAsBgr;
    // JPEG is lossy, so the expected picture is the decoded one and not the grey original. It is
    // widened to three channels because the display hands out BGR.
    cv::cvtColor(DecodeJpegToMat(greyJpeg.data(), greyJpeg.size()), greyAsBgr, cv::COLOR_GRAY2BGR);
    const cv::Mat gradient = Gradient(50, 30);
    cv::Mat bottomUp;
    // Flipping about the horizontal axis puts the last row first. The rows go in without padding,
    // 150 bytes for 50 pixels.
    cv::flip(gradient, bottomUp, 0);

    struct Case {
        const char* name;
        Bytes bytes;
        int width, height;  // as the source labels the frame
        MediaSubtype subtype;
        cv::Mat expected;
    };
    // In this order on one display: the small YUY2 frame comes after larger
    // ones, in a slot whose buffer has grown.
    const Case cases[] = {
        {"YUY2", yuy2Large, 128, 96, MEDIASUBTYPE_YUY2, fromLarge},
        {"MJPG labelled with the size asked for, not its own", colourJpeg, 1920, 1080, MEDIASUBTYPE_MJPG,
         DecodeJpegToMat(colourJpeg.data(), colourJpeg.size())},
        {"grey MJPG", greyJpeg, 80, 60, MEDIASUBTYPE_MJPG, greyAsBgr},
        {"YUY2 smaller than the frames before", yuy2Small, 32, 24, MEDIASUBTYPE_YUY2, fromSmall},
        {"RGB24 rows bottom-up", BytesOf(bottomUp), 50, 30, MEDIASUBTYPE_RGB24, gradient},
        {"packed BGR24", BytesOf(gradient), 50, 30, SUBTYPE_PACKED_BGR24, gradient},
    };
    auto display = Make();
    for (const Case& c : cases) {
        // Show returns once the frame is counted as shown or dropped, so GetFrame below cannot
        // still hold the previous case's picture while this one is pending.
        ASSERT_TRUE(Show(*display, c.bytes.data(), static_cast<int>(c.bytes.size()), c.width, c.height, c.subtype))
            << c.name;
        const cv::Mat frame = display->GetFrame();
        EXPECT_TRUE(Same(frame, c.expected)) << c.name << ": " << frame.cols << " x " << frame.rows;
        EXPECT_TRUE(frame.isContinuous()) << c.name;
    }
    EXPECT_EQ(display->Statistics().shown, static_cast<long>(std::size(cases)));
    EXPECT_EQ(display->Statistics().badDrops, 0);
}

TEST_F(Display, FramesThatCannotBeShownAreDroppedAndThePreviousOneStays)
{
    const cv::Mat gradient = Gradient(40, 20);
    const Bytes good = BytesOf(gradient);
    Bytes cutJpeg = Jpeg(gradient);
    // Half the file keeps a valid start but loses the rest of the picture data.
    cutJpeg.resize(cutJpeg.size() / 2);
    // A 40 x 20 YUY2 frame needs 1600 bytes, so 100 cannot fill it.
    const Bytes shortYuy2(100, 0);
    struct Case {
        const char* name;
        Bytes bytes;
        int width, height;
        MediaSubtype subtype;
    };
    // The 2400 good bytes fit 40 x 20 BGR pixels exactly; labelled 40 x 40 they would have to be
    // 4800.
    const Case cases[] = {
        {"cut-off JPEG", cutJpeg, 40, 20, MEDIASUBTYPE_MJPG},
        {"YUY2 of the wrong length", shortYuy2, 40, 20, MEDIASUBTYPE_YUY2},
        {"packed BGR24 shorter than its size", good, 40, 40, SUBTYPE_PACKED_BGR24},
        {"no size", good, 0, 20, SUBTYPE_PACKED_BGR24},
        {"unknown subtype", good, 40, 20, MEDIASUBTYPE_NONE},
    };
    auto display = Make();
    // Gives the display a picture to keep; each bad frame below must leave it as it is.
    ASSERT_TRUE(Show(*display, gradient));
    long bad = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(Show(*display, c.bytes.data(), static_cast<int>(c.bytes.size()), c.width, c.height, c.subtype))
            << c.name;
        // Show also succeeds for a dropped frame, so the counter is what tells the two apart: it
        // must rise by exactly one each time.
        EXPECT_EQ(display->Statistics().badDrops, ++bad) << c.name;
        EXPECT_TRUE(Same(display->GetFrame(), gradient)) << c.name;
    }
}

TEST_F(Display, CutMarginsRoundToFourAndNeverEmptyTheFrame)
{
    struct Case {
        const char* name;
        // Left, top, right, bottom, in the order SetCutMargins takes them.
        int margins[4];
        RECT expected;  // of a 640 x 480 frame
    };
    // Halves round up: 1 becomes 0, 2 becomes 4, 5 becomes 4 and 6 becomes 8, so the second case
    // ends at 640 - 4 = 636 and 480 - 8 = 472. Margins of 240 and 240 leave no height, and one
    // negative margin switches off all four.
    const Case cases[] = {
        {"ten each", {10, 10, 10, 10}, {12, 12, 628, 468}},
        {"rounded to the nearest four", {1, 2, 5, 6}, {0, 4, 636, 472}},
        {"more than the width", {400, 0, 400, 0}, {0, 0, 640, 480}},
        {"more than the height", {0, 240, 0, 240}, {0, 0, 640, 480}},
        {"one unset", {10, 10, -10, 10}, {0, 0, 640, 480}},
    };
    auto display = Make();
    for (const Case& c : cases) {
        display->SetCutMargins(c.margins[0], c.margins[1], c.margins[2], c.margins[3]);
        RECT r{0, 0, 640, 480};
        display->ApplyCutMargins(&r);
        EXPECT_EQ(r, c.expected) << c.name;
    }

    const cv::Mat gradient = Gradient(64, 48);
    display->SetCutMargins(8, 4, 12, 0);
    ASSERT_TRUE(Show(*display, gradient));
    // 64 - 8 - 12 = 44 columns and 48 - 4 - 0 = 44 rows remain.
    EXPECT_TRUE(Same(display->GetFrame(), gradient(cv::Rect(8, 4, 44, 44))));
    // 40 + 40 exceeds the width of 64, so the frame has to come through uncut.
    display->SetCutMargins(40, 0, 40, 0);
    ASSERT_TRUE(Show(*display, gradient));
    EXPECT_TRUE(Same(display->GetFrame(), gradient)) << "margins that leave nothing are ignored";
}

TEST_F(Display, RotationTurnsFramesClockwiseAndTakesEveryMultipleOfNinety)
{
    const cv::Mat gradient = Gradient(40, 30);
    cv::Mat clockwise, counter, half;
    cv::rotate(gradient, clockwise, cv::ROTATE_90_CLOCKWISE);
    cv::rotate(gradient, counter, cv::ROTATE_90_COUNTERCLOCKWISE);
    cv::rotate(gradient, half, cv::ROTATE_180);
    struct Case {
        int angle;
        bool accepted;
        cv::Mat expected;  // the frame after it
    };
    // Angles are absolute and do not add up: -90 after 90 gives the counter-clockwise picture, not
    // the upright one. A refused 45 leaves the former angle in force, and 450 counts as 90.
    const Case cases[] = {
        {90, true, clockwise}, {-90, true, counter}, {45, false, counter},
        {180, true, half},     {450, true, clockwise}, {0, true, gradient},
    };
    auto display = Make();
    for (const Case& c : cases) {
        EXPECT_EQ(display->SetRotation(c.angle), c.accepted) << c.angle;
        ASSERT_TRUE(Show(*display, gradient)) << c.angle;
        EXPECT_TRUE(Same(display->GetFrame(), c.expected)) << c.angle;
    }
    EXPECT_EQ(display->Statistics().staleDrops, 0);

    // Even a valid angle is refused while there is no window.
    CShowVideoThread windowless;
    EXPECT_FALSE(windowless.SetRotation(90));
}

TEST_F(Display, FrameRateLimitPacesMjpgOnEachChannelButNotOtherFrames)
{
    // Time stands still except where the test advances it, so the pacing does not depend on how
    // fast the machine is.
    testsupport::ClockScope clock(testsupport::SampleMoment());
    const cv::Mat picture = Gradient(32, 16);
    const Bytes jpeg = Jpeg(picture);
    const Bytes packed = BytesOf(picture);
    auto display = Make();
    display->frameRateLimit = 10;

    // A frame every 40 ms on both channels: with at least 100 ms between
    // decodes, those at 0, 120, 240 and 360 ms are decoded on each.
    for (int i = 0; i < 10; ++i) {
        for (CFrameBuffer& slot : display->incomingBuffers)
            ASSERT_TRUE(displaytest::Put(slot, jpeg.data(), static_cast<int>(jpeg.size()), 32, 16,
                                         MEDIASUBTYPE_MJPG));
        // Both slots must be empty before the clock moves, or a waiting frame would meet a later
        // time than the one meant for it.
        ASSERT_TRUE(capturetest::WaitUntil(
            [&] { return display->incomingBuffers[0].IsFree() && display->incomingBuffers[1].IsFree(); },
            capturetest::kPatience));
        clock.clock().Advance(std::chrono::milliseconds(40));
    }
    // A slot is handed back before its frame is decoded: wait for both channels.
    ASSERT_TRUE(capturetest::WaitUntil(
        [&] {
            const DisplayStatistics now = display->Statistics();
            // Both channels are checked, because the shown count covers channel 0 alone.
            return now.shown == 4 && now.decoded[1] >= 4;
        },
        capturetest::kPatience));
    DisplayStatistics s = display->Statistics();
    EXPECT_EQ(s.decoded[0], 4);
    EXPECT_EQ(s.decoded[1], 4);
    // Of ten frames on each channel four are decoded and six dropped, for example those at 40 and
    // 80 ms, which come less than 100 ms after the one at 0. Two channels make 12.
    EXPECT_EQ(s.limitDrops, 12);

    // The clock does not move here, so a limit on this subtype would let through one frame at
    // most.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Show(*display, packed.data(), static_cast<int>(packed.size()), 32, 16, SUBTYPE_PACKED_BGR24));
    s = display->Statistics();
    // The 4 from before plus these 5.
    EXPECT_EQ(s.decoded[0], 9) << "other subtypes are not limited";
    EXPECT_EQ(s.limitDrops, 12);
}

TEST_F(Display, ARenderLateByAFrameCostsNoMjpgFrame)
{
    const cv::Scalar colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    auto display = Make();
    {
        // The render thread stops at its hand-over while the test holds the
        // display lock: the first picture waits there, the second in the
        // working slot, and the third must still leave the camera's slot.
        std::unique_lock guard(Scene()->lock);
        // One plain colour for each frame, so the picture left at the end tells which frame was
        // shown last.
        for (const cv::Scalar& colour : colours) {
            const Bytes jpeg = Jpeg(cv::Mat(48, 64, CV_8UC3, colour));
            CFrameBuffer& slot = display->incomingBuffers[0];
            ASSERT_TRUE(displaytest::Put(slot, jpeg.data(), static_cast<int>(jpeg.size()), 64, 48,
                                         MEDIASUBTYPE_MJPG));
            EXPECT_TRUE(capturetest::WaitUntil([&] { return slot.IsFree(); }, capturetest::kPatience))
                << "the slot stays full, so the camera's next frame would be dropped";
        }
    }
    // The lock is released by now, so the three held frames can run through; a lost one would keep
    // the count below 3.
    ASSERT_TRUE(capturetest::WaitUntil([&] { return display->Statistics().shown == 3; }, capturetest::kPatience));
    const cv::Scalar last = cv::mean(display->GetFrame());
    // Index 2 is red in BGR order, so the last frame put in is also the last one shown. The
    // tolerance of 8 allows for JPEG loss.
    EXPECT_NEAR(last[2], 255, 8);
    EXPECT_NEAR(last[0], 0, 8);
}

TEST_F(Display, CutImagesComeFromDocumentsElseTheCropRectangleElseTheWholePicture)
{
    const cv::Mat scene = TwoPages();
    auto display = Make();

    display->EnableAutoCut(true, true, kDefaultDetectRatio);
    ASSERT_TRUE(Show(*display, scene));
    const std::vector<cv::Mat> documents = display->GetCutImages();
    ASSERT_EQ(documents.size(), 2u);
    // Shorter and longer side are compared, so the page may come out in either orientation; the
    // tolerances are a tenth of each side.
    for (const cv::Mat& page : documents) {
        // Each page lies upright, about 200 x 280.
        EXPECT_NEAR(std::min(page.cols, page.rows), 200, 20);
        EXPECT_NEAR(std::max(page.cols, page.rows), 280, 28);
    }

    // No new frame is needed: cut images are taken from the frame the display already holds.
    display->EnableAutoCut(false, false, kDefaultDetectRatio);
    const std::vector<cv::Mat> whole = display->GetCutImages();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_TRUE(Same(whole[0], scene)) << "no documents and no crop rectangle: the whole picture";

    struct Case {
        const char* name;
        RECT crop;
        cv::Rect expected;  // empty: no cut image
    };
    // The rectangle is clipped to the 640 x 480 frame: {600, 400, 700, 500} keeps 40 columns and
    // 80 rows. One that misses the frame gives no image at all, not the whole picture.
    const Case cases[] = {
        {"inside", {100, 50, 300, 250}, {100, 50, 200, 200}},
        {"reaching beyond the frame", {600, 400, 700, 500}, {600, 400, 40, 80}},
        {"wholly outside", {700, 500, 800, 600}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(display->SetTrackRect(c.crop.left, c.crop.top, c.crop.right, c.crop.bottom, false)) << c.name;
        const std::vector<cv::Mat> cut = display->GetCutImages();
        if (c.expected.empty()) {
            EXPECT_TRUE(cut.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(cut.size(), 1u) << c.name;
        EXPECT_TRUE(Same(cut[0], scene(c.expected))) << c.name;
    }

    // No window and no frame: the request still answers, with an empty list.
    CShowVideoThread empty;
    EXPECT_TRUE(empty.GetCutImages().empty()) << "no frame yet";
}

TEST_F(Display, FrameWithOverlaysHoldsTheBoxAndWatermarkButNoOutlines)
{
    const cv::Mat scene = deskscene::Frame(cv::Size(640, 480), deskscene::RotatedQuad({320, 240}, {300, 360}, 4));
    const cv::Mat green(24, 32, CV_8UC3, cv::Scalar(0, 255, 0));
    auto display = Make();
    ASSERT_TRUE(display->SetSubImageRect(20, 20, 180, 140));
    WaterMarkParams mark;
    // Windows colour values hold red in the lowest byte, the reverse of the BGR order in the
    // pictures below.
    mark.Color = 0x0000FF;  // red
    mark.Mode = 0;
    mark.Right = 640;
    mark.Bottom = 480;
    mark.Text = L"WATERMARK";
    mark.Size = 60;
    ASSERT_TRUE(display->SetWaterMark(mark));
    display->EnableAutoCut(true, false, kDefaultDetectRatio);

    // The second channel feeds the box, so its frame goes in and is awaited before the main frame
    // is shown. Show serves channel 0 only, hence the wait on GetSecondFrame.
    ASSERT_TRUE(displaytest::Put(display->incomingBuffers[1], green));
    ASSERT_TRUE(capturetest::WaitUntil([&] { return !display->GetSecondFrame().empty(); }, capturetest::kPatience));
    EXPECT_TRUE(Same(display->GetSecondFrame(), green));
    ASSERT_TRUE(Show(*display, scene));

    const cv::Vec3b blue(255, 0, 0), pureGreen(0, 255, 0), red(0, 0, 255);
    {
        // The render thread writes the surface under this lock. It is held in a block of its own,
        // so it is free again before GetFrameImage is called.
        std::lock_guard guard(Scene()->lock);
        EXPECT_GT(CountColour(Scene()->surface.Image(), blue), 1000) << "the shown picture has the outline";
    }
    const cv::Mat withOverlays = display->GetFrameImage();
    ASSERT_EQ(withOverlays.size(), scene.size());
    EXPECT_TRUE(withOverlays.isContinuous());
    EXPECT_EQ(CountColour(withOverlays, blue), 0) << "no outline";
    // Row 80, column 100 is the middle of the box {20, 20, 180, 140}.
    EXPECT_EQ(withOverlays.at<cv::Vec3b>(80, 100), pureGreen) << "the box";
    EXPECT_GT(CountColour(withOverlays, red), 100) << "the watermark";
    EXPECT_TRUE(Same(display->GetFrame(), scene)) << "the frame itself stays clean";

    EXPECT_TRUE(display->GetRecordFrame().empty()) << "not recording";
    // Recorded frames are handed out only while this flag is set; they carry the same overlays as
    // GetFrameImage.
    display->recording = true;
    EXPECT_TRUE(Same(display->GetRecordFrame(), withOverlays));
}

TEST_F(Display, CropRectangleAndAutomaticCutExcludeEachOther)
{
    auto display = Make();
    ASSERT_TRUE(display->SetTrackRect(-10, -5, 100, 80, false));
    RECT r;
    ASSERT_TRUE(display->GetTrackRect(&r));
    EXPECT_EQ(r, (RECT{0, 0, 100, 80})) << "left and top below 0 become 0";

    // Whichever of the two is asked for last wins: switching one on switches the other off, here
    // and in ShowTrackRectangle below.
    display->EnableAutoCut(true, false, 0.05f);
    EXPECT_FALSE(display->GetTrackRect(&r)) << "automatic cut removes the crop rectangle";
    EXPECT_TRUE(display->autoCutOn);
    EXPECT_EQ(display->detectRatio, 0.05f);

    display->ShowTrackRectangle(true);
    EXPECT_FALSE(display->autoCutOn) << "a crop rectangle ends automatic cut";
    display->ShowTrackRectangle(false);
    EXPECT_FALSE(display->GetTrackRect(&r));
}

TEST_F(Display, RequestsRepaintAfterEveryChange)
{
    auto display = Make();
    const std::shared_ptr<displaytest::WindowRecord> window = windows.made.back();
    // Making the window may already have asked for repaints, so later counts are compared with
    // this one and not with zero.
    const int before = window->repaints;
    ASSERT_TRUE(Show(*display, Gradient(40, 30)));
    // The frame counts as shown a moment before its repaint is asked for.
    EXPECT_TRUE(capturetest::WaitUntil([&] { return window->repaints > before; }, capturetest::kPatience));
    const int afterFrame = window->repaints;
    display->SetTrackRect(1, 1, 20, 20, false);
    // Checked without waiting: the repaint is requested before SetTrackRect returns.
    EXPECT_GT(window->repaints, afterFrame);
}

TEST(DisplayWindow, WithoutAWindowTheUserIsToldAndRequestsAnswerEmpty)
{
    // Lives outside both blocks, so it collects the messages of both displays.
    testsupport::RecordingNotifier notifier;
    {
        // The factory refuses, so creation fails although the call comes from the right thread.
        displaytest::FakeWindows none(true);
        CShowVideoThread display;
        EXPECT_FALSE(display.CreateShowWindow(nullptr, 0, 0, 320, 240));
        EXPECT_EQ(display.GetHWnd(), nullptr);
        EXPECT_FALSE(display.SetTrackRect(0, 0, 10, 10, false));
        EXPECT_FALSE(display.SetWaterMark(WaterMarkParams{}));
        EXPECT_FALSE(display.SetSubImageRect(0, 0, 10, 10));
        EXPECT_TRUE(display.GetFrame().empty());
        EXPECT_TRUE(display.GetFrameImage().empty());
    }
    {
        displaytest::FakeWindows fake;
        CShowVideoThread display;
        // Starts as true, so the false below can only come from the call. The join makes the other
        // thread's write visible here.
        bool made = true;
        std::thread([&] { made = display.CreateShowWindow(nullptr, 0, 0, 320, 240); }).join();
        EXPECT_FALSE(made) << "windows are made on the GUI thread only";
        // The factory was not even asked: the thread is checked before a window is made.
        EXPECT_TRUE(fake.made.empty());
    }
    // Exactly one message for each failed creation; the refused requests in the first block add
    // none. 1407 stands for a factory that gave no window, 1408 for a call from another thread.
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[0].text, L"创建视频预览窗口失败，错误码：1407");
    EXPECT_EQ(notifier.shown[1].text, L"创建视频预览窗口失败，错误码：1408");
}

TEST_F(Display, TearDownWhileFramesFlowEnds)
{
    // Frames keep coming until just before the display goes; its threads are
    // mid-frame when it is destroyed.
    const cv::Mat scene = TwoPages();
    for (int round = 0; round < 5; ++round) {
        auto display = Make();
        // Rounds 1 and 3 switch on the second flag too, so the display is torn down in both
        // detection modes.
        display->EnableAutoCut(true, round % 2 == 1, kDefaultDetectRatio);
        std::atomic<bool> stop{false};
        std::thread producer([&] {
            // Refills the slot as soon as it is free, so there is a frame in work at nearly any
            // moment.
            while (!stop)
                if (display->incomingBuffers[0].IsFree())
                    display->incomingBuffers[0].SetData(scene.data, static_cast<int>(scene.total() * 3), scene.cols,
                                                        scene.rows, SUBTYPE_PACKED_BGR24);
        });
        // Two shown frames prove that the display's threads are running before it is torn down.
        ASSERT_TRUE(capturetest::WaitUntil([&] { return display->Statistics().shown >= 2; }, capturetest::kPatience));
        stop = true;
        // The producer uses the display, so it must have ended before reset destroys it.
        producer.join();
        display.reset();
    }
}

} // namespace

// The render thread waits for the window to paint the last frame before it
// hands over the next, but never for a window that does not paint.
TEST(DisplayScene, HandOverWaitsForThePaintOnlyWhileTheWindowPaints)
{
    using Wait = DisplayScene::PaintWait;
    using std::chrono::milliseconds;
    DisplayScene scene;
    scene.handedFrame = 1;
    // The long limits are never meant to run out: a wait that wrongly happened would hold the test
    // for a minute.
    EXPECT_EQ(scene.WaitForPaint(milliseconds(60000)), Wait::NotWaited) << "a window that never painted";

    scene.NotePainted(1);
    EXPECT_EQ(scene.WaitForPaint(milliseconds(60000)), Wait::Painted) << "the last frame is painted already";

    scene.handedFrame = 2;
    // Paints from a second thread while this one waits, so the wait has to be woken by NotePainted
    // and not by its limit.
    std::thread painter([&] {
        std::this_thread::sleep_for(milliseconds(20));
        scene.NotePainted(2);
    });
    EXPECT_EQ(scene.WaitForPaint(milliseconds(60000)), Wait::Painted) << "the paint ends the wait";
    painter.join();

    scene.handedFrame = 3;
    EXPECT_EQ(scene.WaitForPaint(milliseconds(1)), Wait::TimedOut);
    // One timeout is enough to mark the window as not painting; from then on hand-overs go ahead
    // at once until the next NotePainted.
    EXPECT_EQ(scene.WaitForPaint(milliseconds(60000)), Wait::NotWaited) << "it stopped painting (hidden)";
    scene.NotePainted(3);
    scene.handedFrame = 4;
    // Frame 4 is never painted. Timing out instead of NotWaited shows that the paint of frame 3
    // switched waiting back on.
    EXPECT_EQ(scene.WaitForPaint(milliseconds(1)), Wait::TimedOut) << "it paints again, so it is waited for again";
}
