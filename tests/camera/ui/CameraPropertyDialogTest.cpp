/*
 * Runs the camera property dialog against a simulated device and checks both ends of each change:
 * what the widgets show and what the device then holds. A FakeDevice is shared between the test
 * and the CUSBCamra, so values written through the dialog can be read straight from the device.
 * SetupVideo comes before the dialog, which is built on a camera already open. The last test goes
 * through the installed hooks instead, where the camera itself brings the page up.
 */
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "camera/capture/FakeDevice.h"
#include "camera/capture/USBCamra.h"
#include "camera/ui/CameraPropertyDialog.h"
#include "camera/ui/InstallCameraUi.h"

using camdev::FakeCamera;
using camdev::FakeControl;
using camdev::FakeDevice;

namespace {

// One camera with different size lists for its two formats, so a test can tell which list is on
// show. The exposure menu mask allows manual and aperture priority alone: bits 1 and 3, or 10.
FakeCamera DeskCamera()
{
    FakeCamera c;
    c.yuyvSizes = {{160, 120}, {320, 240}};
    c.mjpgSizes = {{160, 120}, {640, 480}};
    c.controls = {
        {V4L2_CID_BRIGHTNESS, 0, 255, 10, 130},
        {V4L2_CID_GAIN, 0, 100, 1, 20},
        {V4L2_CID_AUTOGAIN, 0, 1, 1, 0, V4L2_CTRL_TYPE_BOOLEAN},
        {V4L2_CID_EXPOSURE_AUTO, 0, 3, 1, V4L2_EXPOSURE_MANUAL, V4L2_CTRL_TYPE_MENU,
         (1u << V4L2_EXPOSURE_MANUAL) | (1u << V4L2_EXPOSURE_APERTURE_PRIORITY)},
        {V4L2_CID_EXPOSURE_ABSOLUTE, 3, 2047, 1, 250},
    };
    c.framesPerSecond = 100;
    return c;
}

// Null means no child of type T has that name, which tests for absent controls rely on. The dialog
// owns the widget returned. A control's spin box has the bare name, its slider and check box add
// ".slider" and ".auto".
template <typename T>
T* Find(const QWidget& dialog, const char* name)
{
    return dialog.findChild<T*>(QString::fromLatin1(name));
}

} // namespace

TEST(CameraPropertyDialog, ListsTheCamerasControlsAndChangesReachIt)
{
    auto devices = std::make_shared<FakeDevice>(std::vector<FakeCamera>{DeskCamera()});
    CUSBCamra camera(devices);
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    CameraPropertyDialog dialog(camera, FORMAT_YUY2, PropertyPageKind::Controls);

    for (const char* present : {"Brightness", "Gain", "Exposure"})
        EXPECT_NE(Find<QSpinBox>(dialog, present), nullptr) << present;
    for (const char* absent : {"Contrast", "Hue", "ColorEnable", "Focus", "Roll"})
        EXPECT_EQ(Find<QSpinBox>(dialog, absent), nullptr) << absent;
    EXPECT_EQ(Find<QCheckBox>(dialog, "Brightness.auto"), nullptr);  // the camera cannot decide it

    QSpinBox* brightness = Find<QSpinBox>(dialog, "Brightness");
    ASSERT_NE(brightness, nullptr);
    EXPECT_EQ(brightness->value(), 130);
    // 57 is off the camera's step of 10 from 0, so the device holds 50, and spin box and slider
    // must both fall back to that value rather than keep 57.
    brightness->setValue(57);
    EXPECT_EQ(devices->ControlValue(0, V4L2_CID_BRIGHTNESS), 50);
    EXPECT_EQ(brightness->value(), 50);  // what the camera took
    EXPECT_EQ(Find<QSlider>(dialog, "Brightness.slider")->value(), 50);

    QCheckBox* autoGain = Find<QCheckBox>(dialog, "Gain.auto");
    ASSERT_NE(autoGain, nullptr);
    // Automatic gain starts at 0, so this is a real change; setChecked with the state already held
    // would emit no toggled signal. The slider is locked while the camera decides the gain and
    // free again afterwards.
    autoGain->setChecked(true);
    EXPECT_EQ(devices->ControlValue(0, V4L2_CID_AUTOGAIN), 1);
    EXPECT_FALSE(Find<QSlider>(dialog, "Gain.slider")->isEnabled());
    autoGain->setChecked(false);
    EXPECT_EQ(devices->ControlValue(0, V4L2_CID_AUTOGAIN), 0);
    EXPECT_TRUE(Find<QSlider>(dialog, "Gain.slider")->isEnabled());

    // Exposure shows in log2 seconds: 250 units are 25 ms, about 2^-5 s.
    QSpinBox* exposure = Find<QSpinBox>(dialog, "Exposure");
    ASSERT_NE(exposure, nullptr);
    EXPECT_EQ(exposure->value(), -5);
    // 2^-3 s is 125 ms, and at 0.1 ms a unit that makes 1250, inside the control's range of 3 to
    // 2047.
    exposure->setValue(-3);
    EXPECT_EQ(devices->ControlValue(0, V4L2_CID_EXPOSURE_ABSOLUTE), 1250);
}

TEST(CameraPropertyDialog, TheStreamPageRebuildsTheSourceWithTheChosenFormat)
{
    auto devices = std::make_shared<FakeDevice>(std::vector<FakeCamera>{DeskCamera()});
    CUSBCamra camera(devices);
    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    CameraPropertyDialog dialog(camera, FORMAT_YUY2, PropertyPageKind::Stream);
    QComboBox* format = Find<QComboBox>(dialog, "format");
    QListWidget* sizes = Find<QListWidget>(dialog, "sizes");
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->count(), 2);
    EXPECT_EQ(format->currentText(), QStringLiteral("YUY2"));
    ASSERT_EQ(sizes->count(), 2);
    EXPECT_EQ(sizes->currentItem()->text(), QStringLiteral("160 x 120"));

    format->setCurrentIndex(format->findText(QStringLiteral("MJPG")));
    // Both formats have two sizes, so the count alone would not show that the list was refilled.
    // The second entry does: 320 x 240 for YUY2, 640 x 480 for MJPG.
    ASSERT_EQ(sizes->count(), 2);
    EXPECT_EQ(sizes->item(1)->text(), QStringLiteral("640 x 480"));
    EXPECT_EQ(camera.FormatCode(), FORMAT_YUY2);  // nothing changes before Apply
    sizes->setCurrentRow(1);
    Find<QPushButton>(dialog, "apply")->click();
    const camdev::PixelFormat set = devices->CurrentFormat(0);
    EXPECT_EQ(set.fourcc, static_cast<unsigned>(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(set.width, 640);
    // Apply leaves the rebuilt source stopped, unlike ShowFilterPropertyPage in the next test,
    // which leaves it running.
    EXPECT_EQ(camera.GetState(), SOURCE_STOPPED);
}

TEST(CameraPropertyDialog, TheInstalledHooksShowThePagesAndFillComboBoxes)
{
    InstallCameraUi();
    auto devices = std::make_shared<FakeDevice>(std::vector<FakeCamera>{DeskCamera()});
    CUSBCamra camera(devices);
    QComboBox combo;
    EXPECT_EQ(camera.FillDeviceComboBox(&combo), 1);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Fake Camera"));

    ASSERT_EQ(camera.SetupVideo(L"0AC8", L"3421", nullptr, nullptr, false, 0), S_OK);
    bool shown = false;
    // The test runs no event loop of its own, so this timer fires inside ShowFilterPropertyPage,
    // while the dialog is up. Rejecting the dialog there lets that call return.
    QTimer::singleShot(0, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CameraPropertyDialog*>(w); dialog && dialog->isVisible()) {
                shown = true;
                dialog->reject();
            }
    });
    camera.ShowFilterPropertyPage(nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(camera.GetState(), SOURCE_RUNNING);  // the page runs the camera afterwards
    // The hooks outlive the camera and the combo box, so they are emptied for the tests that
    // follow.
    SetCameraUiHooks({});
}
