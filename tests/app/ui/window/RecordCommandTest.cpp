// The record button on fake cameras: refusals, the size limit, the name and
// the camera, the tile and the preview, the settings and views afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QPushButton>

#include "app/ui/dialogs/CVideoToFile.h"
#include "app/ui/MainWindowFixture.h"
#include "foundation/CaptureNames.h"
#include "platform/TextCodec.h"
#include "support/ClockScope.h"

namespace fakes {
namespace {

// Tests start the window through Window, queue a reply with Answer, then click record and compare
// the notices, the index, the tiles and the calls logged by the fake cameras with their state
// before. The reply has to be queued before the click, because the dialog is modal and is answered
// from its own event loop. What the reply saw comes back through dialogs and outputPath.
class RecordCommandTest : public MainWindowTest {
protected:
    void Window(const std::string& ini = "")
    {
        WriteIni("[IMAGE]\nXDPI=200\nYDPI=200\n" + ini);
        DocumentCamera();
        PortraitCamera();
        AdditionalCamera();
        factory->scripts[kDocVid].frame = cv::Mat(48, 64, CV_8UC3, cv::Scalar(200, 200, 200));
        recordEngineFolder = FAKE_ENCODRA_FOLDER;
        ASSERT_TRUE(Start());
    }
    // Answers the recording dialog: records (ASF) and stops, or cancels.
    void Answer(bool record)
    {
        // A zero timer fires once an event loop runs, so this waits until the dialog is the active
        // modal widget. The assertion leaves only the lambda; dialogs then stays unchanged, which
        // the test notices.
        QTimer::singleShot(0, [this, record] {
            auto* d = qobject_cast<CCVideoToFile*>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            ++dialogs;
            outputPath = d->outputPath;
            if (record)
                d->OnBnClickedStart();
            // Stop ends the dialog in both cases; with no Start before it, it stands for the
            // cancel.
            d->OnBnClickedStop();
        });
    }
    size_t TempFiles() const
    {
        size_t n = 0;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test, and its result adds 0 or 1.
        for (const auto& e : std::filesystem::directory_iterator(root.path()))
            n += e.path().filename().string().rfind("lumicor-preview", 0) == 0;
        return n;
    }
    int dialogs = 0;
    std::wstring outputPath;
};

TEST_F(RecordCommandTest, ModesThatShowMoreThanOneCameraAreRefused)
{
    Window("[IMAGE]\n2IMAGEIN1=FALSE\n");
    for (int mode : {5, 6, 3}) {
        dlg->settings.DeviceMode = mode;
        // Emptied for each mode, so that a count of one means this click and not an earlier one.
        notifier.shown.clear();
        const int index = dlg->settings.INDEX;
        dlg->OnBnClickedRecord();
        ASSERT_EQ(notifier.shown.size(), 1u) << mode;
        EXPECT_EQ(notifier.shown[0].text, dlg->messageTexts.oneDevice) << mode;
        EXPECT_EQ(notifier.shown[0].flags, unsigned(MB_OK | MB_ICONERROR)) << mode;
        EXPECT_EQ(dlg->settings.INDEX, index) << mode;
    }
}

TEST_F(RecordCommandTest, SizesOver1600By1200AreRefusedInEveryLanguage)
{
    Window();
    dlg->settings.DeviceMode = 0;
    for (int language : {0, 1, 2}) {
        dlg->settings.Language = language;
        // The frame is over the limit in both directions, 2048 against 1600 and 1536 against 1200.
        // The expected text and caption stay the same whichever language is set.
        dlg->settings.DocCamera.FrameWidth = 2048;
        dlg->settings.DocCamera.FrameHeight = 1536;
        notifier.shown.clear();
        dlg->OnBnClickedRecord();
        ASSERT_EQ(notifier.shown.size(), 1u) << language;
        EXPECT_EQ(notifier.shown[0].text, L"请勿选择超过1600*1200的分辨率进行录像");
        EXPECT_EQ(notifier.shown[0].caption, L"错误");
        EXPECT_EQ(dialogs, 0);
    }
    // Exactly 1600 x 1200 is still accepted: the limit itself is inside the allowed range.
    dlg->settings.DocCamera.FrameWidth = 1600;
    dlg->settings.DocCamera.FrameHeight = 1200;
    notifier.shown.clear();
    Answer(false);
    dlg->OnBnClickedRecord();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(RecordCommandTest, ACancelLeavesNoTileNoPreviewAndAnEarlierCaptureAlone)
{
    Window();
    dlg->settings.DeviceMode = 0;
    dlg->settings.VDO_FORMAT = 7;
    // The name holds the time: a clock passing a second between here and
    // the click would name the recording apart.
    testsupport::ClockScope clock(testsupport::SampleMoment());
    // Taken while the clock is held and before the click, which raises INDEX.
    const std::wstring name = MakeCaptureFileName(dlg->settings);
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    // The picture shares the recording's base name, so a preview written or deleted at that path
    // would show in the bytes compared below.
    testsupport::WriteFileBytes(platform::WideToUtf8(name) + ".jpg", "an earlier capture");
    const unsigned tiles = dlg->ThumbnailCount();
    const int index = dlg->settings.INDEX;
    Answer(false);
    dlg->OnBnClickedRecord();
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(outputPath, name + L".asf");
    EXPECT_EQ(dlg->ThumbnailCount(), tiles);
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_EQ(testsupport::ReadFileBytes(platform::WideToUtf8(name) + ".jpg"), "an earlier capture");
    // A cancelled recording uses up its index all the same.
    EXPECT_EQ(dlg->settings.INDEX, index + 1);
}

TEST_F(RecordCommandTest, ARecordingGetsATileAndTheViewsComeBack)
{
    Window();
    dlg->settings.DeviceMode = 0;
    dlg->settings.VDO_FORMAT = 1;
    const unsigned tiles = dlg->ThumbnailCount();
    Answer(true);
    dlg->OnBnClickedRecord();
    ASSERT_EQ(dialogs, 1);
    EXPECT_EQ(outputPath.substr(outputPath.size() - 4), L".avi");
    EXPECT_EQ(dlg->ThumbnailCount(), tiles + 1);
    EXPECT_EQ(TempFiles(), 0u);
    const std::vector<std::string>& calls = Fake(dlg->docCamera)->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "StopRecord"), calls.end());
    // Setting the rotation has to be the last call, after whatever else the command did to the
    // camera.
    EXPECT_EQ(calls.back(), "SetRotation " + std::to_string(dlg->docRotation));
}

TEST_F(RecordCommandTest, Mode2SetsTheAdditionalCameraBackToItsSize)
{
    Window();
    ASSERT_TRUE(dlg->ShowMode(2));
    dlg->settings.AdditionalCamera.FrameWidth = 32;
    dlg->settings.AdditionalCamera.FrameHeight = 24;
    // Cleared after ShowMode, so that only calls made by the record command are searched.
    Fake(dlg->additionalCamera)->calls.clear();
    Answer(false);
    dlg->OnBnClickedRecord();
    ASSERT_EQ(dialogs, 1);
    const std::vector<std::string>& calls = Fake(dlg->additionalCamera)->calls;
    const auto set = std::find(calls.begin(), calls.end(), "SetResolution 32x24");
    ASSERT_NE(set, calls.end());
    // The search begins at the SetResolution call, so a Run logged before the size was set does
    // not count.
    EXPECT_NE(std::find(set, calls.end(), "Run"), calls.end()) << "a rebuilt camera runs again";
    EXPECT_TRUE(Fake(dlg->additionalCamera)->running);
}

} // namespace
} // namespace fakes
