/*
 * Drives the dialog that merges two pictures into one JPEG, with its buttons clicked from code and
 * its tile menu answered by TestMergeDialog. Fixture provides a red and a blue picture, the owner
 * that records messages, and the string the dialog writes its result path into. OK leaves the
 * merged file's path there and Cancel an empty one, and both send WM_MERGE_CLOSED to the owner.
 * Tests run ProcessEvents after closing, before they check that the dialog is gone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <opencv2/imgcodecs.hpp>

#include "UiTestSupport.h"
#include "imaging/ui/ShowImageDlg.h"
#include "support/GifFile.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

using testsupport::RecordingNotifier;
using testsupport::TempDir;
using uitest::Wide;
using uitest::CurrentDir;
using uitest::MessageSink;

namespace {

// Replaces the tile menu's wait for a click by a lookup of the wanted entry, so a test can go
// through OnTileMenu unattended.
class TestMergeDialog : public CShowImageDlg {
public:
    using CShowImageDlg::CShowImageDlg;
    // Must equal the entry's text exactly, in the language the dialog was built with.
    QString choose;

protected:
    QAction* ExecMenu(QMenu& menu, QPoint) override
    {
        for (QAction* a : menu.actions())
            if (a->text() == choose)
                return a;
        // With no matching entry the result is null, the same as QMenu gives when a menu is
        // dismissed.
        return nullptr;
    }
};

// The dialog receives pointers to owner and mergedPath, so a fixture must outlive its dialog. That
// is why tests close the dialog and process events before they return. dir stands first because
// the picture paths are built from it.
struct Fixture {
    TempDir dir;
    MessageSink owner;
    std::wstring mergedPath = L"untouched";
    std::string red = dir.file("red.jpg");    // 200 x 100
    std::string blue = dir.file("blue.jpg");  // 200 x 100

    Fixture()
    {
        uitest::WriteSolidPicture(red, 200, 100, QColor(220, 0, 0));
        uitest::WriteSolidPicture(blue, 200, 100, QColor(0, 0, 220));
    }

    // Owned by itself once shown; the QPointer sees it go.
    QPointer<TestMergeDialog> Dialog(int src = 1, int colour = 0)
    {
        auto* dlg = new TestMergeDialog(&owner, &mergedPath, 0);
        dlg->m_Settings.SRC = src;
        dlg->m_Settings.COLOR = colour;
        // Red is added first and takes slot 0, blue slot 1, so an unswapped merge has red on top.
        dlg->AddImage(Wide(red));
        dlg->AddImage(Wide(blue));
        // Set without an extension; the merged file appears as merged.jpg.
        dlg->m_OutputPath = Wide(dir.file("merged"));
        dlg->show();
        return dlg;
    }
};

} // namespace

TEST(ShowImageDlg, PicturesFillAndReplaceTheSlotsInTurn)
{
    TempDir dir;
    const std::string landscape = dir.file("l.jpg");
    const std::string portrait = dir.file("p.jpg");
    uitest::WriteSolidPicture(landscape, 1600, 1200, Qt::red);
    uitest::WriteSolidPicture(portrait, 600, 800, Qt::blue);
    std::wstring merged;
    // This dialog is never shown, so it does not delete itself and the test owns it.
    auto dlg = std::make_unique<TestMergeDialog>(nullptr, &merged, 0);

    dlg->AddImage(L"/nonexistent.jpg");  // ignored entirely
    EXPECT_EQ(dlg->m_ImageCount, 0);
    dlg->AddImage(Wide(landscape));
    EXPECT_EQ(dlg->m_TileArea, QSize(360, 240));
    dlg->AddImage(Wide(portrait));
    // The portrait picture shrinks into the landscape tile: 178 x 236.
    EXPECT_EQ(dlg->m_Tiles[1]->m_Image.size(), QSize(178, 236));
    EXPECT_EQ(dlg->m_Tiles[0]->GetPath(), Wide(landscape));

    // With both slots full, new pictures replace them in turn, starting again at slot 0.
    dlg->AddImage(Wide(portrait));  // third: slot 0
    EXPECT_EQ(dlg->m_Tiles[0]->GetPath(), Wide(portrait));
    dlg->AddImage(Wide(landscape));  // fourth: slot 1
    EXPECT_EQ(dlg->m_Tiles[1]->GetPath(), Wide(landscape));

    // "删除文件" takes slot 1 out of the merge only; the next picture goes there.
    dlg->choose = QString::fromUtf8("删除文件");
    dlg->OnTileMenu(1, 2);
    EXPECT_TRUE(dlg->m_Tiles[1]->GetPath().empty());
    EXPECT_TRUE(std::filesystem::exists(landscape));
    // By turn the fifth picture would go to slot 0, but an empty slot is filled first.
    dlg->AddImage(Wide(portrait));
    EXPECT_EQ(dlg->m_Tiles[1]->GetPath(), Wide(portrait));
    // Five pictures were accepted. Removing one does not lower the count, and the missing file at
    // the start never raised it.
    EXPECT_EQ(dlg->m_ImageCount, 5);

    // "浏览文件" goes through the opener.
    uitest::RecordingOpener opener;
    dlg->choose = QString::fromUtf8("浏览文件");
    dlg->OnTileMenu(0, 2);
    EXPECT_EQ(opener.opened, (std::vector<std::wstring>{Wide(portrait)}));
}

TEST(ShowImageDlg, LayoutFollowsDirectionAndOrder)
{
    Fixture f;
    QPointer<TestMergeDialog> dlg = f.Dialog();
    // The button height depends on the style, so the positions below are expressed relative to it.
    const int b = dlg->GetDlgItem(IDOK)->height();
    // Gaps are 7 pixels wide. A 360 x 240 tile runs from 7 to 367 across and from b + 14 to b +
    // 254 down; the next starts 7 lower, at b + 261.
    EXPECT_EQ(dlg->m_Tiles[0]->m_Rect, (RECT{7, b + 14, 367, b + 254}));
    EXPECT_EQ(dlg->m_Tiles[1]->m_Rect, (RECT{7, b + 261, 367, b + 501}));
    // Width is 7 + 360 + 7 = 374. The height holds two tiles, the button row and four gaps, 4 * 7
    // = 28.
    EXPECT_EQ(dlg->size(), QSize(374, 2 * 240 + b + 28));
    // The button names the layout a click would switch to, not the current one: the tiles are
    // stacked while it offers side by side.
    EXPECT_EQ(dlg->GetDlgItem(CShowImageDlg::IDC_DIRECTION)->text(), QString::fromUtf8("左右合并"));

    dlg->GetDlgItem(CShowImageDlg::IDC_DIRECTION)->click();
    // Side by side, the second tile starts at 367 + 7 = 374 and the width grows to 734 + 7 = 741.
    // One row of tiles needs three gaps in height, 21.
    EXPECT_EQ(dlg->m_Tiles[1]->m_Rect, (RECT{374, b + 14, 734, b + 254}));
    EXPECT_EQ(dlg->size(), QSize(741, 240 + b + 21));
    EXPECT_EQ(dlg->GetDlgItem(CShowImageDlg::IDC_DIRECTION)->text(), QString::fromUtf8("上下合并"));

    dlg->GetDlgItem(CShowImageDlg::IDC_SWAP)->click();
    // Swapping exchanges the places of the slots, so slot 1 now has the left position.
    EXPECT_EQ(dlg->m_Tiles[1]->m_Rect, (RECT{7, b + 14, 367, b + 254}));
    dlg->GetDlgItem(IDCANCEL)->click();
    uitest::ProcessEvents();
}

// Every button shows its whole text in every language ("Horizontal" was cut
// to "Horizonta"), the row in order without overlap and inside the dialog.
TEST(ShowImageDlg, ButtonTextsFitInEveryLanguage)
{
    Fixture f;
    for (int language : {0, 1, 2}) {
        SCOPED_TRACE(language);
        auto* dlg = new TestMergeDialog(&f.owner, &f.mergedPath, language);
        dlg->AddImage(Wide(f.red));
        dlg->AddImage(Wide(f.blue));
        dlg->show();
        // Both texts of the direction button.
        for (int pass = 0; pass < 2; ++pass) {
            int right = 0;
            // The ids are listed in the expected order from left to right, which the position
            // check below relies on.
            for (int id : {int(CShowImageDlg::IDC_PRINT), int(CShowImageDlg::IDC_DIRECTION),
                           int(CShowImageDlg::IDC_SWAP), int(IDCANCEL), int(IDOK)}) {
                QPushButton* button = dlg->GetDlgItem(id);
                QStyleOptionButton option;
                option.initFrom(button);
                // The room for text is the button's content rectangle, without the frame the style
                // draws around it.
                const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), room.width())
                    << button->text().toStdString();
                // QRect::right() is the last column a button covers, so a larger x means the two
                // share no column. Starting from 0 also keeps the first button off the dialog's
                // edge.
                EXPECT_GT(button->x(), right) << button->text().toStdString();
                right = button->geometry().right();
            }
            EXPECT_LT(right, dlg->width());
            // The click after the first pass brings up the direction button's other text for the
            // second.
            dlg->GetDlgItem(CShowImageDlg::IDC_DIRECTION)->click();
        }
        dlg->GetDlgItem(IDCANCEL)->click();
        uitest::ProcessEvents();
    }
}

TEST(ShowImageDlg, SwapThenOkWritesSlotOneOnTopAndTellsTheOwner)
{
    // With SRC 1 the source pictures stay on disk after the merge; with 0 they are deleted.
    for (int src : {1, 0}) {
        Fixture f;
        QPointer<TestMergeDialog> dlg = f.Dialog(src);
        // Taken while the dialog exists, because the QPointer is null by the time the message is
        // compared.
        const WPARAM address = reinterpret_cast<WPARAM>(dlg.data());
        dlg->GetDlgItem(CShowImageDlg::IDC_SWAP)->click();
        dlg->GetDlgItem(IDOK)->click();

        const std::string merged = f.dir.file("merged.jpg");
        EXPECT_EQ(f.mergedPath, Wide(merged));
        const cv::Mat image = cv::imread(merged, cv::IMREAD_COLOR);
        ASSERT_EQ(image.cols, 200);
        ASSERT_EQ(image.rows, 200);  // no gap
        // at() takes the row first, so rows 50 and 150 are the middles of the two halves. OpenCV
        // stores blue in channel 0 and red in channel 2.
        const cv::Vec3b top = image.at<cv::Vec3b>(50, 100);
        const cv::Vec3b bottom = image.at<cv::Vec3b>(150, 100);
        EXPECT_GT(top[0], 180);     // blue (slot 1) above
        EXPECT_GT(bottom[2], 180);  // red below

        uitest::ProcessEvents();
        EXPECT_TRUE(dlg.isNull());
        ASSERT_EQ(f.owner.received.size(), 1u);
        EXPECT_EQ(f.owner.received[0].message, WM_MERGE_CLOSED);
        EXPECT_EQ(f.owner.received[0].wParam, address);
        EXPECT_EQ(std::filesystem::exists(f.red), src == 1);
        EXPECT_EQ(std::filesystem::exists(f.blue), src == 1);
    }
}

TEST(ShowImageDlg, AGifPictureItShowsMergesAtOk)
{
    Fixture f;
    // The path must change before Dialog() runs, since that is where the pictures are added.
    f.blue = f.dir.file("blue.gif");
    // Every pixel uses palette entry 1, the blue one.
    testsupport::WriteFileBytes(f.blue, testsupport::MakeGif(200, 100, {{{0, 0, 0}, {0, 0, 220}, {0, 0, 0}, {0, 0, 0}}},
                                                             std::vector<std::uint8_t>(200 * 100, 1)));
    RecordingNotifier notifier;
    QPointer<TestMergeDialog> dlg = f.Dialog();
    ASSERT_TRUE(dlg->m_Tiles[1]->HasImage());
    dlg->GetDlgItem(IDOK)->click();

    EXPECT_TRUE(notifier.shown.empty());
    const std::string merged = f.dir.file("merged.jpg");
    EXPECT_EQ(f.mergedPath, Wide(merged));
    const cv::Mat image = cv::imread(merged, cv::IMREAD_COLOR);
    ASSERT_EQ(image.size(), cv::Size(200, 200));
    EXPECT_GT(image.at<cv::Vec3b>(50, 100)[2], 180);  // the red JPEG above
    EXPECT_GT(image.at<cv::Vec3b>(150, 100)[0], 180); // the blue GIF below
    uitest::ProcessEvents();
}

TEST(ShowImageDlg, OkNeedsTwoPicturesAndAFailedMergeKeepsTheDialogAndPrintsNothing)
{
    Fixture f;
    CurrentDir cwd(f.dir.str());
    uitest::PdfPrintDialog printer(f.dir.file("print.pdf"));
    RecordingNotifier notifier;
    // SRC 0 would delete the sources after a successful merge, so the red file's survival below
    // shows that a failed one deletes nothing.
    QPointer<TestMergeDialog> dlg = f.Dialog(0);
    // The handler acts on the tile stored here, so it can be called without opening a menu.
    dlg->m_MenuTile = 0;
    dlg->OnMenuDeleteFile();
    dlg->GetDlgItem(IDOK)->click();
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].text, L"需要2张图片才能合并");
    EXPECT_EQ(notifier.shown[0].flags, MB_ICONWARNING);

    dlg->AddImage(Wide(f.red));
    // The tile was filled while the file existed, but the merge needs the file itself and so
    // fails.
    std::filesystem::remove(f.blue);  // the other picture is gone from disk
    dlg->GetDlgItem(IDOK)->click();
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[1].text, L"图像合并失败");
    // A pending close or deletion would take effect here, which gives the checks below their
    // force.
    uitest::ProcessEvents();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(f.mergedPath, L"untouched");
    EXPECT_TRUE(std::filesystem::exists(f.red));
    EXPECT_TRUE(f.owner.received.empty());

    dlg->GetDlgItem(CShowImageDlg::IDC_PRINT)->click();
    ASSERT_EQ(notifier.shown.size(), 3u);
    EXPECT_EQ(notifier.shown[2].text, L"图像合并失败");
    // Printing merges first, so the failure ends it before a printer is asked for.
    EXPECT_EQ(printer.runs, 0);

    // Cancel: empty path for the owner, the dialog goes.
    dlg->GetDlgItem(IDCANCEL)->click();
    uitest::ProcessEvents();
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(f.mergedPath, L"");
    ASSERT_EQ(f.owner.received.size(), 1u);
    EXPECT_EQ(f.owner.received[0].message, WM_MERGE_CLOSED);
    EXPECT_TRUE(std::filesystem::exists(f.red));
}

TEST(ShowImageDlg, PrintLeavesAGapAndOkStillUsesTheUsersColourMode)
{
    Fixture f;
    CurrentDir cwd(f.dir.str());
    uitest::PdfPrintDialog printer(f.dir.file("print.pdf"));
    QPointer<TestMergeDialog> dlg = f.Dialog(1, 1);  // grey
    dlg->m_Settings.PrintType = 1;                   // fit to the page

    dlg->GetDlgItem(CShowImageDlg::IDC_PRINT)->click();
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    // The temporary merge is gone from the working folder.
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("PTmp", 0), std::string::npos) << entry.path();

    // Printed in colour: red above blue, 10 white pixels of 200 between them.
    const QImage page = uitest::RenderPdfPage(printer.file, 0, 72);
    ASSERT_FALSE(page.isNull());
    const QRect ink = uitest::InkBox(page);
    // Page pixels per picture pixel, as the merged picture is 200 wide. The expected height is two
    // pictures and the gap: 100 + 10 + 100 = 210.
    const double scale = ink.width() / 200.0;
    int gapRows = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        if (uitest::CountColour(page, QRect(ink.left(), y, ink.width(), 1), Qt::white, 40) == ink.width())
            ++gapRows;
    // JPEG and scaling soften the edges by a few rows; without a gap there would be none.
    EXPECT_NEAR(gapRows, 10 * scale, 5);
    EXPECT_NEAR(ink.height(), 210 * scale, 2);
    // Red and blue on the page show that printing does not use the grey setting the dialog was
    // given.
    EXPECT_GT(uitest::CountColour(page, QRect(ink.left(), ink.top(), ink.width(), 20), QColor(220, 0, 0)), 0);
    EXPECT_GT(uitest::CountColour(page, QRect(ink.left(), ink.bottom() - 20, ink.width(), 20), QColor(0, 0, 220)), 0);

    // OK afterwards merges in the user's grey mode.
    dlg->GetDlgItem(IDOK)->click();
    // IMREAD_UNCHANGED keeps the file's own channel count; IMREAD_COLOR would turn a grey file
    // into three channels.
    const cv::Mat merged = cv::imread(f.dir.file("merged.jpg"), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(merged.channels(), 1);
    // 200 rows and not 210: the gap belongs to printing and must not carry over into the saved
    // merge.
    EXPECT_EQ(merged.rows, 200);
    uitest::ProcessEvents();
}
