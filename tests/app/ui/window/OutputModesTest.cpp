// The output-mode boxes and their panels, and the keys that ask for
// captures.
#include <ostream>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ui/CaptureTestSupport.h"
#include "app/ui/controls/MyComboBox.h"
#include "imaging/BarcodeFixtures.h"
#include "imaging/ui/MultiPageDlg.h"
#include "imaging/ui/ShowImageDlg.h"

namespace fakes {
namespace {

constexpr int kMerge = CLumicorDlg::IDC_MERGE;
constexpr int kPdf = CLumicorDlg::IDC_SAVE_PDF;
constexpr int kTif = CLumicorDlg::IDC_SAVE_TIF;
constexpr int kBarcode = CLumicorDlg::IDC_BARCODE;

// One row of the table: the state before the click, the box clicked, and the boxes, settings,
// message and dialogs expected afterwards.
struct ModeCase {
    const char* name;
    std::vector<int> checked;  // before the click
    bool panel;                // a multi-page panel is open
    bool merger;               // a merge dialog is open
    int click;
    std::vector<int> after;    // the boxes checked afterwards
    // The expected settings. pdfOrTif is 2 for PDF, 1 for TIF and 0 for neither.
    int merge, pdfOrTif, recognize;
    // A pointer to member lets the table name a text before a window exists; the test looks it up
    // in the messageTexts of its own dialog.
    std::wstring MessageTexts::*text;  // null: no message
    bool panelAlive;
    bool mergerAlive;
};
// Tables print as their case names, not as bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class OutputModes : public CaptureTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OutputModes, ClickSetsTheBoxesTheStateAndTheText)
{
    const ModeCase& c = GetParam();
    StartWith(DeskWithPages(1));
    // The starting state is put in by hand, box and setting together, so that the click below is
    // the one step under test. A checked kPdf, for example, goes with PDFORTIF 2.
    for (int id : c.checked) {
        dlg->CheckControl(id, true);
        dlg->settings.Merge |= id == kMerge;
        dlg->settings.PDFORTIF = id == kPdf ? 2 : id == kTif ? 1 : dlg->settings.PDFORTIF;
        dlg->settings.RECOGNIZE |= id == kBarcode;
    }
    if (c.panel)
        dlg->multiPageDlg = new CMultiPageDlg(dlg.get(), 0, 0);
    if (c.merger)
        dlg->mergeDlg = new CShowImageDlg(dlg.get(), &dlg->mergedPath, 0);
    // click() toggles the box before the handler runs, so a refusal has to put the box back as
    // well as show its text.
    dlg->ButtonControl(c.click)->click();
    std::vector<int> after;
    // The boxes are collected in this order, so a row expecting several would have to list them
    // the same way.
    for (int id : {kMerge, kPdf, kTif, kBarcode})
        if (dlg->IsChecked(id))
            after.push_back(id);
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(dlg->settings.Merge, c.merge);
    EXPECT_EQ(dlg->settings.PDFORTIF, c.pdfOrTif);
    EXPECT_EQ(dlg->settings.RECOGNIZE, c.recognize);
    EXPECT_EQ(Texts(), c.text ? std::vector<std::wstring>{dlg->messageTexts.*c.text} : std::vector<std::wstring>{});
    EXPECT_EQ(!dlg->multiPageDlg.isNull(), c.panelAlive);
    EXPECT_EQ(!dlg->mergeDlg.isNull(), c.mergerAlive);
}

// An open PDF panel makes Merge and TIF refuse, while without a panel TIF simply replaces PDF.
// Barcode is accepted beside the open panel: it clears the PDF box and sets PDFORTIF to 0 but
// leaves the panel alive. The case names become test names, so they must be unique and hold no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputModes,
    ::testing::Values(
        ModeCase{"MergeOn", {}, false, false, kMerge, {kMerge}, 1, 0, 0, nullptr, false, false},
        ModeCase{"MergeRefusedWhilePdfPanelOpen", {kPdf}, true, false, kMerge, {kPdf}, 0, 2, 0,
                 &MessageTexts::makingPdf, true, false},
        ModeCase{"TifRefusedWhilePdfPanelOpen", {kPdf}, true, false, kTif, {kPdf}, 0, 2, 0,
                 &MessageTexts::makingPdf, true, false},
        ModeCase{"PdfRefusedWhileMerging", {kMerge}, false, true, kPdf, {kMerge}, 1, 0, 0, &MessageTexts::merging,
                 false, true},
        ModeCase{"TifReplacesPdfWithoutPanel", {kPdf}, false, false, kTif, {kTif}, 0, 1, 0, nullptr, false, false},
        ModeCase{"UncheckingPdfDeletesItsPanel", {kPdf}, true, false, kPdf, {}, 0, 0, 0, nullptr, false, false},
        ModeCase{"BarcodeLeavesThePanelOpen", {kPdf}, true, false, kBarcode, {kBarcode}, 0, 0, 1, nullptr, true,
                 false},
        ModeCase{"MergeClearsBarcode", {kBarcode}, false, false, kMerge, {kMerge}, 1, 0, 0, nullptr, false, false},
        ModeCase{"UncheckingMergeDeletesItsDialog", {kMerge}, false, true, kMerge, {}, 0, 0, 0, nullptr, false,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureTest, ModesNeedACamera)
{
    StartWith(DeskWithPages(1));
    dlg->DeleteController(dlg->docCamera);
    for (int id : {kMerge, kPdf, kTif}) {
        // Without a controller the click is taken back silently: the box ends unchecked and no
        // message is shown.
        dlg->ButtonControl(id)->click();
        EXPECT_FALSE(dlg->IsChecked(id)) << id;
    }
    EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(CaptureTest, MergeDialogClosedAfterAMergeAddsTheMergedTile)
{
    StartWith(DeskWithPages(1));
    const std::string merged = root.str() + "/merged.png";
    uitest::WriteSolidPicture(merged, 40, 30, Qt::blue);
    // The first pass ends with a merged path and gains a tile; the second ends as a cancel and
    // gains none.
    for (bool didMerge : {true, false}) {
        SCOPED_TRACE(didMerge);
        const unsigned before = dlg->ThumbnailCount();
        dlg->ButtonControl(kMerge)->click();
        dlg->mergeDlg = new CShowImageDlg(dlg.get(), &dlg->mergedPath, 0);
        dlg->mergeDlg->show();
        static_cast<QDialog*>(dlg->mergeDlg.data())->reject();  // Cancel empties the owner's path
        if (didMerge)
            dlg->mergedPath = platform::Utf8ToWide(merged);  // as OK leaves it
        // The window learns of the dialog's end from a queued message, so the path set above is in
        // place by the time it is handled here.
        uitest::ProcessEvents();
        EXPECT_TRUE(dlg->mergeDlg.isNull());
        EXPECT_EQ(dlg->ThumbnailCount(), before + (didMerge ? 1 : 0));
        // The window empties the path once it has dealt with it; a path left over would add the
        // same tile again in the second pass.
        EXPECT_TRUE(dlg->mergedPath.empty());
        EXPECT_TRUE(dlg->IsChecked(kMerge));
        // Unchecks Merge, so that the next pass's click checks it again.
        dlg->ButtonControl(kMerge)->click();
    }
    // The merged tile stands at the front of the list and is still there after the cancelled pass.
    EXPECT_EQ(TilePaths()[0], platform::Utf8ToWide(merged));
}

TEST_F(CaptureTest, MergeDialogOpensCentredOnTheWindowAndKeepsItsCentre)
{
    StartWith(DeskWithPages(1));
    // The window's centre where the dialog fits on the test's screen.
    dlg->move(0, 0);
    dlg->show();
    dlg->ButtonControl(kMerge)->click();
    // A capture with Merge checked opens the merge dialog, which is why the test does not create
    // one itself.
    dlg->OnBnClickedCapture();
    WaitIdle();
    ASSERT_TRUE(dlg->mergeDlg);
    uitest::ProcessEvents();
    const QPoint window = dlg->frameGeometry().center();
    const QPoint merge = dlg->mergeDlg->frameGeometry().center();
    // manhattanLength() adds the two offsets, so 3 across and 1 down passes while 3 and 2 does
    // not.
    EXPECT_LE((merge - window).manhattanLength(), 4) << merge.x() << "," << merge.y();
    // A new layout grows the dialog about where it stands.
    dlg->mergeDlg->OnToggleDirection();
    // Measured against the dialog's own earlier centre, not the window's.
    EXPECT_LE((dlg->mergeDlg->frameGeometry().center() - merge).manhattanLength(), 4);
    dlg->hide();
}

TEST_F(CaptureTest, UncheckingMergeBetweenTheDialogsEndAndItsMessageTouchesNothingFreed)
{
    StartWith(DeskWithPages(1));
    dlg->ButtonControl(kMerge)->click();
    dlg->mergeDlg = new CShowImageDlg(dlg.get(), &dlg->mergedPath, 0);
    dlg->mergeDlg->show();
    static_cast<QDialog*>(dlg->mergeDlg.data())->reject();
    // The dialog has ended but its message is still queued. Unchecking Merge deletes the dialog in
    // that gap, and the message delivered by ProcessEvents() must then cope with a null mergeDlg.
    dlg->ButtonControl(kMerge)->click();
    dlg->OnBnClickedGray();
    uitest::ProcessEvents();
    EXPECT_TRUE(dlg->mergeDlg.isNull());
    EXPECT_FALSE(dlg->IsChecked(kMerge));
}

// Keys on the shown window, as the user types them.
class Keys : public CaptureTest {
protected:
    void Show()
    {
        dlg->show();
        dlg->activateWindow();
        // Keyboard focus needs an active window, so typing waits for it. A failure here ends
        // Show() but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
    void Type(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w->setFocus();
        QTest::keyClick(w, key, mods);
        // A key may start a capture; waiting for it to finish lets the caller check files right
        // after typing.
        WaitIdle();
    }
};

TEST_F(Keys, OneKeyCommandsAreTextInTheCounterAndThePrefixBox)
{
    StartWith(DeskWithPages(1));
    Show();
    auto* counter = static_cast<QLineEdit*>(dlg->Control(CLumicorDlg::IDC_COUNTER));
    counter->clear();
    // Each key reaches the edit (which selects a text that is no number).
    QString typed;
    // The edit's final text would not show all the keys, since a selected text is replaced by the
    // next one. Adding up the last character of each edit gives "op ". textEdited is not emitted
    // for setText(), so text set by the test is not recorded.
    QObject::connect(counter, &QLineEdit::textEdited, [&typed](const QString& text) { typed += text.right(1); });
    for (Qt::Key k : {Qt::Key_O, Qt::Key_P, Qt::Key_Space})
        Type(counter, k);
    for (Qt::Key k : {Qt::Key_O, Qt::Key_P, Qt::Key_Space})
        Type(dlg->prefixCombo, k);
    dlg->prefixCombo->hidePopup();  // Space opened its list
    EXPECT_EQ(typed, QStringLiteral("op "));
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(sound.played.empty());

    // Ctrl+Q acts everywhere.
    counter->setText(QStringLiteral("1"));
    Type(counter, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Files(), std::vector<std::string>{"IMG00001.pdf"});
}

TEST_F(Keys, SpaceOverAFocusedButtonCapturesOnceAndShiftOIsNothing)
{
    StartWith(DeskWithPages(1));
    Show();
    int pressed = 0;
    QObject::connect(dlg->ButtonControl(CLumicorDlg::IDC_ROTATE_180), &QAbstractButton::clicked,
                     [&pressed] { ++pressed; });
    Type(dlg->ButtonControl(CLumicorDlg::IDC_ROTATE_180), Qt::Key_Space);
    // Qt clicks a focused button on Space, so a count of 0 together with one new file shows that
    // the window took the key first.
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"IMG00001.JPG"});

    Type(dlg->ButtonControl(CLumicorDlg::IDC_ROTATE_180), Qt::Key_O, Qt::ShiftModifier);
    EXPECT_EQ(Files().size(), 1u);
}

TEST_F(Keys, MiddleKeyFlipsBarcodeAndTheNextMergeTakesItsName)
{
    cv::Mat page(800, 1200, CV_8UC3, cv::Scalar::all(255));
    cv::Mat qr;
    cv::cvtColor(fixtures::MakeQr("K1", 8), qr, cv::COLOR_GRAY2BGR);
    // The rectangle shares the page's pixels, so the copy lands in the page itself. From (200,
    // 200) the code has 1000 by 600 pixels of room; a larger one would make the rectangle invalid.
    qr.copyTo(page(cv::Rect(200, 200, qr.cols, qr.rows)));
    StartWith(page, "", "KEYFUNC=1\n");
    Show();
    dlg->ButtonControl(kMerge)->click();
    Type(dlg->ButtonControl(CLumicorDlg::IDC_ROTATE_180), Qt::Key_P);
    EXPECT_TRUE(dlg->IsChecked(kBarcode));
    // The key leaves Merge checked beside Barcode, whereas clicking Merge clears Barcode in the
    // table above.
    EXPECT_TRUE(dlg->IsChecked(kMerge));
    Type(dlg->ButtonControl(CLumicorDlg::IDC_ROTATE_180), Qt::Key_E, Qt::ControlModifier);
    ASSERT_TRUE(dlg->mergeDlg);
    // The name is the text held in the QR code, placed in the output folder and without an
    // extension.
    EXPECT_EQ(dlg->mergeDlg->m_OutputPath, platform::Utf8ToWide(folder + "/K1"));
}

} // namespace
} // namespace fakes
