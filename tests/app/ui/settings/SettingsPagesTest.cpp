/*
 * Tests the settings sheet and its four pages, mostly without showing them. LoadSettings fills a
 * page's controls from a SettingsRecord, the test changes controls by their numeric ids, and
 * SaveSettings writes them to a record or refuses with a message and returns false. The sheet
 * loads its pages in OnInitDialog and saves them in OnBnClickedOk until one refuses. Cameras,
 * folder choice and calibration come in through SettingsPageServices, so fakes can replace them.
 * Further tests cover CDynDialogEx, a dialog put together from controls added at run time, and the
 * room the texts have on screen.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

#include "app/ui/FakeCameras.h"
#include "app/ui/settings/AdvancedSettingDialog.h"
#include "app/ui/settings/DeviceParaDlg.h"
#include "app/ui/settings/DynDialogEx.h"
#include "app/ui/settings/ImageParaDialog.h"
#include "app/ui/settings/SystemInfoDialog.h"
#include "app/ui/settings/WaterMarkDialog.h"
#include "imaging/ui/DialogLayout.h"
#include "platform/Clock.h"
#include "support/RecordingNotifier.h"

namespace {

using fakes::FakeVideoDevice;

// The standard refusals in the pages' language (simplified Chinese here).
const std::wstring kBetween = L"请输入一个 1 到 500 之间的整数。";
const std::wstring kInteger = L"请输入一个整数。";

// Discovery for the pages: the document camera (default 640x480 at 200 DPI)
// with a list; each call gives a new copy, as the pages use temporaries.
struct PageScene {
    // Copied each time a page asks for a device, so a test can change it up to that moment.
    FakeVideoDevice model;
    testsupport::RecordingNotifier notifier;

    PageScene()
    {
        model.doc = {2, L"3C4D", L"A514", L"", 640, 480, false, true};
        model.por = {2, L"1E4E", L"012D", L"", 320, 240, false, false};
        // Index 0 serves the document camera and 1 the portrait camera. Both lists hold their
        // camera's default size; tests that need a repeated size or an empty list change them.
        model.lists[0] = {{1280, 960}, {640, 480}, {320, 240}};
        model.lists[1] = {{640, 480}, {320, 240}};
    }

    SettingsPageServices Services()
    {
        SettingsPageServices s;
        // The lambda keeps this, so the scene has to outlive the pages made with these services.
        s.makeVideoDevice = [this] { return std::unique_ptr<IVideoDevice>(new FakeVideoDevice(model)); };
        return s;
    }

    SettingsRecord Settings() const
    {
        SettingsRecord r;
        r.DocCamera = {};
        r.DocCamera.DeviceType = 2;
        r.DocCamera.Vid = L"3C4D";
        r.DocCamera.Pid = L"A514";
        r.DocCamera.FrameWidth = 640;
        r.DocCamera.FrameHeight = 480;
        r.PortraitCamera.DeviceType = 2;
        r.PortraitCamera.Vid = L"1E4E";
        r.PortraitCamera.Pid = L"012D";
        r.PortraitCamera.FrameWidth = 320;
        r.PortraitCamera.FrameHeight = 240;
        // Unlike the camera's 200, so a test can tell a derived DPI from a kept one.
        r.XDPI = r.YDPI = 150;
        r.FOLDPATH = L"/pictures";
        r.NoiseSize = 3;
        return r;
    }
};

QLineEdit* Edit(QWidget* page, int id)
{
    // Controls are named by kind and number, "edit1038" for one. An unknown number gives null, so
    // the ids used here have to match those of the pages.
    return page->findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id));
}

QComboBox* Combo(QWidget* page, int id)
{
    return page->findChild<QComboBox*>(QStringLiteral("combo%1").arg(id));
}

QAbstractButton* Button(QWidget* page, int id)
{
    return page->findChild<QAbstractButton*>(QStringLiteral("button%1").arg(id));
}

// Runs action on the next modal dialog that opens.
template <class F>
void OnNextModal(F action)
{
    // Must be queued before the modal dialog opens: the zero timer waits for an event loop, and
    // the dialog's own loop is the next to run. When no dialog is up by then, the action is
    // skipped without a failure.
    QTimer::singleShot(0, [action] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            action(dialog);
    });
}

TEST(SettingsSheet, WatermarkRefusalKeepsTheSheetOpenWithOnlyTheImageValues)
{
    PageScene scene;
    CSystemInfoDialog sheet(nullptr, scene.Services());
    sheet.settings = scene.Settings();
    sheet.settings.Custom = 1;
    sheet.settings.WaterMarkName = L"";
    sheet.settings.WaterMarkSize = 40;
    sheet.settings.DATEFOLDER = 0;
    sheet.settings.PrintType = 0;
    ASSERT_TRUE(sheet.OnInitDialog());
    // One change on each page, so the record shows afterwards which pages have saved.
    Edit(sheet.ImagePage(), 1038)->setText("300");
    Edit(sheet.WaterMarkPage(), 1101)->setText("77");
    Button(sheet.AdvancedPage(), 1097)->setChecked(true);
    Button(sheet.DevicePage(), 1080)->setChecked(true);

    sheet.OnBnClickedOk();
    // The refusal comes from the watermark page, after the image page has written its values
    // straight into the record. Those are not taken back, so 300 stays although the sheet was not
    // accepted.
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(scene.notifier.shown.size(), 1u);
    EXPECT_EQ(scene.notifier.shown[0].text, L"水印内容为空");
    EXPECT_EQ(sheet.settings.XDPI, 300);          // the image page wrote
    EXPECT_EQ(sheet.settings.WaterMarkSize, 40);  // the others did not
    EXPECT_EQ(sheet.settings.DATEFOLDER, 0);
    EXPECT_EQ(sheet.settings.PrintType, 0);

    // The entries made before the refusal are still in the controls, so only the missing text is
    // added. Its line break is stored as CR LF.
    static_cast<QPlainTextEdit*>(sheet.WaterMarkPage()->Control(1158))->setPlainText("A\nB");
    // An accepted sheet stores the tab it was left on.
    sheet.Tabs()->setCurrentIndex(2);
    sheet.OnBnClickedOk();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(sheet.settings.WaterMarkName, L"A\r\nB");
    EXPECT_EQ(sheet.settings.WaterMarkSize, 77);
    EXPECT_EQ(sheet.settings.DATEFOLDER, 1);
    EXPECT_EQ(sheet.settings.PrintType, 1);
    EXPECT_EQ(sheet.settings.SettingsPageIndex, 2);
}

TEST(SettingsSheet, OpensOnTheStoredTabWithTitlesOfTheLanguage)
{
    PageScene scene;
    CSystemInfoDialog sheet(nullptr, scene.Services());
    sheet.settings = scene.Settings();
    sheet.settings.Language = 2;
    sheet.settings.SettingsPageIndex = 3;
    ASSERT_TRUE(sheet.OnInitDialog());
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 3);
    EXPECT_EQ(sheet.Tabs()->tabText(1), "Watermark");
    EXPECT_EQ(sheet.windowTitle(), "Preference");
    EXPECT_EQ(Button(&sheet, 1)->text(), "Confirm");
}

TEST(SettingsSheet, DefaultsChangeOnlyThePages)
{
    PageScene scene;
    CSystemInfoDialog sheet(nullptr, scene.Services());
    sheet.settings = scene.Settings();
    sheet.settings.JPGQuality = 90;
    ASSERT_TRUE(sheet.OnInitDialog());
    // The defaults go into the controls only: the record keeps its 90 while the slider already
    // shows 70.
    sheet.OnBnClickedDefaults();
    EXPECT_EQ(sheet.settings.JPGQuality, 90);
    EXPECT_EQ(static_cast<QSlider*>(sheet.ImagePage()->Control(1040))->value(), 70);
    EXPECT_EQ(Edit(sheet.AdvancedPage(), 1062)->text(), "5");
    EXPECT_TRUE(Button(sheet.DevicePage(), 1142)->isChecked());
}

TEST(ImagePage, DpiFieldsAndTheirChecks)
{
    struct Case {
        const char* name;
        int mode;
        int dpi;            // XDPI and YDPI in the settings
        const char* typed;  // typed into 1038 before OK; null: as loaded
        const char* shown;  // 1038 after loading
        const wchar_t* refusal;
    };
    // The derived DPI is the camera's default scaled by the widths: 200 * 640 / 640 = 200. A
    // stored 150 is shown as it is. The upper bound belongs to the range, so 500 passes and 501
    // does not. Empty text fails earlier, at the conversion, and gets the other message.
    const Case cases[] = {
        {"-1 derived from 640 at 200 dpi", 0, -1, nullptr, "200", nullptr},
        {"-1 derived in picture in picture", 3, -1, nullptr, "200", nullptr},
        {"-1 with the portrait camera shows the writers' 96", 1, -1, nullptr, "96", nullptr},
        {"0 refused", 0, 150, "0", "150", kBetween.c_str()},
        {"501 refused", 0, 150, "501", "150", kBetween.c_str()},
        {"500 taken", 0, 150, "500", "150", nullptr},
        {"empty refused", 0, 150, "", "150", kInteger.c_str()},
    };
    for (const Case& c : cases) {
        PageScene scene;
        CImageParaDialog page(scene.Services());
        SettingsRecord s = scene.Settings();
        s.DeviceMode = c.mode;
        s.XDPI = s.YDPI = c.dpi;
        page.LoadSettings(s);
        EXPECT_EQ(Edit(&page, 1038)->text(), c.shown) << c.name;
        if (c.typed)
            Edit(&page, 1038)->setText(c.typed);
        SettingsRecord target = s;
        const bool saved = page.SaveSettings(target);
        EXPECT_EQ(saved, c.refusal == nullptr) << c.name;
        if (c.refusal) {
            ASSERT_EQ(scene.notifier.shown.size(), 1u) << c.name;
            EXPECT_EQ(scene.notifier.shown[0].text, c.refusal) << c.name;
            EXPECT_EQ(target.XDPI, c.dpi) << c.name;
        }
    }
}

TEST(ImagePage, ResolutionListSelectsAndDerives)
{
    PageScene scene;
    // 640 by 480 stands at 0 and at 2, so the selected index tells where the search began.
    scene.model.lists[0] = {{640, 480}, {1280, 960}, {640, 480}, {320, 240}};
    CImageParaDialog page(scene.Services());
    SettingsRecord s = scene.Settings();
    page.LoadSettings(s);
    // The search starts at the second entry.
    EXPECT_EQ(Combo(&page, 1006)->currentIndex(), 2);
    Combo(&page, 1006)->setCurrentIndex(3);
    page.OnCbnSelchangeResolution();
    // 200 * 320 / 640 = 100: the camera's default DPI is scaled, not the record's 150, which would
    // give 75.
    EXPECT_EQ(Edit(&page, 1038)->text(), "100");  // half the width, half the DPI
    SettingsRecord target = s;
    ASSERT_TRUE(page.SaveSettings(target));
    EXPECT_EQ(target.DocCamera.FrameWidth, 320);
    EXPECT_EQ(target.DocCamera.FrameHeight, 240);

    // A size not in the list: the first entry; the portrait mode keeps the DPI.
    CImageParaDialog other(scene.Services());
    s.DeviceMode = 1;
    s.PortraitCamera.FrameWidth = 999;
    other.LoadSettings(s);
    EXPECT_EQ(Combo(&other, 1006)->currentText(), "640*480");
    Combo(&other, 1006)->setCurrentIndex(1);
    other.OnCbnSelchangeResolution();
    EXPECT_EQ(Edit(&other, 1038)->text(), "150");
    target = s;
    ASSERT_TRUE(other.SaveSettings(target));
    EXPECT_EQ(target.PortraitCamera.FrameWidth, 320);
    // The document camera keeps its 640, since mode 1 saves the size to the portrait camera.
    EXPECT_EQ(target.DocCamera.FrameWidth, 640);
}

TEST(ImagePage, EmptyListOrNoDefaultWidthKeepsTheUsersValues)
{
    PageScene scene;
    scene.model.lists[0].clear();
    CImageParaDialog page(scene.Services());
    SettingsRecord s = scene.Settings();
    s.XDPI = 300;
    s.YDPI = 280;
    s.JPGQuality = 90;
    s.CutLeft = 7;
    s.IMG_FORMAT = 8;
    // The result is false for the empty list, but the controls are filled all the same; otherwise
    // the save below would lose the user's values.
    EXPECT_FALSE(page.LoadSettings(s));
    SettingsRecord target = s;
    ASSERT_TRUE(page.SaveSettings(target));
    EXPECT_EQ(target.XDPI, 300);
    EXPECT_EQ(target.YDPI, 280);
    EXPECT_EQ(target.JPGQuality, 90);
    EXPECT_EQ(target.CutLeft, 7);
    EXPECT_EQ(target.IMG_FORMAT, 8);  // the disabled *.ZEI stays checked
    EXPECT_FALSE(page.Control(1023)->isEnabled());
    // With no list entry to read a size from, the stored one remains.
    EXPECT_EQ(target.DocCamera.FrameWidth, 640);

    // A camera without a default size: no division by zero; the page shows
    // the DPI the writers use for an unset one, which OK then saves.
    PageScene noDefault;
    noDefault.model.doc.width = -1;
    CImageParaDialog second(noDefault.Services());
    s.XDPI = s.YDPI = -1;
    second.LoadSettings(s);
    EXPECT_EQ(Edit(&second, 1038)->text(), "96");
    ASSERT_TRUE(second.SaveSettings(target));
    EXPECT_EQ(target.YDPI, 96);
}

TEST(ImagePage, CalibrateShowsTheHintThenAsksTheWindow)
{
    PageScene scene;
    int asked = 0;
    SettingsPageServices services = scene.Services();
    services.calibrateDpi = [&] {
        EXPECT_EQ(scene.notifier.shown.size(), 1u);  // the hint came first
        ++asked;
    };
    CImageParaDialog page(services);
    SettingsRecord s = scene.Settings();
    s.Language = 2;
    page.LoadSettings(s);
    // click() runs the handler to its end, so both the hint and the calibration call are done when
    // the checks follow.
    static_cast<QPushButton*>(page.Control(1165))->click();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(scene.notifier.shown.size(), 1u);
    EXPECT_EQ(scene.notifier.shown[0].caption, QCoreApplication::applicationName().toStdWString());
    EXPECT_EQ(scene.notifier.shown[0].text.substr(0, 14), L"Please confirm");
}

TEST(DevicePage, HighSpeedAndPictureInPictureRules)
{
    struct Case {
        const char* name;
        bool model0AC8;
        int mode;
        int deviceModel;
        int mjpg;
        bool still;
        bool highSpeedEnabled, pipShown;
        int mjpgAfter;
    };
    // In each row MJPGMODE is 1 after saving when it or StillCapture was set before, and 0 when
    // neither was. StillCapture then follows it, so the second row turns a stored false into true.
    // The high-speed box is enabled just for the 0AC8:3421 camera in mode 0.
    const Case cases[] = {
        {"0AC8:3421 in mode 0", true, 0, 0, 0, true, true, true, 1},
        {"0AC8:3421 in mode 1", true, 1, 0, 1, false, false, true, 1},
        {"another model", false, 0, -1, 0, false, false, true, 0},
        {"model 2 hides PIP", false, 0, 2, 1, false, false, false, 1},
        {"model 1 hides PIP", false, 5, 1, 0, false, false, false, 0},
    };
    for (const Case& c : cases) {
        CDeviceParaDlg page;
        SettingsRecord s;
        s.DocCamera.IsVid0AC8Pid3421 = c.model0AC8;
        s.DeviceMode = c.mode;
        s.DeviceModel = c.deviceModel;
        s.MJPGMODE = c.mjpg;
        s.StillCapture = c.still;
        s.TwoImagesInOne = 0;
        s.KEYFUNC = 5;
        page.LoadSettings(s);
        EXPECT_EQ(page.Control(1116)->isEnabled(), c.highSpeedEnabled) << c.name;
        // isHidden tells what the page itself has hidden. isVisible would be false for every
        // control here, as the page is never shown.
        EXPECT_EQ(!page.Control(1142)->isHidden(), c.pipShown) << c.name;
        SettingsRecord target = s;
        ASSERT_TRUE(page.SaveSettings(target));
        EXPECT_EQ(target.MJPGMODE, c.mjpgAfter) << c.name;
        EXPECT_EQ(target.StillCapture, c.mjpgAfter == 1) << c.name;
        EXPECT_EQ(target.TwoImagesInOne, 0) << c.name;  // passed through, hidden or not
        EXPECT_EQ(target.KEYFUNC, -1) << c.name;
    }
}

TEST(WaterMarkPage, ColourTransparencyAndPosition)
{
    testsupport::RecordingNotifier notifier;
    CWaterMarkDialog page;
    SettingsRecord s;
    // A grey the colour list does not offer: loading selects red instead, and the save below
    // writes that red over it.
    s.WaterMarkColor = 0x808080;
    s.WaterMarkTransparency = 30;
    s.WaterMarkPosition = 9;
    page.LoadSettings(s);
    EXPECT_EQ(Combo(&page, 1102)->currentText(), "红");
    // A position off the list would drop every stamp: the centre stands in.
    EXPECT_EQ(Combo(&page, 1100)->currentIndex(), 4);
    auto* slider = static_cast<QSlider*>(page.Control(1103));
    slider->setValue(80);  // the keyboard: the edit does not follow
    SettingsRecord target = s;
    ASSERT_TRUE(page.SaveSettings(target));
    EXPECT_EQ(target.WaterMarkTransparency, 30);
    // Red sits in the low byte, as in a COLORREF, so 0x0000FF is red and not blue.
    EXPECT_EQ(target.WaterMarkColor, 0x0000FF);
    EXPECT_EQ(target.WaterMarkPosition, 4);
    // SaveSettings takes the edit's value, 30 until now. The release is what copies the slider
    // into the edit, so the next save gives 80.
    emit slider->sliderReleased();
    Combo(&page, 1100)->setCurrentIndex(3);
    ASSERT_TRUE(page.SaveSettings(target));
    EXPECT_EQ(target.WaterMarkTransparency, 80);
    EXPECT_EQ(target.WaterMarkPosition, 3);
    // Chosen from the lists, never typed.
    EXPECT_FALSE(Combo(&page, 1100)->isEditable());
    EXPECT_FALSE(Combo(&page, 1102)->isEditable());
    EXPECT_TRUE(notifier.shown.empty());
}

TEST(AdvancedPage, NoiseSizeChecks)
{
    struct Case {
        const char* typed;
        bool saved;
        const wchar_t* message;
    };
    // Two checks answer here: "x" fails the conversion and gets the standard message, while 0 and
    // 21 are integers just outside 1 to 20 and get the page's own.
    const Case cases[] = {
        {"0", false, L"请输入 1 至 20 之间的整数作为噪点大小"},
        {"20", true, nullptr},
        {"21", false, L"请输入 1 至 20 之间的整数作为噪点大小"},
        {"x", false, kInteger.c_str()},
    };
    for (const Case& c : cases) {
        testsupport::RecordingNotifier notifier;
        CAdvancedSettingDialog page;
        SettingsRecord s;
        s.NoiseSize = 3;
        page.LoadSettings(s);
        Edit(&page, 1062)->setText(c.typed);
        SettingsRecord target = s;
        EXPECT_EQ(page.SaveSettings(target), c.saved) << c.typed;
        // 20 is the one value these rows accept; a further accepted row would need its own
        // expected number here.
        EXPECT_EQ(target.NoiseSize, c.saved ? 20 : 3) << c.typed;
        if (c.message) {
            ASSERT_EQ(notifier.shown.size(), 1u) << c.typed;
            EXPECT_EQ(notifier.shown[0].text, c.message) << c.typed;
        }
    }
}

TEST(AdvancedPage, DayFolderFolderChooserAndPassThrough)
{
    platform::LocalTime day;
    day.year = 2026;
    day.month = 3;
    day.day = 7;
    // A fixed day makes the folder name predictable; month 3 and day 7 are below ten to show the
    // padding in 20260307.
    platform::FixedClock clock(day);
    platform::SetClock(&clock);
    QString answer = QStringLiteral("/chosen");
    QString title;
    SettingsPageServices services;
    // The fake returns what answer holds at the time of the call, so the test steers each browse
    // by changing that string.
    services.chooseFolder = [&](QWidget*, const QString& t, const QString&) {
        title = t;
        return answer;
    };
    CAdvancedSettingDialog page(services);
    SettingsRecord s;
    s.FOLDPATH = L"/pictures";
    s.DATEFOLDER = 1;
    s.ENGOCR = 1;
    s.SecondCutPara = L"3,4";
    s.ExtraInfo = L"name;id";
    s.Language = 1;
    page.LoadSettings(s);
    // This button opens the dialog for the extra text; while it is disabled, ExtraInfo can only
    // pass through unchanged.
    EXPECT_FALSE(page.Control(1164)->isEnabled());
    SettingsRecord target = s;
    ASSERT_TRUE(page.SaveSettings(target));
    // With DATEFOLDER at 1, the folder in use is FOLDPATH followed by the day.
    EXPECT_EQ(target.CurrentFolder, L"/pictures/20260307");
    EXPECT_EQ(target.ENGOCR, 1);
    EXPECT_EQ(target.SecondCutPara, L"3,4");
    EXPECT_EQ(target.ExtraInfo, L"name;id");
    EXPECT_EQ(target.Language, 1);

    page.OnBnClickedBrowse();
    EXPECT_EQ(title, QStringLiteral("選擇圖像儲存資料夾"));  // the page's language
    // An empty answer leaves the folder from the call before, so /chosen survives the second
    // browse.
    answer.clear();  // cancelled
    page.OnBnClickedBrowse();
    Button(&page, 1097)->setChecked(false);
    ASSERT_TRUE(page.SaveSettings(target));
    EXPECT_EQ(target.FOLDPATH, L"/chosen");
    EXPECT_EQ(target.CurrentFolder, L"/chosen");
    // The clock in use is a local object, so it is withdrawn before the function ends.
    platform::SetClock(nullptr);
}

TEST(AdvancedPage, ExtraInfoFromTheBuiltDialogAfterOkOnly)
{
    for (const bool ok : {true, false}) {
        CAdvancedSettingDialog page;
        SettingsRecord s;
        s.ExtraInfo = L"";
        page.LoadSettings(s);
        page.Control(1164)->setEnabled(true);  // as where the check can be reached
        // Queued before the click below, which does not return until the dialog has closed.
        OnNextModal([ok](QDialog* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_TRUE(edit);
            edit->setText("name;number");
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        Button(&page, 1164)->click();
        SettingsRecord target = s;
        ASSERT_TRUE(page.SaveSettings(target));
        EXPECT_EQ(target.ExtraInfo, ok ? L"name;number" : L"") << ok;
    }
}

TEST(DynDialogEx, RowsBoxAndIdsOverTwoDialogs)
{
    // Kept from the first round, because the counter behind the ids runs on from dialog to dialog
    // and its start depends on what ran earlier. Each round uses two: first and first + 1, then
    // first + 2 and first + 3. The standard buttons have fixed ids and take none from the counter.
    unsigned first = 0;
    for (int round = 0; round < 2; ++round) {
        std::wstring text = L"before";
        CDynDialogEx dialog;
        dialog.caption = L"请配置附加信息";
        dialog.AddDlgControl(L"STATIC", L"label", WS_CHILD | WS_VISIBLE, 0, nullptr, nullptr, 0);
        dialog.AddDlgControl(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, WS_EX_CLIENTEDGE, nullptr, &text, 0);
        dialog.AddStandardButtons();
        const auto& items = dialog.Items();
        ASSERT_EQ(items.size(), 4u);
        if (round == 0) {
            first = items[0]->controlId;
            EXPECT_GE(first, 1024u);
        }
        EXPECT_EQ(items[0]->controlId, first + 2 * round);
        EXPECT_EQ(items[1]->controlId, first + 2 * round + 1);
        EXPECT_EQ(items[2]->controlId, static_cast<unsigned>(IDOK));
        EXPECT_EQ(items[3]->controlId, static_cast<unsigned>(IDCANCEL));
        // Rows are 260 wide and 12 high, one directly below the other: 10 to 22, then 22 to 34.
        // The buttons follow 6 lower at 40, each 50 by 14 with 5 between them, so the second
        // starts at 60 + 5 = 65.
        const RECT expected[] = {{10, 10, 270, 22}, {10, 22, 270, 34}, {10, 40, 60, 54}, {65, 40, 115, 54}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(items[i]->rect.left, expected[i].left) << i;
            EXPECT_EQ(items[i]->rect.top, expected[i].top) << i;
            EXPECT_EQ(items[i]->rect.right, expected[i].right) << i;
            EXPECT_EQ(items[i]->rect.bottom, expected[i].bottom) << i;
        }
        // The box adds a margin of 5 to the outermost edges: 270 + 5 = 275 and 54 + 5 = 59.
        const RECT box = dialog.DialogBox();
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.right, 275);  // cx
        EXPECT_EQ(box.bottom, 59);  // cy
    }
}

TEST(DynDialogEx, ClassTableBothWaysAndUnknownClassesExchangeNothing)
{
    // Names are matched with their case, so "button" is unknown and gives 0. In the other
    // direction 0x7F lies one below BUTTON and 0x93 one above ComboBoxEx32, and both give an empty
    // name.
    EXPECT_EQ(DynClassId(L"BUTTON"), 0x80);
    EXPECT_EQ(DynClassId(L"msctls_trackbar32"), 0x88);
    EXPECT_EQ(DynClassId(L"ComboBoxEx32"), 0x92);
    EXPECT_EQ(DynClassId(L"button"), 0);
    EXPECT_EQ(DynClassName(0x84), L"SCROLLBAR");
    EXPECT_EQ(DynClassName(0x93), L"");
    EXPECT_EQ(DynClassName(0x7F), L"");

    int check = 1;
    int slider = 30;
    int unknown = 5;
    CDynDialogEx dialog;
    // Without the standard buttons the check box is the sole button, so findChild below cannot
    // pick OK or Cancel.
    dialog.addOkCancel = 0;
    dialog.AddDlgControl(0x80, L"check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, nullptr, &check, 0);
    dialog.AddDlgControl(L"msctls_trackbar32", L"", WS_CHILD | WS_VISIBLE, 0, nullptr, &slider, 0);
    // An unknown class may be added, but its variable takes no part in the exchange and stays 5.
    dialog.AddDlgControl(L"NoSuchClass", L"", WS_CHILD | WS_VISIBLE, 0, nullptr, &unknown, 0);
    OnNextModal([](QDialog* d) {
        d->findChild<QAbstractButton*>()->setChecked(false);
        d->findChild<QSlider*>()->setValue(60);
        d->accept();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(slider, 60);
    EXPECT_EQ(unknown, 5);
}

// Nothing on a page is cut or touches its neighbour, in any language, at the
// size the sheet takes; the sheet is never smaller than its template.
void ExpectRoomy(QWidget* container, const std::string& where)
{
    // Gathers the direct children for the pairwise comparison at the end. A group box gets a call
    // of its own, since its children are placed in its coordinates and not in the container's.
    std::vector<QWidget*> shown;
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // isVisibleTo asks whether the child would show along with the container, so controls
        // hidden on purpose are left out. Separate windows are skipped because their position is
        // not relative to it.
        if (!w || !w->isVisibleTo(container) || w->isWindow())
            continue;
        // The comparison later grows one of each pair by a pixel on every side: a control over x 0
        // to 9 becomes -1 to 10, so a neighbour starting at 10 counts as touching and one starting
        // at 11 does not.
        shown.push_back(w);
        const std::string name = where + "/" + w->objectName().toStdString();
        EXPECT_TRUE(container->rect().contains(w->geometry())) << name << " runs out of its container";
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w))
            EXPECT_GE(w->width(), w->sizeHint().width()) << name << " is cut";
        if (qobject_cast<QGroupBox*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name << " is cut";
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " is cut";
            ExpectRoomy(w, name);
        }
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << name << " is cut";
    }
    // Neighbours keep at least a pixel between them.
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i]->geometry().adjusted(-1, -1, 1, 1).intersects(shown[j]->geometry()))
                << where << ": " << shown[i]->objectName().toStdString() << " touches "
                << shown[j]->objectName().toStdString();
}

TEST(SettingsSheet, EveryTextHasRoomInEachLanguage)
{
    const char* const languages[3] = {"zh", "tw", "en"};
    for (int language : {0, 1, 2}) {
        PageScene scene;
        CSystemInfoDialog sheet(nullptr, scene.Services());
        sheet.settings = scene.Settings();
        sheet.settings.Language = language;
        ASSERT_TRUE(sheet.OnInitDialog());
        // Layouts settle once the sheet is shown and its events have run, so measuring comes after
        // both. The same holds for each page after its tab is selected.
        sheet.show();
        QApplication::processEvents();
        EXPECT_GE(sheet.width(), DialogUnitsX(267));
        EXPECT_GE(sheet.height(), DialogUnitsY(222));
        for (int tab = 0; tab < 4; ++tab) {
            sheet.Tabs()->setCurrentIndex(tab);
            QApplication::processEvents();
            QWidget* page = sheet.Page(tab)->Widget();
            const std::string where = std::string(languages[language]) + ":" + page->metaObject()->className();
            EXPECT_GE(page->width(), page->minimumSizeHint().width()) << where;
            EXPECT_GE(page->height(), page->minimumSizeHint().height()) << where;
            ExpectRoomy(page, where);
            // Pictures are written only when the variable is set; otherwise the loop just
            // measures.
            if (const char* dir = std::getenv("LUMICOR_SCREENSHOT_DIR"))
                sheet.grab().save(QStringLiteral("%1/settings-%2-%3.png")
                                      .arg(QString::fromUtf8(dir), QString::number(tab),
                                           QString::fromLatin1(languages[language])));
        }
        // Measures the sheet's own children against each other. The pages inside the tabs are not
        // reached from here, since the descent goes through group boxes only, which is why each
        // page had its own call above.
        ExpectRoomy(&sheet, std::string(languages[language]) + ":sheet");
        sheet.hide();
    }
}

} // namespace
