/*
 * Runs the multi-page composer against real picture files and checks its tiles, its menu, the file
 * it writes and which page files survive. A fixture creates the pages and a message sink that
 * plays the owner, then builds a composer whose menu answers by itself. Pages differ in size, so
 * the sizes read back from the PDF or TIFF reveal their order. Messages to the owner are posted,
 * which is why tests run the event loop before looking at them. Page files are deleted when the
 * composer is destroyed, after a successful merge with SRC off, so those tests reset it before
 * checking the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <tiffio.h>

#include "UiTestSupport.h"
#include "imaging/ui/MultiPageDlg.h"
#include "support/RecordingNotifier.h"
#include "support/TempDir.h"

using testsupport::RecordingNotifier;
using testsupport::TempDir;
using uitest::Wide;
using uitest::MessageSink;

namespace {

// Narrows the path one character at a time, which is right for ASCII paths only.
bool Exists(const std::wstring& path)
{
    return std::filesystem::exists(std::string(path.begin(), path.end()));
}

// Picks the menu item with the given text instead of showing the menu.
class TestComposer : public CMultiPageDlg {
public:
    using CMultiPageDlg::CMultiPageDlg;
    // Text of the item to pick. When nothing matches, the menu returns null, as if it had been
    // dismissed.
    QString choose;
    QStringList seen;  // every item of the last menu, sub-menus flattened
    // Counts opened menus, so a test can also prove that none was shown.
    int menus = 0;

protected:
    QAction* ExecMenu(QMenu& menu, QPoint) override
    {
        ++menus;
        seen.clear();
        QAction* chosen = nullptr;
        // A std::function, because the lambda has to call itself for sub-menus. An item that opens
        // a sub-menu is listed in seen but cannot be chosen.
        std::function<void(QMenu&)> walk = [&](QMenu& m) {
            for (QAction* a : m.actions()) {
                seen << a->text();
                if (a->menu())
                    walk(*a->menu());
                else if (a->text() == choose)
                    chosen = a;
            }
        };
        walk(menu);
        return chosen;
    }
};

// Pages told apart by their sizes.
struct Fixture {
    // Tests create the fixture before the composer, so the folder and the owner outlive the
    // composer that refers to them.
    TempDir dir;
    MessageSink owner;
    std::vector<std::wstring> pages;

    explicit Fixture(int n)
    {
        for (int i = 0; i < n; ++i) {
            const std::string path = dir.file("page" + std::to_string(i + 1) + ".jpg");
            // Page 1 is 100 by 80, page 2 is 110 by 100 and page 3 is 120 by 120.
            uitest::WriteSolidPicture(path, 100 + 10 * i, 80 + 20 * i, QColor(30 * i, 100, 200));
            pages.push_back(Wide(path));
        }
    }

    // Mode 0 writes a PDF and mode 1 a TIFF; src 0 lets the page files be deleted after a merge
    // and 1 keeps them. Both settings and the output path are in place before the first page is
    // added.
    std::unique_ptr<TestComposer> Composer(int mode, int src)
    {
        auto dlg = std::make_unique<TestComposer>(&owner, mode, 2);
        dlg->m_Settings.SRC = src;
        dlg->m_OutputPath = Wide(dir.file("Tmp20260101120000.tif"));
        dlg->show();
        for (const std::wstring& p : pages)
            dlg->AddPage(p);
        return dlg;
    }
};

// Returns the page sizes in file order, or an empty list when the file cannot be opened.
std::vector<QSize> TiffPages(const std::string& path)
{
    std::vector<QSize> sizes;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return sizes;
    // TIFFOpen already stands on the first directory, so it is read before moving on.
    do {
        uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        sizes.emplace_back(int(w), int(h));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return sizes;
}

} // namespace

TEST(MultiPageDlg, TilesShowTheNewestPagesWithTheirNumbers)
{
    Fixture f(5);
    auto dlg = f.Composer(0, 1);
    dlg->AddPage(f.pages[2]);  // a repeat changes nothing
    EXPECT_EQ(dlg->m_Pages.Count(), 5);
    // Five pages on four tiles: the view has moved on by one, and tiles 0 to 3 hold the zero-based
    // pages 1 to 4. Tiles are 146 high with a gap of 5, hence the step of 151.
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(dlg->m_Tiles[t]->m_PageNumber, t + 1);
        EXPECT_EQ(dlg->m_Tiles[t]->GetPath(), f.pages[t + 1]);
        EXPECT_EQ(dlg->m_Tiles[t]->m_Rect, (RECT{25, 30 + t * 151, 154, 30 + t * 151 + 146}));
    }
    // Going back four from page 1 would pass the start, so the view stops at page 0. The next-page
    // button then moves it by one.
    dlg->GetDlgItem(CMultiPageDlg::IDC_PREV_GROUP)->click();
    EXPECT_EQ(dlg->m_Tiles[0]->m_PageNumber, 0);
    dlg->GetDlgItem(CMultiPageDlg::IDC_NEXT_PAGE)->click();
    EXPECT_EQ(dlg->m_Tiles[0]->m_PageNumber, 1);

    // English texts.
    EXPECT_EQ(dlg->windowTitle(), QString("Save in MultiPage File"));
    EXPECT_EQ(dlg->GetDlgItem(CMultiPageDlg::IDC_MERGE)->text(), QString("Combine"));
    EXPECT_EQ(dlg->GetDlgItem(CMultiPageDlg::IDC_NEXT_GROUP)->toolTip(), QString("Next Four"));
}

TEST(MultiPageDlg, PageMenuMovesAndDeletes)
{
    Fixture f(4);
    auto dlg = f.Composer(0, 1);
    const QPoint onTile0(60, 80);
    // Tile 3 starts at 30 + 3 * 151 = 483, so y = 533 falls inside it.
    const QPoint onTile3(60, 30 + 3 * 151 + 50);

    // "Before 3" (the composer speaks English here) on page 1 moves it behind page 3.
    dlg->choose = QStringLiteral("Before 3");
    dlg->OnRButtonDown(onTile0);
    uitest::ProcessEvents();
    ASSERT_EQ(dlg->menus, 1);
    EXPECT_EQ(dlg->seen, (QStringList{"Delete", "Insert", "Before 1", "Before 2", "Before 3", "Before 4"}));
    // The order goes from 1, 2, 3, 4 to 2, 3, 1, 4, and the tiles must follow the list.
    EXPECT_EQ(dlg->m_Pages.Pages(), (std::vector<std::wstring>{f.pages[1], f.pages[2], f.pages[0], f.pages[3]}));
    EXPECT_EQ(dlg->m_Tiles[2]->GetPath(), f.pages[0]);

    // "Delete" on the bottom tile removes that page and its file.
    dlg->choose = QStringLiteral("Delete");
    dlg->OnRButtonDown(onTile3);
    uitest::ProcessEvents();
    EXPECT_EQ(dlg->m_Pages.Count(), 3);
    EXPECT_FALSE(Exists(f.pages[3]));
    // With three pages left the last tile has none, which is marked by -1.
    EXPECT_EQ(dlg->m_Tiles[3]->m_PageNumber, -1);
    EXPECT_TRUE(dlg->m_Tiles[3]->HasImage());  // the empty-page picture

    // A slot without a page opens no menu.
    dlg->OnPageMenu(3, 2);
    dlg->OnPageMenu(0, 1);
    EXPECT_EQ(dlg->menus, 2);
}

TEST(MultiPageDlg, DeletingTheOnlyPageLeavesFourEmptyPages)
{
    Fixture f(1);
    auto dlg = f.Composer(0, 1);
    // Sets the tile that a right click would have remembered, so the command can be sent without
    // opening a menu.
    dlg->m_MenuTile = 0;
    dlg->OnCommand(CMultiPageDlg::ID_DELETE_PAGE);
    EXPECT_EQ(dlg->m_Pages.Count(), 0);
    EXPECT_FALSE(Exists(f.pages[0]));
    for (auto& tile : dlg->m_Tiles) {
        EXPECT_TRUE(tile->HasImage());
        // The empty-page picture fills the tile: 154 - 25 = 129 wide and 146 high.
        EXPECT_EQ(tile->m_Image.size(), QSize(129, 146));
        EXPECT_EQ(tile->m_PageNumber, -1);
    }
}

TEST(MultiPageDlg, LeftClickOpensThePageThroughTheOpener)
{
    Fixture f(2);
    // It is not passed to the composer; it just has to exist while the click is handled in order
    // to collect the path.
    uitest::RecordingOpener opener;
    auto dlg = f.Composer(0, 1);
    const QPoint onTile1(60, 30 + 151 + 50);
    dlg->OnLButtonDown(onTile1);
    EXPECT_TRUE(dlg->m_Tiles[1]->m_Pressed);
    // A click counts when press and release hit the same tile. The point 5, 5 is outside the
    // tiles, so the press is cancelled and nothing opens.
    dlg->OnLButtonUp(QPoint(5, 5));  // released elsewhere
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_FALSE(dlg->m_Tiles[1]->m_Pressed);

    dlg->OnLButtonDown(onTile1);
    dlg->OnLButtonUp(onTile1);
    EXPECT_EQ(opener.opened, (std::vector<std::wstring>{f.pages[1]}));
}

TEST(MultiPageDlg, CloseBoxTellsTheParentAndLeavesTheWindow)
{
    Fixture f(2);
    auto dlg = f.Composer(0, 0);
    QCloseEvent close;
    QCoreApplication::sendEvent(dlg.get(), &close);
    // The composer refuses the close event and stays visible; it drops its tiles and leaves the
    // rest to the owner, who learns of it through a posted message.
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->m_Tiles.empty());
    uitest::ProcessEvents();
    ASSERT_EQ(f.owner.received.size(), 1u);
    EXPECT_EQ(f.owner.received[0].message, WM_MULTIPAGE_CLOSED);
    EXPECT_EQ(f.owner.received[0].wParam, 0u);
    EXPECT_EQ(f.owner.received[0].lParam, 0);

    // Later pages only extend the list; nothing was merged, so nothing is deleted.
    dlg->AddPage(L"/elsewhere/p3.jpg");
    // This file does not exist, but with the tiles gone the path is just stored.
    EXPECT_EQ(dlg->m_Pages.Count(), 3);
    dlg.reset();
    // SRC is off here, so the missing merge is what keeps these files.
    EXPECT_TRUE(Exists(f.pages[0]) && Exists(f.pages[1]));
}

TEST(MultiPageDlg, WritesThePagesInListOrderAndDeletesThemOnlyWithSrcOff)
{
    struct Case {
        int mode;
        int src;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{1, 1}}) {
        Fixture f(3);
        auto dlg = f.Composer(c.mode, c.src);
        // Index 2 is page 3. Moving it to the front gives 3, 1, 2, so the output differs from the
        // order in which the pages were added.
        dlg->m_MenuTile = 2;
        dlg->OnCommand(CMultiPageDlg::ID_INSERT_BEFORE_1);  // page 3 first
        const std::vector<QSize> expected = {{120, 120}, {100, 80}, {110, 100}};

        dlg->GetDlgItem(CMultiPageDlg::IDC_MERGE)->click();
        EXPECT_FALSE(dlg->isVisible());
        uitest::ProcessEvents();
        ASSERT_EQ(f.owner.received.size(), 1u);
        EXPECT_EQ(f.owner.received[0].message, WM_MULTIPAGE_CLOSED);

        if (c.mode == 0) {
            // The output path was set with the ending .tif; in PDF mode the file gets .pdf
            // instead.
            const std::string pdf = f.dir.file("Tmp20260101120000.pdf");
            ASSERT_EQ(uitest::PdfPageCount(pdf), 3);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(uitest::PdfPageSize(pdf, i), QSizeF(expected[i])) << i;
        } else {
            EXPECT_EQ(TiffPages(f.dir.file("Tmp20260101120000.tif")), expected);
        }
        // Pages go when the owner deletes the composer, and only with SRC off.
        EXPECT_TRUE(Exists(f.pages[0]));
        dlg.reset();
        // Only SRC decides here, whatever the output format was.
        for (const std::wstring& p : f.pages)
            EXPECT_EQ(Exists(p), c.src == 1) << c.mode << c.src;
    }
}

TEST(MultiPageDlg, AFailedMergeIsReportedAndKeepsEveryPage)
{
    struct Case {
        const char* what;
        int mode;
        bool breakPages;   // every page unreadable
        bool blockOutput;  // output folder is a file
    };
    // Both formats are tried with bad input and with a bad target. SRC is off in all four cases,
    // so a merge wrongly taken as successful would cost the pages.
    const Case cases[] = {
        {"pdf with an unreadable page", 0, true, false},
        {"pdf unwritable", 0, false, true},
        {"tiff without a readable page", 1, true, false},
        {"tiff unwritable", 1, false, true},
    };
    for (const Case& c : cases) {
        Fixture f(2);
        RecordingNotifier notifier;
        auto dlg = f.Composer(c.mode, 0);
        if (c.breakPages)
            for (const std::wstring& p : f.pages)
                testsupport::WriteFileBytes(std::string(p.begin(), p.end()), "broken");
        if (c.blockOutput) {
            testsupport::WriteFileBytes(f.dir.file("blocker"), "x");
            // The parent of the output path is a regular file, so nothing can be created below it.
            dlg->m_OutputPath = Wide(f.dir.file("blocker") + "/Tmp.tif");
        }
        dlg->OnMerge();
        ASSERT_EQ(notifier.shown.size(), 1u) << c.what;
        EXPECT_EQ(notifier.shown[0].text, L"The multi-page file could not be saved. The page files were kept.");
        // After a failure the composer stays open and the owner hears nothing, unlike after a
        // successful merge.
        EXPECT_TRUE(dlg->isVisible()) << c.what;
        uitest::ProcessEvents();
        EXPECT_TRUE(f.owner.received.empty()) << c.what;
        EXPECT_FALSE(std::filesystem::exists(f.dir.file("Tmp20260101120000.tif"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(f.dir.file("Tmp20260101120000.pdf"))) << c.what;

        // Giving up afterwards still keeps the pages.
        dlg->GetDlgItem(CMultiPageDlg::IDC_CANCEL_MERGE)->click();
        dlg.reset();
        for (const std::wstring& p : f.pages)
            EXPECT_TRUE(Exists(p)) << c.what;
    }
}
