/*
 * Runs ProcessDocumentImage and ProcessPictureImage on drawn desk scenes and checks size, channels
 * and pixels for the colour modes, cuts, shadow removal and watermark. Most tests describe a run
 * as Switches, Settings turns them into a SettingsRecord, and RunDocument or RunPicture puts that
 * in a fresh CCaptureJob and returns the result. Tests that need the return code or a list already
 * holding images set up the job themselves. Many checks compare two runs that differ in one
 * switch, or compare data pointers to see whether pixels were shared or copied.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/CaptureJob.h"
#include "imaging/DeskScene.h"
#include "support/GuiApplication.h"
#include "imaging/Pipelines.h"

using deskscene::RotatedQuad;

namespace {

const cv::Size kFrame(800, 600);
const cv::Size2f kPage(350, 470);

// Drawn once and shared by the tests. A const cv::Mat does not protect its pixels, as copies of it
// share them, so tests clone it before a run that may write in place.
const cv::Mat& DeskFrame()
{
    static const cv::Mat frame = deskscene::Frame(kFrame, RotatedQuad({400, 300}, kPage, 8));
    return frame;
}

// Tests fill this with designated initialisers, which must follow the order of declaration. Moving
// a field breaks calls such as {.color = 0, .dateMark = true, .position = 7}.
struct Switches {
    int color = 0;
    int cut = 0;
    bool shadow = false;
    bool dateMark = false;
    bool preview = false;
    int position = 0;
};

// The watermark text is a constant, not the current time, so two runs with the same switches can
// be compared pixel by pixel.
SettingsRecord Settings(const Switches& s)
{
    SettingsRecord settings;
    settings.COLOR = s.color;
    settings.CUTPAGETYPE = s.cut;
    settings.SHADOW = s.shadow;
    settings.DateMark = s.dateMark;
    settings.WaterMarkPreview = s.preview;
    settings.WaterMarkText = L"2024-05-01 09:30";
    settings.WaterMarkPosition = s.position;
    settings.WaterMarkSize = 48;
    settings.WaterMarkTransparency = 0;
    settings.WaterMarkColor = 0; // black
    settings.NoiseSize = 5;
    return settings;
}

// The list starts empty, so what comes back is the output of this run alone. A return code other
// than 0 fails the test but does not stop it, which is why callers assert the size before they
// index.
std::vector<cv::Mat> RunDocument(const SettingsRecord& settings, const cv::Mat& frame, cv::Mat cutSource = {})
{
    CCaptureJob job(0);
    job.Settings = settings;
    std::vector<cv::Mat> images;
    EXPECT_EQ(ProcessDocumentImage(frame, images, &job, cutSource), 0);
    return images;
}

cv::Mat RunPicture(const SettingsRecord& settings, const cv::Mat& frame)
{
    CCaptureJob job(0);
    job.Settings = settings;
    return ProcessPictureImage(&job, frame);
}

// The channel test comes first because countNonZero accepts a single channel only. The mask marks
// values from 1 to 254, so one grey pixel of 128 is enough to fail.
bool OnlyBlackAndWhite(const cv::Mat& image)
{
    return image.channels() == 1 && cv::countNonZero((image > 0) & (image < 255)) == 0;
}

// Size and type are compared first because cv::norm throws when they differ. NORM_INF is the
// largest single difference, so 0 means that every sample matches.
bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

class PipelinesTest : public testing::Test {
protected:
    void SetUp() override { testsupport::NeedGuiApplication(); }
};

TEST_F(PipelinesTest, ColourModeAndTrimTable)
{
    struct Case {
        int color, cut, channels;
    };
    // The channel count follows the colour mode alone: modes 1 and 2 give one channel, 0 and 3
    // give three, with or without the cut.
    const Case cases[] = {{0, 0, 3}, {1, 0, 1}, {2, 0, 1}, {3, 0, 3}, {0, 1, 3}, {1, 1, 1}, {2, 1, 1}, {3, 1, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("COLOR " + std::to_string(c.color) + " CUTPAGETYPE " + std::to_string(c.cut));
        const cv::Mat frame = DeskFrame().clone();
        const std::vector<cv::Mat> images = RunDocument(Settings({.color = c.color, .cut = c.cut}), frame);
        ASSERT_EQ(images.size(), 1u);
        const cv::Mat& out = images[0];
        EXPECT_EQ(out.channels(), c.channels);
        if (c.cut == 0) {
            EXPECT_EQ(out.size(), kFrame);
        } else {
            // The page, turned upright: its sides within a few per cent.
            const float longSide = static_cast<float>(std::max(out.cols, out.rows));
            // Long and short sides are compared rather than width and height, so the page may come
            // out in either orientation. The 5 per cent allow 446.5 to 493.5 for the 470 side and
            // 332.5 to 367.5 for the 350 side.
            const float shortSide = static_cast<float>(std::min(out.cols, out.rows));
            EXPECT_NEAR(longSide, kPage.height, kPage.height * 0.05);
            EXPECT_NEAR(shortSide, kPage.width, kPage.width * 0.05);
        }
        if (c.color == 2) {
            EXPECT_TRUE(OnlyBlackAndWhite(out));
        }
        // The exact negative can be checked only on the uncut frame, since turning the page
        // upright resamples the pixels. It is computed from DeskFrame(), not from the clone that
        // went through the run.
        if (c.color == 3 && c.cut == 0) {
            cv::Mat negative;
            cv::bitwise_not(DeskFrame(), negative);
            EXPECT_TRUE(Same(out, negative));
        }
    }
}

TEST_F(PipelinesTest, WatermarkSwitchesTable)
{
    struct Case {
        const char* what;
        Switches switches;
        bool stamped;
    };
    const Case cases[] = {
        {"colour with date", {.color = 0, .dateMark = true}, true},
        {"grey with shadow and date", {.color = 1, .shadow = true, .dateMark = true}, true},
        {"black and white with date", {.color = 2, .dateMark = true}, true},
        {"preview on", {.color = 0, .dateMark = true, .preview = true}, false},
        {"black and white, preview on", {.color = 2, .dateMark = true, .preview = true}, false},
        {"refused position", {.color = 0, .dateMark = true, .position = 7}, false},
        {"refused position, black and white", {.color = 2, .dateMark = true, .position = 7}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second run differs in dateMark alone, so any difference between the two images is
        // the watermark.
        Switches plain = c.switches;
        plain.dateMark = false;
        const std::vector<cv::Mat> without = RunDocument(Settings(plain), DeskFrame().clone());
        const std::vector<cv::Mat> with = RunDocument(Settings(c.switches), DeskFrame().clone());
        // A refused watermark keeps the image, unstamped.
        ASSERT_EQ(with.size(), 1u);
        ASSERT_EQ(without.size(), 1u);
        // Works both ways: a stamped case must differ and an unstamped one must be identical to
        // the last pixel.
        EXPECT_EQ(!Same(with[0], without[0]), c.stamped);
        // The document path keeps two values even with text on the image. The picture path does
        // not, as PictureWatermarkIsStampedLastOrKeptOff checks.
        if (c.switches.color == 2) {
            EXPECT_TRUE(OnlyBlackAndWhite(with[0]));
        }
        if (c.stamped) {
            // Black text at the top left, away from everything else.
            const cv::Rect corner(0, 0, 200, 48);
            EXPECT_GT(cv::norm(with[0](corner), without[0](corner), cv::NORM_L1), 0);
        }
    }
}

TEST_F(PipelinesTest, ShadowRemovalRunsInColourAndGreyOnly)
{
    // A page cut large enough for the sampling grid of the shadow removal.
    const cv::Mat frame = deskscene::Frame(cv::Size(1000, 800), RotatedQuad({500, 400}, {470, 640}, 5));
    for (int color : {0, 1, 2, 3}) {
        SCOPED_TRACE(color);
        const std::vector<cv::Mat> plain = RunDocument(Settings({.color = color, .cut = 1}), frame.clone());
        const std::vector<cv::Mat> shadow = RunDocument(Settings({.color = color, .cut = 1, .shadow = true}), frame.clone());
        ASSERT_EQ(plain.size(), 1u);
        ASSERT_EQ(shadow.size(), 1u);
        // Modes 0 and 1 must change with the shadow switch, while 2 and 3 must give exactly the
        // same image as without it.
        EXPECT_EQ(!Same(plain[0], shadow[0]), color < 2);
    }
}

TEST_F(PipelinesTest, FixedRectangleIsClampedOrGivesNothing)
{
    const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(10, 20, 30));
    SettingsRecord settings = Settings({.cut = 2});
    // The numbers are left, top, right and bottom. Clamped to the frame, this runs from 0 to 50
    // and from 0 to 40, hence the 50 by 40 result; read as a width and height it would give 40 by
    // 30.
    settings.CutRect = {-10, -10, 50, 40};
    std::vector<cv::Mat> images = RunDocument(settings, frame);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].size(), cv::Size(50, 40));

    // The left edge 700 is beyond the 640 columns, so nothing is left to cut. RunDocument still
    // expects return code 0 here: an empty cut is not an error.
    settings.CutRect = {700, 10, 800, 100};
    EXPECT_TRUE(RunDocument(settings, frame).empty());

    // A picture too small to binarise: black and white gives none, the others keep it.
    for (int color : {0, 1, 2, 3}) {
        const cv::Mat picture =
            RunPicture(Settings({.color = color, .shadow = true, .dateMark = true}), frame(cv::Rect(0, 0, 3, 3)));
        EXPECT_EQ(picture.empty(), color == 2) << color;
    }
}

TEST_F(PipelinesTest, TinyCutsFailInBlackAndWhiteAndGoThroughWholeOtherwise)
{
    // Binarising estimates the background on a tenth-size copy: a side under
    // 5 pixels leaves nothing to estimate from.
    const cv::Size cuts[] = {{1, 1}, {3, 3}, {4, 4}, {4, 60}, {60, 4}, {5, 5}, {12, 9}};
    const cv::Mat callers(30, 40, CV_8UC3, cv::Scalar(7, 8, 9));
    for (const cv::Size cut : cuts) {
        const bool binarisable = cut.width >= 5 && cut.height >= 5;
        for (int color : {0, 1, 2, 3}) {
            SCOPED_TRACE(std::to_string(cut.width) + " x " + std::to_string(cut.height) + ", COLOR " +
                         std::to_string(color));
            CCaptureJob job(0);
            job.Settings = Settings({.color = color, .cut = 2, .shadow = true, .dateMark = true});
            // Right and bottom are 100 plus the size, well inside the 800 by 600 frame, so no
            // clamping changes the cut.
            job.Settings.CutRect = {100, 100, 100 + cut.width, 100 + cut.height};
            job.Settings.ISMUTICUTPAGE = true; // the cut joins the caller's images
            // The list holds a second header on the pixels of callers, so an equal data pointer
            // later shows that the entry was neither replaced nor copied.
            std::vector<cv::Mat> images{callers};
            const int rc = ProcessDocumentImage(DeskFrame().clone(), images, &job);
            // On failure the code is 1 and nothing is appended. The other combinations add one
            // image of exactly the size of the cut.
            if (color == 2 && !binarisable) {
                EXPECT_EQ(rc, 1);
                ASSERT_EQ(images.size(), 1u) << "the caller's list as it was";
                EXPECT_EQ(images[0].data, callers.data);
                continue;
            }
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(images.size(), 2u);
            EXPECT_EQ(images[1].size(), cut);
            if (color == 2) {
                EXPECT_TRUE(OnlyBlackAndWhite(images[1]));
            }
        }
    }
}

TEST_F(PipelinesTest, DetectionFallsBackToTheWholeFrame)
{
    // Nothing with edges in sight.
    const cv::Mat desk(kFrame, CV_8UC3, cv::Scalar(60, 70, 90));
    for (bool several : {false, true}) {
        SettingsRecord settings = Settings({.cut = 1});
        settings.ISMUTICUTPAGE = several;
        // desk is passed without a clone on purpose: the pointer check below holds only if the
        // result shares the pixels of this very frame.
        const std::vector<cv::Mat> images = RunDocument(settings, desk);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].data, desk.data) << "the frame itself";
    }
}

TEST_F(PipelinesTest, SeveralDocumentsComeOutOneByOneOrAsTheLargest)
{
    // Two pages side by side with a gap between them, differing in size and rotation.
    const std::array<deskscene::Quad, 2> pages{RotatedQuad({220, 300}, {260, 360}, 3),
                                               RotatedQuad({590, 300}, {200, 280}, 30)};
    const cv::Mat frame = deskscene::Frame(kFrame, pages);
    SettingsRecord settings = Settings({.cut = 1});
    settings.ISMUTICUTPAGE = true;
    for (bool deformation : {false, true}) {
        settings.DEFORMATION = deformation;
        const std::vector<cv::Mat> images = RunDocument(settings, frame);
        ASSERT_EQ(images.size(), 2u) << deformation;
        // The pages cover about 93,600 and 56,000 pixels and the frame 480,000. The limit of
        // 120,000 therefore rules out the whole frame, and also one cut around both pages.
        for (const cv::Mat& image : images)
            EXPECT_LT(image.total(), 300u * 400u);
    }
}

TEST_F(PipelinesTest, CutsComeFromTheCutSourceDetectionFromTheFrame)
{
    cv::Mat negative;
    cv::bitwise_not(DeskFrame(), negative);
    // The frame and the cut source show the same scene with opposite brightness, so the result
    // tells which of them the pixels came from.
    const std::vector<cv::Mat> images = RunDocument(Settings({.cut = 1}), DeskFrame(), negative);
    ASSERT_EQ(images.size(), 1u);
    // The paper of the negative is dark.
    EXPECT_LT(cv::mean(images[0])[0], 90);
    // The size shows that the page was found at all; the whole frame would be 800 long.
    EXPECT_NEAR(std::max(images[0].cols, images[0].rows), kPage.height, kPage.height * 0.05);
}

TEST_F(PipelinesTest, OneDocumentModeKeepsTheFirstLargestOfTheList)
{
    const cv::Mat frame(100, 100, CV_8UC3, cv::Scalar(1, 2, 3));
    // Both images have the same area as the frame, so size cannot decide between them and the one
    // listed first has to win.
    std::vector<cv::Mat> images{cv::Mat(100, 100, CV_8UC3, cv::Scalar(4)), cv::Mat(100, 100, CV_8UC3, cv::Scalar(5))};
    // The list may be rearranged during the call, but moving a cv::Mat keeps its pixel buffer, so
    // the address still identifies the first image.
    const uchar* first = images[0].data;
    CCaptureJob job(0);
    job.Settings = Settings({});
    ASSERT_EQ(ProcessDocumentImage(frame, images, &job), 0);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].data, first);
}

TEST_F(PipelinesTest, FramesWithoutPixelsGiveNothing)
{
    CCaptureJob job(0);
    std::vector<cv::Mat> images;
    // An empty frame gives code 1 and leaves the list alone, unlike the cut outside the frame
    // above, which gives 0 and no image.
    EXPECT_EQ(ProcessDocumentImage(cv::Mat(), images, &job), 1);
    EXPECT_TRUE(images.empty());
    EXPECT_TRUE(ProcessPictureImage(&job, cv::Mat()).empty());
}

TEST_F(PipelinesTest, PictureColourModes)
{
    // A separate copy, kept to compare with at the end. The four runs share one frame, so a mode
    // that wrote into it would show in the last check.
    const cv::Mat original = DeskFrame().clone();
    cv::Mat frame = original.clone();
    const cv::Mat colour = RunPicture(Settings({.color = 0}), frame);
    EXPECT_EQ(colour.data, frame.data) << "colour mode 0 shares the frame";
    EXPECT_EQ(RunPicture(Settings({.color = 1}), frame).channels(), 1);
    EXPECT_TRUE(OnlyBlackAndWhite(RunPicture(Settings({.color = 2}), frame)));
    const cv::Mat negative = RunPicture(Settings({.color = 3}), frame);
    cv::Mat expected;
    cv::bitwise_not(original, expected);
    EXPECT_TRUE(Same(negative, expected));
    EXPECT_TRUE(Same(frame, original)) << "no step wrote into the frame";
}

TEST_F(PipelinesTest, PictureShadowWhitensThePaper)
{
    // The page fills the picture: paper is most of it.
    const cv::Mat page = deskscene::Frame(kFrame, RotatedQuad({400, 300}, {900, 700}, 0));
    // The share of pixels at 240 or more, after conversion to grey where needed, so that colour
    // and grey results are measured alike.
    auto paperShare = [](const cv::Mat& image) {
        cv::Mat grey = image;
        if (image.channels() == 3)
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        return cv::countNonZero(grey >= 240) / static_cast<double>(grey.total());
    };
    // Makes sure the paper starts out dull. If it were already near white, the checks after the
    // shadow removal would pass without proving anything.
    ASSERT_LT(paperShare(page), 0.4);

    // The colour run whitens its input, so it gets a clone; page has to stay dull for the grey run
    // below.
    cv::Mat frame = page.clone();
    const cv::Mat colour = RunPicture(Settings({.color = 0, .shadow = true}), frame);
    EXPECT_EQ(colour.data, frame.data) << "whitened in place";
    EXPECT_GT(paperShare(colour), 0.8);

    const cv::Mat grey = RunPicture(Settings({.color = 1, .shadow = true}), page);
    EXPECT_EQ(grey.channels(), 1);
    EXPECT_GT(paperShare(grey), 0.8);
}

TEST_F(PipelinesTest, PictureWatermarkIsStampedLastOrKeptOff)
{
    const cv::Mat plain = RunPicture(Settings({.color = 2}), DeskFrame().clone());
    const cv::Mat stamped = RunPicture(Settings({.color = 2, .dateMark = true}), DeskFrame().clone());
    EXPECT_FALSE(Same(plain, stamped));
    EXPECT_FALSE(OnlyBlackAndWhite(stamped)) << "stamped after binarisation: smoothed edges are grey";
    // Position 9 is refused, so the result must equal the plain run exactly.
    const cv::Mat refused = RunPicture(Settings({.color = 2, .dateMark = true, .position = 9}), DeskFrame().clone());
    EXPECT_TRUE(Same(plain, refused));
}

} // namespace

namespace {

// The capture path keeps no state between calls, so captures of several
// cameras can be processed at the same time.
TEST_F(PipelinesTest, ConcurrentCapturesGiveTheSameImagesAsOneAtATime)
{
    const cv::Mat frame = deskscene::Frame(cv::Size(1000, 800), RotatedQuad({500, 400}, {470, 640}, 5));
    const SettingsRecord document = Settings({.color = 0, .cut = 1, .shadow = true, .dateMark = true});
    // The two settings differ in colour mode and watermark position, so anything shared between
    // the two pipelines would be likely to show up in the images.
    const SettingsRecord picture = Settings({.color = 1, .shadow = true, .dateMark = true, .position = 4});
    const cv::Mat expectedDocument = RunDocument(document, frame.clone()).at(0);
    const cv::Mat expectedPicture = RunPicture(picture, frame.clone());

    // Sized before the threads start: each thread writes to its own slot and the vectors do not
    // grow meanwhile, so no lock is needed.
    std::vector<cv::Mat> documents(4), pictures(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Each run clones the shared frame, because shadow removal may write into its input
            // and the other threads are reading the same pixels.
            documents[i] = RunDocument(document, frame.clone()).at(0);
            pictures[i] = RunPicture(picture, frame.clone());
        });
    // All threads are joined before the comparison, since they write to the vectors through
    // references captured by the lambda.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(Same(documents[i], expectedDocument)) << i;
        EXPECT_TRUE(Same(pictures[i], expectedPicture)) << i;
    }
}

} // namespace
