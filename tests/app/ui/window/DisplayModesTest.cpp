/*
 * Drives the main window through its display modes with fake cameras and checks which controllers
 * run, which are shown and where they are placed. Each test plugs its cameras in before Start(),
 * because start-up is where the window sets up its controllers, and then calls the window's
 * methods or resizes it. The outcome is read from settings.DeviceMode, from the controls and from
 * what the fakes recorded. A log is cleared after start-up where the counts would otherwise
 * include start-up calls.
 */
#include <algorithm>

#include <QApplication>

#include "app/ui/MainWindowFixture.h"
#include "imaging/ui/ThumbnailTile.h"

namespace fakes {
namespace {

// Counts whole entries only, so "Run" does not also count an entry that merely begins with it.
int Count(const std::vector<std::string>& calls, const std::string& entry)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), entry));
}

TEST_F(MainWindowTest, SwitchWithTheDocumentCameraAloneStaysInMode0)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    factory->log.clear();
    dlg->OnBnClickedSwitch();
    EXPECT_EQ(dlg->settings.DeviceMode, 0);
    // Modes 1 to 6 fail at their first check; mode 0 runs again, closing any box.
    EXPECT_EQ(Count(factory->log, "3C4D: Stop"), 0);
    EXPECT_EQ(Count(factory->log, "3C4D: Run"), 1);
    EXPECT_EQ(Count(factory->log, "3C4D: CloseSecondVideo"), 1);
}

TEST_F(MainWindowTest, SwitchThroughPictureInPictureAndBack)
{
    WriteIni("[IMAGE]\n2IMAGEIN1=TRUE\n");
    DocumentCamera();
    PortraitCamera();
    ASSERT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    FakeController* por = Fake(dlg->portraitCamera);
    ASSERT_TRUE(doc && por);
    // Start-up leaves the portrait camera set up, stopped and hidden.
    EXPECT_FALSE(por->running);
    EXPECT_FALSE(por->shown);

    dlg->OnBnClickedSwitch();  // mode 1: the portrait camera alone
    EXPECT_EQ(dlg->settings.DeviceMode, 1);
    EXPECT_FALSE(doc->running);
    EXPECT_TRUE(por->running);

    dlg->OnBnClickedSwitch();  // mode 2 fails (no additional camera), mode 3 stands
    EXPECT_EQ(dlg->settings.DeviceMode, 3);
    EXPECT_TRUE(doc->running);
    EXPECT_TRUE(doc->shown);
    EXPECT_FALSE(por->running) << "opened again as the box; its own controller stays stopped";
    EXPECT_FALSE(por->shown);
    EXPECT_TRUE(doc->second);
    // The document camera's controller opens the portrait camera itself, by id, in a box of 32 by
    // 24, and does so once for the whole change of mode.
    EXPECT_EQ(Count(doc->calls, "ShowSecondVideo 1E4E 0,0,32,24"), 1);

    dlg->OnBnClickedSwitch();  // 4, 5, 6 fail: back to mode 0, the box closed
    EXPECT_EQ(dlg->settings.DeviceMode, 0);
    EXPECT_FALSE(doc->second);
    EXPECT_TRUE(doc->running);
}

TEST_F(MainWindowTest, Mode5PlacesTwoBoxesSideBySide)
{
    PortraitCamera();
    AdditionalCamera();
    ASSERT_TRUE(Start());
    // A fixed rectangle makes the numbers below independent of the real layout. Its width of 726
    // splits at 363: the left box is 361 by 270, the right one 363 by 273, both about 4:3 and
    // centred near y 305, half of 610.
    dlg->previewRect = {0, 0, 726, 610};
    ASSERT_TRUE(dlg->ShowPortraitAndAdditional());
    EXPECT_EQ(dlg->settings.DeviceMode, 5);
    EXPECT_EQ(FakeController::RectText(Fake(dlg->portraitCamera)->rect), "363,169,726,442");
    EXPECT_EQ(FakeController::RectText(Fake(dlg->additionalCamera)->rect), "1,170,362,440");
    EXPECT_FALSE(dlg->Control(CLumicorDlg::IDC_EXPOSURE_SLIDER)->isEnabled());
}

TEST_F(MainWindowTest, TwoAndThreeCameraModesPlaceTheSmallBoxes)
{
    DocumentCamera();
    PortraitCamera();
    AdditionalCamera();
    ASSERT_TRUE(Start());
    // An origin away from 0,0 shows up code that forgets the preview's offset. The area is 800 by
    // 600: the small boxes take 150 by 139 in the top corners, and the document camera gets the
    // full width from y 160 down, 460 high.
    dlg->previewRect = {10, 20, 810, 620};
    ASSERT_TRUE(dlg->ShowAllCameras());
    EXPECT_EQ(FakeController::RectText(Fake(dlg->docCamera)->rect), "10,160,810,620");
    EXPECT_EQ(FakeController::RectText(Fake(dlg->portraitCamera)->rect), "660,20,810,159");
    EXPECT_EQ(FakeController::RectText(Fake(dlg->additionalCamera)->rect), "10,20,160,159");
    EXPECT_EQ(FakeController::RectText({dlg->docDisplayRect}), "10,160,810,620");

    // Follows directly on the three-camera mode, so the additional camera has to move from the
    // left corner to the right one, and the portrait camera that stood there has to be stopped and
    // hidden.
    ASSERT_TRUE(dlg->ShowDocumentAndAdditional());
    EXPECT_EQ(dlg->settings.DeviceMode, 4);
    EXPECT_EQ(FakeController::RectText(Fake(dlg->additionalCamera)->rect), "660,20,810,159");
    EXPECT_FALSE(Fake(dlg->portraitCamera)->running);
    EXPECT_FALSE(Fake(dlg->portraitCamera)->shown);
}

TEST_F(MainWindowTest, TrimButtonsFollowTheMode)
{
    // Mode, autoCut and selection are the input, the rest is expected. A CUTPAGETYPE still at 7
    // shows that UpdateTrimButtons leaves the setting alone in modes 1, 2 and 5; in the document
    // modes 0, 3 and 6 it writes 1 for auto cut, 2 for a crop rectangle and 0 for neither.
    struct Case {
        const char* name;
        int mode;
        bool autoCut;
        bool selection;
        int cutPageType;  // expected; the start value is 7
        int checked;      // -1 none
        bool autoEnabled;
        bool allDisabled;
    };
    const Case cases[] = {
        {"document, auto cut", 0, true, false, 1, CLumicorDlg::IDC_AUTO_TRIM, true, false},
        {"document, crop rectangle", 3, false, true, 2, CLumicorDlg::IDC_CUSTOM_TRIM, true, false},
        {"document, nothing", 6, false, false, 0, CLumicorDlg::IDC_NO_TRIM, true, false},
        {"portrait, crop rectangle", 1, false, true, 7, CLumicorDlg::IDC_CUSTOM_TRIM, false, false},
        {"additional, nothing", 2, false, false, 7, CLumicorDlg::IDC_NO_TRIM, false, false},
        {"portrait and additional", 5, false, true, 7, -1, false, true},
    };
    DocumentCamera();
    PortraitCamera();
    AdditionalCamera();
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->settings.DeviceMode = c.mode;
        dlg->settings.CUTPAGETYPE = 7;
        for (auto* camera : {&dlg->docCamera, &dlg->portraitCamera, &dlg->additionalCamera}) {
            Fake(*camera)->autoCut = c.autoCut;
            Fake(*camera)->trackShown = c.selection;
        }
        dlg->UpdateTrimButtons();
        EXPECT_EQ(dlg->settings.CUTPAGETYPE, c.cutPageType);
        for (int id : {CLumicorDlg::IDC_NO_TRIM, CLumicorDlg::IDC_AUTO_TRIM, CLumicorDlg::IDC_CUSTOM_TRIM}) {
            // With checked at -1 no id matches, so the three buttons must all be unchecked.
            EXPECT_EQ(dlg->IsChecked(id), id == c.checked) << id;
            const bool enabled = !c.allDisabled && (id != CLumicorDlg::IDC_AUTO_TRIM || c.autoEnabled);
            EXPECT_EQ(dlg->Control(id)->isEnabled(), enabled) << id;
        }
    }
}

TEST_F(MainWindowTest, WatermarkPreviewFollowsTheSettings)
{
    struct Case {
        const char* name;
        int dateMark, custom, verification, preview;
        bool shown;
        int mode;
    };
    // Mode is 2 for the time alone and 3 once the text joins it. The check code alone still shows
    // a watermark but leaves Mode at 0, so a Mode of 0 does not mean that nothing is shown.
    const Case cases[] = {
        {"preview off", 1, 1, 0, 0, false, 0},
        {"nothing to show", 0, 0, 0, 1, false, 0},
        {"time only", 1, 0, 0, 1, true, 2},
        {"time and text", 1, 1, 0, 1, true, 3},  // the text is "Desk"; the display adds the time
        {"check code without time", 0, 0, 1, 1, true, 0},
    };
    DocumentCamera();
    ASSERT_TRUE(Start());
    FakeController* doc = Fake(dlg->docCamera);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set beforehand so that the cases without a watermark prove its removal, not just that
        // none was added.
        doc->hasWatermark = true;
        dlg->settings.DateMark = c.dateMark;
        dlg->settings.Custom = c.custom;
        dlg->settings.WaterMarkName = L"Desk";
        dlg->settings.Verification = c.verification;
        dlg->settings.WaterMarkPreview = c.preview;
        dlg->settings.WaterMarkColor = 0x0000FF;
        ASSERT_TRUE(dlg->ShowDocumentCamera());
        EXPECT_EQ(doc->hasWatermark, c.shown);
        if (c.shown) {
            EXPECT_EQ(doc->watermark.Mode, c.mode);
            EXPECT_EQ(doc->watermark.Right, 640);
            EXPECT_EQ(doc->watermark.Bottom, 480);
            EXPECT_EQ(doc->watermark.Color, 0x0000FFu);
            EXPECT_EQ(doc->watermark.Text, dlg->settings.WaterMarkText);
            if (c.custom) {
                EXPECT_NE(doc->watermark.Text.find(L"Desk"), std::wstring::npos);
            }
        }
    }
}

TEST_F(MainWindowTest, ResizeReplacesTheDisplaysWithoutRestartingThem)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    // The layout must have settled before the rectangle is remembered, or the growth measured
    // below would include the first layout.
    dlg->show();
    QApplication::processEvents();
    FakeController* doc = Fake(dlg->docCamera);
    const RECT before = dlg->previewRect;
    doc->calls.clear();
    dlg->resize(dlg->size() + QSize(200, 100));
    QApplication::processEvents();
    EXPECT_EQ(dlg->previewRect.Width(), before.Width() + 200);
    EXPECT_EQ(dlg->previewRect.Height(), before.Height() + 100);
    EXPECT_EQ(Count(doc->calls, "Move " + FakeController::RectText(dlg->previewRect)), 1);
    EXPECT_EQ(Count(doc->calls, "Run"), 1);
    EXPECT_EQ(Count(doc->calls, "Stop"), 0);
    // ShowVideo entries carry further text after the name, so they are matched by prefix. None may
    // appear: a resize moves the running display and does not build it again.
    EXPECT_EQ(std::count_if(doc->calls.begin(), doc->calls.end(),
                            [](const std::string& s) { return s.rfind("ShowVideo", 0) == 0; }),
              0);
    EXPECT_TRUE(doc->running);
}

TEST_F(MainWindowTest, PanelKeepsToTheRightEdgeWhenTheWindowGrowsAndShrinks)
{
    DocumentCamera();
    ASSERT_TRUE(Start());
    dlg->show();
    QApplication::processEvents();
    QWidget* panel = dlg->findChild<QWidget*>(QStringLiteral("panel"));
    ASSERT_TRUE(panel);
    QWidget* line = dlg->Control(IDC_COPYRIGHT);
    // QRect::right() and bottom() lie one less than left plus width or top plus height. The same
    // shortfall is in the gaps compared later, so it cancels out.
    const int rightGap = dlg->width() - panel->geometry().right();
    const int panelWidth = panel->width();
    const int bottomGap = dlg->height() - line->geometry().bottom();
    const QSize restored = dlg->size();
    // Going back to the first size catches an error that would add up over several resizes.
    for (const QSize size : {restored + QSize(400, 300), restored}) {
        dlg->resize(size);
        QApplication::processEvents();
        EXPECT_EQ(dlg->width() - panel->geometry().right(), rightGap);
        EXPECT_EQ(panel->width(), panelWidth);
        EXPECT_EQ(dlg->height() - line->geometry().bottom(), bottomGap);
        const QRect preview = dlg->Control(CLumicorDlg::IDC_PREVIEW)->geometry();
        // previewRect.right is exclusive, so it is left plus width: a preview at 100 and 50 wide
        // ends at 150, where QRect::right() would say 149.
        EXPECT_EQ(dlg->previewRect.right, preview.left() + preview.width());
        EXPECT_LT(dlg->previewRect.right, panel->geometry().left());
        // The displays cover neither the logo nor the tiles.
        EXPECT_GT(dlg->previewRect.left, dlg->logoTile->m_Rect.right);
        EXPECT_GT(dlg->previewRect.left, dlg->tiles.front()->m_Rect.right);
    }
}

} // namespace
} // namespace fakes
