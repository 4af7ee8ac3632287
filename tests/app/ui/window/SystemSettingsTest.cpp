/*
 * Drives the main window's settings sheet, DPI calibration and camera unplugging against fake
 * cameras, then checks the settings, the ini text, the messages shown and the calls the fakes
 * recorded. ShowSystemSettings blocks in a modal loop, so a test first queues its answer on a zero
 * timer and then opens the sheet; the answer runs inside that loop. What start-up reads, such as
 * the ini and the cameras, is prepared before StartWindow, while camera scripts and device entries
 * are changed afterwards to play a later event. Message lists and call logs are shared by the
 * whole test, so they are cleared just before the step being measured.
 */
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <opencv2/imgproc.hpp>

#include "app/ui/MainWindowFixture.h"
#include "app/ui/settings/AdvancedSettingDialog.h"
#include "app/ui/settings/DeviceParaDlg.h"
#include "app/ui/settings/ImageParaDialog.h"
#include "app/ui/settings/SystemInfoDialog.h"
#include "app/ui/settings/WaterMarkDialog.h"
#include "camera/CameraMessages.h"
#include "platform/Messages.h"

namespace fakes {
namespace {

constexpr const wchar_t* kCalibrationFailed = L"DPI校准失败，请重试";

// Confirms (or cancels) the settings dialog the window opens, after edit.
template <class F>
void AnswerSettings(bool ok, F edit)
{
    // Must be queued before the caller opens the sheet, because only the sheet's own event loop
    // can run it while ShowSystemSettings blocks. ok and edit are captured by copy, since
    // AnswerSettings has returned by then.
    QTimer::singleShot(0, [ok, edit] {
        auto* sheet = qobject_cast<CSystemInfoDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT_TRUE leaves only this lambda, not the test that queued it; it guards the
        // dereferences below.
        ASSERT_TRUE(sheet);
        edit(*sheet);
        if (ok)
            sheet->OnBnClickedOk();
        // A cancel and a refused OK both leave the result short of Accepted. Rejecting here ends
        // the modal loop in either case, so a refused OK fails the test instead of hanging it.
        if (sheet->result() != QDialog::Accepted) {
            EXPECT_FALSE(ok) << "the sheet refused OK";
            sheet->reject();
        }
    });
}

// A grey desk with a white ID-1 card drawn at dpi, in a frame of width x height.
cv::Mat DeskWithCard(int width, int height, double dpi)
{
    // cv::Mat takes rows first, hence height before width.
    cv::Mat desk(height, width, CV_8UC3, cv::Scalar(60, 60, 60));
    // The card's size in inches times dpi, rounded to the nearest pixel: at 300 dpi it is 1011 x
    // 638, which in a 1600 x 1200 frame puts its corner at (294, 281).
    const int w = static_cast<int>(3.37 * dpi + 0.5);
    const int h = static_cast<int>(2.125984 * dpi + 0.5);
    cv::rectangle(desk, cv::Rect((width - w) / 2, (height - h) / 2, w, h), cv::Scalar(235, 235, 235), cv::FILLED);
    return desk;
}

// Tests write the ini and choose their cameras first, then call StartWindow, then work on dlg.
class SystemSettingsTest : public MainWindowTest {
protected:
    // The image page's discovery: the document and portrait lists.
    bool StartWindow()
    {
        // Set before Start, so a page built at any time after it finds these lists. Each call
        // makes a new device that the caller owns. The two portrait entries differ only in height,
        // which the portrait height test relies on.
        settingsPages.makeVideoDevice = [] {
            auto device = std::make_unique<FakeVideoDevice>();
            device->lists[0] = {{64, 48}, {32, 24}};
            device->lists[1] = {{32, 24}, {32, 20}};
            return std::unique_ptr<IVideoDevice>(std::move(device));
        };
        return Start();
    }
};

// The first OK has no calibration behind it and must leave REFDPI at the 250 loaded from the file.
// After a successful calibration the same OK must carry the measured value into the settings and
// the file.
TEST_F(SystemSettingsTest, ReferenceDpiIsWrittenOnlyAfterACalibration)
{
    WriteIni("[IMAGE]\nREFDPI=250.0\nDocCamWidth=640\nXDPI=200\nYDPI=200\n");
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    AnswerSettings(true, [](CSystemInfoDialog&) {});
    dlg->ShowSystemSettings();
    EXPECT_FLOAT_EQ(dlg->settings.REFDPI, 250.0f);

    // The picture, the width the camera reports and the configured width all agree on 1600, so no
    // scaling enters the result: 1011 pixels across 3.37 inches is 300 dpi.
    factory->scripts[kDocVid].frame = DeskWithCard(1600, 1200, 300.0);
    factory->scripts[kDocVid].width = 1600;
    dlg->settings.DocCamera.FrameWidth = 1600;
    ASSERT_TRUE(dlg->CalibrateDpi());
    EXPECT_NEAR(dlg->calibratedDpi, 300.0f, 15.0f);  // within 5 %
    AnswerSettings(true, [](CSystemInfoDialog&) {});
    dlg->ShowSystemSettings();
    EXPECT_NEAR(dlg->settings.REFDPI, 300.0f, 15.0f);
    // The line must still be there but without the old value. The new number is not compared as
    // text because it is only known to lie between 285 and 315.
    EXPECT_EQ(Ini().find("REFDPI=250"), std::string::npos);
    EXPECT_NE(Ini().find("REFDPI="), std::string::npos);
}

// A missing picture, a picture without a card and a missing camera must each return false and show
// exactly one message with the same text.
TEST_F(SystemSettingsTest, CalibrationFailuresSayTryAgain)
{
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    // currentWidth is what the fake camera reports and configuredWidth what the settings hold. The
    // cases include -1 and 0, from which no scale can be worked out.
    struct Case {
        const char* name;
        cv::Mat frame;
        int currentWidth;
        int configuredWidth;
    };
    const Case cases[] = {
        {"empty frame", cv::Mat(), 640, 640},
        {"no card, width -1", cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 60, 60)), -1, -1},
        {"no card, current width 0", cv::Mat(480, 640, CV_8UC3, cv::Scalar(60, 60, 60)), 0, 640},
    };
    for (const Case& c : cases) {
        notifier.shown.clear();
        factory->scripts[kDocVid].frame = c.frame;
        factory->scripts[kDocVid].width = c.currentWidth;
        dlg->settings.DocCamera.FrameWidth = c.configuredWidth;
        EXPECT_FALSE(dlg->CalibrateDpi()) << c.name;
        ASSERT_EQ(notifier.shown.size(), 1u) << c.name;
        EXPECT_EQ(notifier.shown[0].text, kCalibrationFailed) << c.name;
        EXPECT_EQ(notifier.shown[0].caption, QCoreApplication::applicationName().toStdWString()) << c.name;
    }
    notifier.shown.clear();
    // Calibrating with no document camera at all must fail in the same way. calibratedDpi is then
    // still -1, as none of the attempts in this test succeeded.
    dlg->DeleteController(dlg->docCamera);
    EXPECT_FALSE(dlg->CalibrateDpi());
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_FLOAT_EQ(dlg->calibratedDpi, -1.0f);
}

// Unticking picture-in-picture while mode 3 is on must end in mode 0 by closing the second video,
// without starting a camera again.
TEST_F(SystemSettingsTest, PictureInPictureOffInMode3GoesBackToMode0)
{
    WriteIni("[IMAGE]\n2IMAGEIN1=TRUE\nXDPI=200\nYDPI=200\n");
    DocumentCamera();
    PortraitCamera();
    ASSERT_TRUE(StartWindow());
    ASSERT_TRUE(dlg->ShowMode(3));
    // Cleared once mode 3 is up, so the count and the search for Run below see only what
    // confirming the sheet caused.
    factory->log.clear();
    AnswerSettings(true, [](CSystemInfoDialog& sheet) {
        sheet.DevicePage()->findChild<QAbstractButton*>(QStringLiteral("button1142"))->setChecked(false);
    });
    dlg->ShowSystemSettings();
    EXPECT_EQ(dlg->settings.DeviceMode, 0);
    EXPECT_EQ(dlg->settings.TwoImagesInOne, 0);
    EXPECT_EQ(std::count(factory->log.begin(), factory->log.end(), "3C4D: CloseSecondVideo"), 1);
    for (const std::string& call : factory->log)
        EXPECT_EQ(call.find("Run"), std::string::npos) << call;  // not the mode-0 routine
}

// A change of height alone must be noticed and must reach the portrait camera itself, not just the
// settings.
TEST_F(SystemSettingsTest, PortraitHeightChangeAppliesInMode1)
{
    WriteIni("[IMAGE]\nXDPI=200\nYDPI=200\n");
    DocumentCamera();
    PortraitCamera();
    ASSERT_TRUE(StartWindow());
    ASSERT_TRUE(dlg->ShowMode(1));
    // Matches the first portrait entry, so choosing index 1 keeps the width at 32 and changes the
    // height from 24 to 20.
    dlg->settings.PortraitCamera.FrameWidth = 32;
    dlg->settings.PortraitCamera.FrameHeight = 24;
    factory->log.clear();
    AnswerSettings(true, [](CSystemInfoDialog& sheet) {
        auto* list = sheet.ImagePage()->findChild<QComboBox*>(QStringLiteral("combo1006"));
        list->setCurrentIndex(1);  // 32*20
    });
    dlg->ShowSystemSettings();
    EXPECT_EQ(dlg->settings.PortraitCamera.FrameHeight, 20);
    const std::vector<std::string>& calls = Fake(dlg->portraitCamera)->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SetResolution 32x20"), calls.end());
    EXPECT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_NO_TRIM));
}

// The defaults button alters the sheet's controls before the cancel, so there is something to
// discard. The file is read after start-up, which keeps start-up's own writes out of the
// comparison.
TEST_F(SystemSettingsTest, CancelChangesNothing)
{
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    const std::string before = Ini();
    AnswerSettings(false, [](CSystemInfoDialog& sheet) { sheet.OnBnClickedDefaults(); });
    dlg->ShowSystemSettings();
    EXPECT_EQ(Ini(), before);
}

// Goes through four stages on one window: an unrelated device change, the camera pulled out, a
// second notice while it is out, and its return.
TEST_F(SystemSettingsTest, UnplugAndReplugTheDocumentCamera)
{
    DocumentCamera();
    PortraitCamera();
    AdditionalCamera();
    ASSERT_TRUE(StartWindow());
    ASSERT_TRUE(dlg->docCamera && dlg->portraitCamera && dlg->additionalCamera);
    const int made = static_cast<int>(factory->made.size());

    // Something else came or went: nothing changes.
    notifier.shown.clear();
    dlg->OnDeviceChange();
    EXPECT_EQ(static_cast<int>(factory->made.size()), made);
    EXPECT_TRUE(notifier.shown.empty());

    // Entries are keyed by vendor and product id, and 0 marks the camera as absent. The notice is
    // posted rather than called directly, so the window's message handling is tested too;
    // sendPostedEvents delivers it before the checks.
    factory->devices[kDocVid + L":" + kDocPid] = 0;
    platform::PostMessage(dlg.get(), WM_DEVICECHANGE, 0, 0);
    QCoreApplication::sendPostedEvents(dlg.get());
    EXPECT_FALSE(dlg->docCamera || dlg->portraitCamera || dlg->additionalCamera);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].flags, MB_OK | MB_ICONERROR);
    // The factory keeps weak pointers, so expiry proves that nobody still owns a controller, not
    // merely that the window let go of its own pointers.
    for (const auto& weak : factory->made)
        EXPECT_TRUE(weak.expired());
    dlg->OnDeviceChange();  // still out: nothing more
    EXPECT_EQ(notifier.shown.size(), 1u);

    // Both are moved away from 0 while the camera is out, so finding 0 after the replug proves a
    // reset rather than an untouched value.
    dlg->settings.DeviceMode = 1;
    dlg->settings.CUTPAGETYPE = 1;
    factory->devices[kDocVid + L":" + kDocPid] = 1;
    dlg->OnDeviceChange();
    ASSERT_TRUE(dlg->docCamera && dlg->portraitCamera && dlg->additionalCamera);
    EXPECT_EQ(dlg->settings.DeviceMode, 0);
    EXPECT_EQ(dlg->settings.CUTPAGETYPE, 0);
    EXPECT_TRUE(dlg->IsChecked(CLumicorDlg::IDC_NO_TRIM));
    // Mode 0 uses the document camera alone: the portrait controller exists again but neither runs
    // nor shows. The message count stays at 1, so the return is silent.
    EXPECT_TRUE(Fake(dlg->docCamera)->running);
    EXPECT_FALSE(Fake(dlg->portraitCamera)->running);
    EXPECT_FALSE(Fake(dlg->portraitCamera)->shown);
    EXPECT_EQ(notifier.shown.size(), 1u);
}

// A document camera of type 100 is not judged by the device list: emptying that list must neither
// drop the camera nor show a message.
TEST_F(SystemSettingsTest, CameraModuleCameraIsLeftAlone)
{
    DocumentCamera(100);
    ASSERT_TRUE(StartWindow());
    ASSERT_TRUE(dlg->docCamera);
    factory->devices.clear();
    dlg->OnDeviceChange();
    EXPECT_TRUE(dlg->docCamera);
    EXPECT_TRUE(notifier.shown.empty());
}

// The window gives up its reference while a worker is inside GetFrame. The controller must outlive
// that call and then be destroyed on the GUI thread, although the worker is the last to hold it.
TEST_F(SystemSettingsTest, PullOutWhileAWorkerIsInGetFrame)
{
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    std::thread::id diedOn;
    FakeController* fake = Fake(dlg->docCamera);
    fake->diedOn = &diedOn;
    // m guards inside and release, and cv serves both directions: the worker announces that it has
    // entered, the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false;
    bool release = false;
    // Holds the worker inside GetFrame until release is set. The predicate makes spurious wake-ups
    // harmless, and waiting frees the lock so the test can set the flag.
    fake->onGetFrame = [&] {
        std::unique_lock<std::mutex> lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    // The test keeps only a weak pointer. A strong one here would keep the controller alive by
    // itself and hide whether the worker's reference does.
    std::weak_ptr<ICameraController> weak = dlg->docCamera;
    std::thread worker([weak] {
        if (std::shared_ptr<ICameraController> camera = weak.lock())
            camera->GetFrame();
    });
    {
        // Without this wait the unplugging could come before the worker has locked its pointer,
        // and the overlap under test would not happen.
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return inside; });
    }
    factory->devices[kDocVid + L":" + kDocPid] = 0;
    dlg->OnDeviceChange();
    EXPECT_FALSE(dlg->docCamera);
    EXPECT_FALSE(weak.expired());  // the worker still holds it
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    worker.join();
    // The join ensures the worker has dropped its reference; whatever that left posted to this
    // thread must run before the destruction and its thread are checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(diedOn, std::this_thread::get_id());
}

// With no DPI in the file or from the camera, the sheet must offer 96, and a plain OK must store
// that value without a complaint.
TEST_F(SystemSettingsTest, FirstOkOnAFreshFileSavesTheDpiTheWritersUse)
{
    // The simulated network camera: no resolution list, no default DPI.
    device->doc = {100, L"", L"", L"192.168.1.20", -1, -1, false, false};
    // Calls Start directly afterwards, because StartWindow would replace this empty device with
    // the one that has resolution lists.
    settingsPages.makeVideoDevice = [] { return std::unique_ptr<IVideoDevice>(new FakeVideoDevice); };
    ASSERT_TRUE(Start());
    QString shown;
    AnswerSettings(true, [&shown](CSystemInfoDialog& sheet) {
        shown = sheet.ImagePage()->findChild<QLineEdit*>(QStringLiteral("edit1038"))->text();
    });
    dlg->ShowSystemSettings();
    EXPECT_EQ(shown, QStringLiteral("96"));
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_EQ(dlg->settings.XDPI, 96);
    EXPECT_EQ(dlg->settings.YDPI, 96);
    // The line breaks on both sides make the whole line match, so neither a longer key nor a value
    // such as 960 would pass.
    EXPECT_NE(Ini().find("\nXDPI=96\n"), std::string::npos);
}

// The same two refusals are provoked in each language, and the sheet must take its wording from
// the Language setting in force when it opens.
TEST_F(SystemSettingsTest, TheSheetsRefusalsSpeakItsLanguage)
{
    struct Case {
        int language;
        const wchar_t* dpi;    // a DPI of 0
        const wchar_t* noise;  // a noise size that is no number
    };
    const Case cases[] = {
        {0, L"请输入一个 1 到 500 之间的整数。", L"请输入一个整数。"},
        {1, L"請輸入一個 1 到 500 之間的整數。", L"請輸入一個整數。"},
        {2, L"Enter an integer between 1 and 500.", L"Enter an integer."},
    };
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    for (const Case& c : cases) {
        dlg->settings.Language = c.language;
        notifier.shown.clear();
        // AnswerSettings allows for a single OK, but here two are refused in one sheet.
        QTimer::singleShot(0, [] {
            auto* sheet = qobject_cast<CSystemInfoDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(sheet);
            auto* xdpi = sheet->ImagePage()->findChild<QLineEdit*>(QStringLiteral("edit1038"));
            xdpi->setText(QStringLiteral("0"));
            sheet->OnBnClickedOk();
            // The DPI is made valid first, or the second OK would stop at it again and not get to
            // the empty noise size.
            xdpi->setText(QStringLiteral("300"));
            sheet->AdvancedPage()->findChild<QLineEdit*>(QStringLiteral("edit1062"))->setText(QString());
            sheet->OnBnClickedOk();
            EXPECT_NE(sheet->result(), QDialog::Accepted);
            sheet->reject();
        });
        dlg->ShowSystemSettings();
        ASSERT_EQ(notifier.shown.size(), 2u) << c.language;
        EXPECT_EQ(notifier.shown[0].text, c.dpi);
        EXPECT_EQ(notifier.shown[1].text, c.noise);
    }
}

TEST_F(SystemSettingsTest, TheSheetOpensOnTheImagePageAfterAnyConfirmedTab)
{
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    AnswerSettings(true, [](CSystemInfoDialog& sheet) { sheet.Tabs()->setCurrentIndex(2); });
    dlg->ShowSystemSettings();
    EXPECT_EQ(dlg->settings.SettingsPageIndex, 2);  // kept as the sheet confirmed it
    // Not a tab index, so the final check also fails if the lambda never ran.
    int opened = -1;
    AnswerSettings(false, [&opened](CSystemInfoDialog& sheet) { opened = sheet.Tabs()->currentIndex(); });
    dlg->ShowSystemSettings();
    EXPECT_EQ(opened, 0);
}

TEST_F(SystemSettingsTest, WatermarkTakesTheNewTextAtOnceCentredInTheCamerasFrame)
{
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    // Set after start-up, so the expected 1920 x 1080 area can only come from asking the camera
    // when the sheet is confirmed.
    factory->scripts[kDocVid].width = 1920;
    factory->scripts[kDocVid].height = 1080;
    AnswerSettings(true, [](CSystemInfoDialog& sheet) {
        QWidget* page = sheet.WaterMarkPage();
        page->findChild<QAbstractButton*>(QStringLiteral("button1091"))->setChecked(true);
        // The cast is unchecked, so control 1158 has to remain a QPlainTextEdit.
        static_cast<QPlainTextEdit*>(sheet.WaterMarkPage()->Control(1158))->setPlainText(QStringLiteral("TEST-MARK"));
        page->findChild<QComboBox*>(QStringLiteral("combo1100"))->setCurrentIndex(4);
        page->findChild<QLineEdit*>(QStringLiteral("edit1101"))->setText(QStringLiteral("64"));
        page->findChild<QAbstractButton*>(QStringLiteral("button1176"))->setChecked(true);
    });
    dlg->ShowSystemSettings();
    FakeController* doc = Fake(dlg->docCamera);
    ASSERT_TRUE(doc->hasWatermark);
    EXPECT_EQ(doc->watermark.Text, L"TEST-MARK");
    EXPECT_EQ(doc->watermark.Size, 64);
    // The area whose centre the watermark takes is the whole frame.
    EXPECT_EQ(FakeController::RectText({doc->watermark.Left, doc->watermark.Top, doc->watermark.Right,
                                        doc->watermark.Bottom}),
              "0,0,1920,1080");
}

TEST_F(SystemSettingsTest, WatermarkListsAreChosenFromAndTheSizeIsAtLeastOne)
{
    DocumentCamera();
    ASSERT_TRUE(StartWindow());
    // Changed after loading, so it is the sheet that has to cope: 9 shows as index 4, and the
    // later OK stores 4.
    dlg->settings.WaterMarkPosition = 9;  // from a hand-edited file
    std::wstring refusal;
    QTimer::singleShot(0, [this, &refusal] {
        auto* sheet = qobject_cast<CSystemInfoDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(sheet);
        QWidget* page = sheet->WaterMarkPage();
        for (const char* list : {"combo1100", "combo1102"})
            EXPECT_FALSE(page->findChild<QComboBox*>(QString::fromLatin1(list))->isEditable()) << list;
        EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("combo1100"))->currentIndex(), 4);
        page->findChild<QLineEdit*>(QStringLiteral("edit1101"))->setText(QStringLiteral("0"));
        sheet->OnBnClickedOk();
        EXPECT_NE(sheet->result(), QDialog::Accepted);
        // Keeps the first OK's message before the second OK can add to the list. If none was
        // shown, refusal stays empty and the comparison below fails instead of back() reading an
        // empty list.
        if (!notifier.shown.empty())
            refusal = notifier.shown.back().text;
        // The lower bound itself must be accepted; this OK also closes the sheet.
        page->findChild<QLineEdit*>(QStringLiteral("edit1101"))->setText(QStringLiteral("1"));
        sheet->OnBnClickedOk();
        EXPECT_EQ(sheet->result(), QDialog::Accepted);
    });
    dlg->ShowSystemSettings();
    EXPECT_EQ(refusal, L"请输入一个 1 到 9999 之间的整数。");
    EXPECT_EQ(dlg->settings.WaterMarkPosition, 4);
    EXPECT_EQ(dlg->settings.WaterMarkSize, 1);
}

} // namespace
} // namespace fakes
