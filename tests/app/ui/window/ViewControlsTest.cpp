/*
 * Presses the main window's camera controls on fake cameras and checks that the settings, the
 * widgets and the camera all agree afterwards. A test writes its ini text and scripts its cameras
 * before Start(), then calls the button handlers directly, setting a check box first where the
 * handler goes by it. What reaches the camera is read from the fake controller, either from its
 * fields or from its log of calls. Where the log has to be empty, it is cleared after Start() so
 * that start-up calls do not count.
 */
#include <algorithm>

#include <QLineEdit>
#include <QSlider>

#include "app/ui/MainWindowFixture.h"
#include "imaging/ui/ShowImageDlg.h"

namespace fakes {
namespace {

// Entries are compared as whole strings, so the arguments and their number format count too:
// "SetCameraControl 4 204" does not match "SetCameraControl 4 2048".
int Count(const std::vector<std::string>& calls, const std::string& entry)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), entry));
}

TEST_F(MainWindowTest, RotationButtonsTurnTheCurrentCamera)
{
    // The presses run in order from zero degrees; the three numbers are the angles each camera
    // slot must end at.
    struct Case {
        const char* name;
        int mode;
        std::vector<void (CLumicorDlg::*)()> presses;
        int doc, portrait, additional;
    };
    // A left turn takes 90 off and wraps at zero, so four give 270, 180, 90, 0. Right then 180
    // gives 90 + 180 = 270. In mode 5 only the portrait angle moves, and in mode 2 nothing does,
    // as no additional camera was set up.
    const Case cases[] = {
        {"L90 four times", 0,
         {&CLumicorDlg::OnBnClickedRotateLeft, &CLumicorDlg::OnBnClickedRotateLeft,
          &CLumicorDlg::OnBnClickedRotateLeft, &CLumicorDlg::OnBnClickedRotateLeft},
         0, 0, 0},
        {"R90 then 180", 3, {&CLumicorDlg::OnBnClickedRotateRight, &CLumicorDlg::OnBnClickedRotate180}, 270, 0, 0},
        {"portrait in mode 5", 5, {&CLumicorDlg::OnBnClickedRotateLeft}, 0, 270, 0},
        {"mode 2 without an additional camera", 2, {&CLumicorDlg::OnBnClickedRotateRight}, 0, 0, 0},
    };
    DocumentCamera();
    PortraitCamera();
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one window, so both the window's angles and the fake's own are put back;
        // otherwise the 270 of the second case would carry into the third.
        dlg->docRotation = dlg->portraitRotation = dlg->additionalRotation = 0;
        Fake(dlg->docCamera)->rotation = 0;
        dlg->settings.DeviceMode = c.mode;
        for (auto press : c.presses)
            (dlg.get()->*press)();
        EXPECT_EQ(dlg->docRotation, c.doc);
        EXPECT_EQ(dlg->portraitRotation, c.portrait);
        EXPECT_EQ(dlg->additionalRotation, c.additional);
        // Checked in every case, so the portrait press also proves that the document camera was
        // left alone.
        EXPECT_EQ(Fake(dlg->docCamera)->rotation, c.doc);
    }
}

TEST_F(MainWindowTest, SliderMovesOneStepTowardsTheThumb)
{
    WriteIni("[Camera]\nAutoExposure=false\nExposure=-6\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    ASSERT_EQ(dlg->exposureValue, -6);
    // A jump of four steps from -6 counts as one: the value goes to -5 and the slider itself is
    // pulled back from -2 to match.
    dlg->exposureSlider->setValue(-2);  // dragged in one move
    EXPECT_EQ(dlg->exposureValue, -5);
    EXPECT_EQ(dlg->exposureSlider->value(), -5);
    EXPECT_EQ(dlg->settings.Exposure, -5);
    EXPECT_EQ(Fake(dlg->docCamera)->controlValues[4], -5);
    EXPECT_EQ(static_cast<QLineEdit*>(dlg->Control(CLumicorDlg::IDC_EXPOSURE_EDIT))->text(), QStringLiteral("-5"));
}

TEST_F(MainWindowTest, AutomaticExposureWritesJustAboveTheRange)
{
    WriteIni("[Camera]\nAutoExposure=false\nExposure=100\n");
    DocumentCamera();
    // The value written for automatic is one above the top of this range, 2047 + 1 = 2048. The 250
    // is what the camera reports once automatic is switched off again.
    factory->scripts[kDocVid].cameraControls[4] = {3, 2047, 1, 250, 3};
    ASSERT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    ASSERT_FALSE(doc->controlAuto[4]);

    // The same handler serves both directions and goes by the box, so the box has to be set before
    // the call.
    dlg->CheckControl(CLumicorDlg::IDC_AUTO_EXPOSURE, true);
    dlg->OnBnClickedAutoExposure();
    EXPECT_EQ(Count(doc->calls, "SetCameraControl 4 2048"), 1);
    EXPECT_TRUE(doc->controlAuto[4]) << "the camera went automatic";
    EXPECT_TRUE(dlg->settings.AutoExposure);
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_EDIT)->isEnabled()) << "no typing that does nothing";

    // Unchecked: the value the camera found is kept by hand.
    dlg->CheckControl(CLumicorDlg::IDC_AUTO_EXPOSURE, false);
    dlg->OnBnClickedAutoExposure();
    EXPECT_FALSE(dlg->settings.AutoExposure);
    // Not the 100 from the ini text: leaving automatic takes over the camera's value instead of
    // going back to the old manual one.
    EXPECT_EQ(dlg->settings.Exposure, 250);
    EXPECT_EQ(dlg->exposureSlider->value(), 250);
    EXPECT_FALSE(doc->controlAuto[4]);
    EXPECT_TRUE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
    EXPECT_TRUE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_EDIT)->isEnabled());
    // Mode 0 again: the slider follows the automatic setting, as at start-up.
    dlg->ShowDocumentCamera();
    EXPECT_TRUE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
}

TEST_F(MainWindowTest, FocusButtonActsOnlyForModel5)
{
    // The camera type is fixed before Start(), so each type gets a scene of its own.
    for (int type : {5, 2}) {
        SCOPED_TRACE(type);
        auto f = std::make_unique<MainWindowScene>();
        f->DocumentCamera(type);
        f->factory->scripts[kDocVid].cameraControls[6] = {0, 100, 1, 40, 3};
        f->device->doc.width = 16;  // 8 ms of automatic focus
        f->device->doc.height = 12;
        ASSERT_TRUE(f->Start());
        FakeController* doc = f->Fake(f->dlg->docCamera);
        doc->calls.clear();
        f->dlg->OnBnClickedAutoFocus();
        // The focus finishes on a later event, so the loop has to turn; 100 ms leaves ample room
        // for the 8 ms it takes here.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
        if (type == 5) {
            // 110 lies above the scripted range of 0 to 100 and starts the automatic focus; 40 is
            // the scripted value, written back afterwards to hold it.
            EXPECT_EQ(Count(doc->calls, "SetCameraControl 6 110"), 1);
            EXPECT_EQ(Count(doc->calls, "SetCameraControl 6 40"), 1) << "the focus found, kept";
        } else {
            EXPECT_TRUE(doc->calls.empty());
        }
    }
}

TEST_F(MainWindowTest, ColourModeReachesAnOpenMergeDialog)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    auto* merge = new CShowImageDlg(dlg.get(), &dlg->mergedPath, 0);
    // Set by hand, so the handlers find an open merge dialog without a merge having been run.
    dlg->mergeDlg = merge;
    dlg->CheckControl(CLumicorDlg::IDC_BLACK_WHITE, true);
    dlg->OnBnClickedBlackWhite();
    EXPECT_EQ(dlg->settings.COLOR, 2);
    EXPECT_EQ(merge->m_Settings.COLOR, 2);
    // No box is checked this time; the handler alone must carry the grey mode to the dialog.
    dlg->OnBnClickedGray();
    EXPECT_EQ(merge->m_Settings.COLOR, 1);
}

TEST_F(MainWindowTest, CustomTrimNeedsTheDocumentCamera)
{
    WriteIni("[IMAGE]\nCUTPAGETYPE=0\n");
    PortraitCamera();
    ASSERT_TRUE(Start());
    FakeController* por = Fake(dlg->portraitCamera);
    por->calls.clear();
    dlg->CheckControl(CLumicorDlg::IDC_CUSTOM_TRIM, true);
    dlg->OnBnClickedCustomTrim();
    // The refused press leaves the type at 0; automatic trim stores 1 and custom trim 2.
    EXPECT_EQ(dlg->settings.CUTPAGETYPE, 0);
    EXPECT_TRUE(por->calls.empty());

    // Automatic trim still works on the portrait camera.
    dlg->CheckControl(CLumicorDlg::IDC_AUTO_TRIM, true);
    dlg->OnBnClickedAutoTrim();
    EXPECT_EQ(dlg->settings.CUTPAGETYPE, 1);
    EXPECT_EQ(Count(por->calls, "EnableAutoCut 1 0 0.03"), 1);
    EXPECT_TRUE(por->autoCut);
}

TEST_F(MainWindowTest, CustomTrimOnTheDocumentCameraShowsTheCropRectangle)
{
    WriteIni("[IMAGE]\nISMUTICUTPAGE=TRUE\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    dlg->CheckControl(CLumicorDlg::IDC_AUTO_TRIM, true);
    dlg->OnBnClickedAutoTrim();
    // With ISMUTICUTPAGE set, the call carries 1 and 0.01 where the portrait test above, without
    // it, expects 0 and 0.03.
    EXPECT_EQ(Count(doc->calls, "EnableAutoCut 1 1 0.01"), 1);
    dlg->CheckControl(CLumicorDlg::IDC_CUSTOM_TRIM, true);
    dlg->OnBnClickedCustomTrim();
    EXPECT_EQ(dlg->settings.CUTPAGETYPE, 2);
    // Automatic and custom trim exclude each other: showing the rectangle must also end the
    // automatic cut started just before.
    EXPECT_TRUE(doc->trackShown);
    EXPECT_FALSE(doc->autoCut);
}

TEST_F(MainWindowTest, VideoParametersReadTheExposureStateBack)
{
    WriteIni("[Camera]\nAutoExposure=true\n");
    DocumentCamera();
    ASSERT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    // Changed on the fake behind the window's back, so -9 can reach the settings only by being
    // read from the camera after the page.
    doc->controlAuto[4] = false;  // set by hand in the camera's controls
    doc->controlValues[4] = -9;
    dlg->OnBnClickedVideoParam();
    EXPECT_EQ(Count(doc->calls, "FilterPage"), 1);
    EXPECT_FALSE(dlg->settings.AutoExposure);
    EXPECT_EQ(dlg->settings.Exposure, -9);
    EXPECT_EQ(dlg->exposureSlider->value(), -9);
    EXPECT_FALSE(dlg->IsChecked(CLumicorDlg::IDC_AUTO_EXPOSURE));
    EXPECT_TRUE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
}

TEST_F(MainWindowTest, VideoParametersWithoutAPageSayNothingChanges)
{
    WriteIni("[Camera]\nAutoExposure=true\n");
    DocumentCamera();
    factory->scripts[kDocVid].propertyPage = false;  // as the simulated network camera
    ASSERT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    // These differ from what the window holds, so a read-back that should not happen would show up
    // in the settings and the box.
    doc->controlAuto[4] = false;  // what the camera would answer
    doc->controlValues[4] = -2;
    doc->calls.clear();
    notifier.shown.clear();
    dlg->OnBnClickedVideoParam();
    // The message is evaluated only on failure, when the log has an entry, so front() is not
    // called on an empty list.
    EXPECT_TRUE(doc->calls.empty()) << doc->calls.front();
    EXPECT_TRUE(dlg->settings.AutoExposure);
    EXPECT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_AUTO_EXPOSURE));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"当前设备没有可调节的视频参数");
}

} // namespace
} // namespace fakes
