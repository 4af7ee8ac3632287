// The thumbnail strip: which tile a new file takes, the rotation, the menu
// and the mouse.
#include <filesystem>

#include <QAction>
#include <QMenu>

#include "app/ui/CaptureTestSupport.h"
#include "imaging/ui/FileOpener.h"
#include "imaging/ui/ThumbnailTile.h"

namespace fakes {
namespace {

// File numbers start at 1 and tile numbers at 0: Add and File take the former, Centre the latter.
class Strip : public CaptureTest {
protected:
    void SetUp() override
    {
        StartWith(DeskWithPages(1));
        for (int i = 1; i <= 6; ++i) {
            // The pictures really exist on disk, since tests delete and open them by path; each
            // has its own shade of red.
            files.push_back(root.str() + "/f" + std::to_string(i) + ".png");
            uitest::WriteSolidPicture(files.back(), 60, 40, QColor(i * 30, 0, 0));
        }
        // Takes the place of the modal menu, which would block the test. It counts the call and
        // returns the action whose data equals choose, or null as if the menu had been dismissed.
        dlg->execMenu = [this](QMenu& menu, QPoint) {
            ++menus;
            for (QAction* a : menu.actions())
                if (a->data().toInt() == choose)
                    return a;
            return static_cast<QAction*>(nullptr);
        };
    }
    void Add(int i) { dlg->AddThumbnail(platform::Utf8ToWide(files[static_cast<size_t>(i - 1)]), nullptr, 0); }
    // Reads the tile's rectangle at the time of the call, so the point stays right after the
    // rotation has moved the tile.
    QPoint Centre(int tile) const
    {
        const RECT& r = dlg->tiles[static_cast<size_t>(tile)]->m_Rect;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    std::wstring File(int i) const { return platform::Utf8ToWide(files[static_cast<size_t>(i - 1)]); }

    std::vector<std::string> files;
    int menus = 0;
    int choose = 0;
};

// Tiles keep their index while their rectangles rotate. File 5 goes into tile 0, which drops to
// the lowest place as the other three move up one.
TEST_F(Strip, FifthFileReplacesTheFirstTileWhichMovesToTheBottom)
{
    // Copied before anything is added, because the rotation changes the rectangles themselves.
    std::vector<RECT> places;
    for (const auto& t : dlg->tiles)
        places.push_back(t->m_Rect);
    for (int i = 1; i <= 5; ++i)
        Add(i);
    EXPECT_EQ(dlg->tiles[0]->GetPath(), File(5));
    EXPECT_EQ(dlg->tiles[0]->m_Rect, places[3]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(dlg->tiles[static_cast<size_t>(i)]->m_Rect, places[static_cast<size_t>(i - 1)]);
    // File 6 reuses tile 1, the oldest by now, so from top to bottom the tiles are 2, 3, 0, 1.
    Add(6);
    // Top to bottom: files 3, 4, 5, 6.
    EXPECT_EQ(dlg->tiles[2]->m_Rect, places[0]);
    EXPECT_EQ(dlg->tiles[1]->GetPath(), File(6));
    EXPECT_EQ(dlg->tiles[1]->m_Rect, places[3]);
}

TEST_F(Strip, DeletedTileStaysAPlaceholderAndTheNextFileFollowsTheCounter)
{
    Add(1);
    Add(2);
    dlg->OnRButtonDown(Centre(1));
    // The right click only queues the menu, so the choice can still be made here, before the
    // events are processed. 32771 deletes the file and 32773, used below, opens it.
    choose = 32771;
    uitest::ProcessEvents();
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(std::filesystem::exists(files[1]));
    EXPECT_TRUE(dlg->tiles[1]->GetPath().empty());
    EXPECT_TRUE(dlg->tiles[1]->HasImage());  // the empty page
    // Goes to tile 2 although tile 1 is free: the next tile follows from the count of files added,
    // not from a search for a gap.
    Add(3);
    EXPECT_EQ(dlg->tiles[2]->GetPath(), File(3));
    EXPECT_TRUE(dlg->tiles[1]->GetPath().empty());

    // Open from the menu.
    choose = 32773;
    dlg->OnRButtonDown(Centre(0));
    uitest::ProcessEvents();
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{File(1)});
}

TEST_F(Strip, NoMenuOnTheLogoOrAnEmptyTile)
{
    dlg->OnRButtonDown(QPoint(20, 20));  // the logo
    dlg->OnRButtonDown(Centre(0));       // still empty
    // The menu opens from queued events, so without this the count would be 0 whatever the clicks
    // had done.
    uitest::ProcessEvents();
    EXPECT_EQ(menus, 0);
}

// A press only arms the tile; the file opens when the button is released over that same tile.
// Releasing elsewhere disarms it.
TEST_F(Strip, PressInsideReleaseOutsideOpensNothing)
{
    Add(1);
    dlg->OnLButtonDown(Centre(0));
    EXPECT_TRUE(dlg->tiles[0]->m_Pressed);
    dlg->OnLButtonUp(Centre(2));
    EXPECT_FALSE(dlg->tiles[0]->m_Pressed);
    EXPECT_TRUE(opener.opened.empty());

    dlg->OnLButtonDown(Centre(0));
    dlg->OnLButtonUp(Centre(0));
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{File(1)});
}

// All three links are clicked in the same way, but only the one with a web scheme may reach
// OpenLink.
TEST_F(Strip, LogoOpensOnlyWebLinks)
{
    struct LinkOpener : uitest::RecordingOpener {
        bool OpenLink(const std::wstring& url) override
        {
            links.push_back(url);
            return true;
        }
        std::vector<std::wstring> links;
    } links;
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "https://example.org/"}) {
        dlg->logoLink = QString::fromLatin1(link);
        dlg->OnLButtonDown(QPoint(20, 20));
    }
    EXPECT_EQ(links.links, std::vector<std::wstring>{L"https://example.org/"});
}

TEST_F(Strip, BrowseOpensTheCaptureFolder)
{
    dlg->OnBnClickedBrowseImages();
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{platform::Utf8ToWide(folder)});
}

// Covers both ways of failing: an opener that refuses at once, and a launched program whose
// failure is known only when it exits.
TEST_F(Strip, AFileNoProgramOpensIsNamedWithItsFolder)
{
    Add(1);
    opener.fail = true;
    notifier.shown.clear();
    // OnMenuOpenFile acts on the tile named here, so the index is set again before each call.
    dlg->menuTileIndex = 0;
    dlg->OnMenuOpenFile();  // the tile menu's "浏览文件"
    dlg->OnBnClickedBrowseImages();
    ASSERT_EQ(notifier.shown.size(), 2u);
    EXPECT_EQ(notifier.shown[0].text, L"没有可以打开“f1.png”的程序。\n文件所在位置：" + root.path().wstring());
    EXPECT_EQ(notifier.shown[0].flags, MB_OK | MB_ICONWARNING);
    const std::filesystem::path scans(folder);
    EXPECT_EQ(notifier.shown[1].text,
              L"没有可以打开“scans”的程序。\n文件所在位置：" + scans.parent_path().wstring());

    // The desktop's own launcher: one that gives up is heard of when it ends.
    SetFileOpener(nullptr);
    // The standard command false exits with an error, so the message arrives later through the
    // event loop; the loop below waits up to 10 seconds for it.
    DesktopOpener refusing(QStringLiteral("false"));
    SetFileOpener(&refusing);
    notifier.shown.clear();
    dlg->menuTileIndex = 0;
    dlg->OnMenuOpenFile();
    QElapsedTimer waited;
    waited.start();
    while (notifier.shown.empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_NE(notifier.shown[0].text.find(L"f1.png"), std::wstring::npos);
    // The command true exits with success. Half a second of event processing gives a wrong message
    // time to appear, and the count must stay at 1.
    DesktopOpener willing(QStringLiteral("true"));
    SetFileOpener(&willing);
    dlg->menuTileIndex = 0;
    dlg->OnMenuOpenFile();
    waited.restart();
    while (waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(notifier.shown.size(), 1u);
    // Puts the fixture's opener back before the two local ones are destroyed, or the pointer set
    // above would dangle.
    SetFileOpener(&opener);
}

} // namespace
} // namespace fakes
