/*
 * Checks a page list shown through four tiles: how adding, navigating, moving and removing pages
 * changes the order and the window. Shown holds the page index in each tile, with -1 for an empty
 * one. Show(-1) opens the window on the newest pages, which is the usual starting point here, and
 * ListOf returns a list in that state. The table cases each build their own list, so no result
 * depends on an earlier case.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "imaging/ui/MultiPageList.h"

namespace {

using Shown = std::array<int, MultiPageList::kTiles>;

// File names count from 1 while page indices count from 0, so index 5 is p6.jpg. With n = 0 the
// list stays empty and Show(-1) still runs.
MultiPageList ListOf(int n)
{
    MultiPageList list;
    for (int i = 0; i < n; ++i)
        list.AddPage(L"/pages/p" + std::to_wstring(i + 1) + L".jpg");
    list.Show(-1);
    return list;
}

// Joins the paths without a separator, which stays unambiguous as long as each path is a single
// letter.
std::wstring Order(const MultiPageList& list)
{
    std::wstring s;
    for (const std::wstring& p : list.Pages())
        s += p;
    return s;
}

} // namespace

TEST(MultiPageList, AddingKeepsOneEntryPerExactPathAndShowsTheNewest)
{
    MultiPageList list;
    EXPECT_TRUE(list.AddPage(L"/pages/a.jpg"));
    EXPECT_FALSE(list.AddPage(L"/pages/a.jpg"));
    EXPECT_TRUE(list.AddPage(L"/pages/A.jpg"));  // case matters
    EXPECT_EQ(list.Count(), 2);
    list.Show(-1);
    EXPECT_EQ(list.Shown(), (Shown{0, 1, -1, -1}));

    for (const wchar_t* p : {L"c", L"d", L"e"})
        list.AddPage(p);
    // With more than four pages the newest window starts at count - 4, here 5 - 4 = 1.
    list.Show(-1);
    // Five pages: pages 2 to 5, the fifth in the bottom tile.
    EXPECT_EQ(list.Shown(), (Shown{1, 2, 3, 4}));

    // A start beyond the pages changes nothing.
    EXPECT_FALSE(list.Show(5));
    EXPECT_EQ(list.Shown(), (Shown{1, 2, 3, 4}));
    // A start inside the list is taken as it is, even if it leaves tiles empty: from index 3 of
    // five pages two tiles fill and two are -1.
    EXPECT_TRUE(list.Show(3));
    EXPECT_EQ(list.Shown(), (Shown{3, 4, -1, -1}));
}

TEST(MultiPageList, NavigationOverTenPages)
{
    struct Case {
        int start;  // first shown page, -1 for the newest
        const char* action;
        bool changed;
        int first;  // first shown afterwards
    };
    const std::map<std::string, std::function<bool(MultiPageList&)>> actions = {
        {"<", &MultiPageList::PrevPage},
        {">", &MultiPageList::NextPage},
        {"<<", &MultiPageList::PrevGroup},
        {">>", &MultiPageList::NextGroup},
    };
    // The last full window over ten pages starts at 10 - 4 = 6. Single steps move the start by 1
    // and group steps by 4, held within 0 to 6: from 4, ">>" would reach 8 and stops at 6; from 2,
    // "<<" would reach -2 and stops at 0.
    const Case cases[] = {
        {-1, ">>", false, 6}, {-1, ">", false, 6}, {-1, "<<", true, 2}, {-1, "<", true, 5},
        {0, ">>", true, 4},   {4, ">>", true, 6},  {0, "<", false, 0},  {0, "<<", false, 0},
        {0, ">", true, 1},    {2, "<<", true, 0},  {5, ">>", true, 6},  {5, ">", true, 6},
    };
    for (const Case& c : cases) {
        MultiPageList list = ListOf(10);
        list.Show(c.start);
        EXPECT_EQ(actions.at(c.action)(list), c.changed) << c.start << " " << c.action;
        EXPECT_EQ(list.Shown(), (Shown{c.first, c.first + 1, c.first + 2, c.first + 3}))
            << c.start << " " << c.action;
    }

    // Four pages or fewer: every button does nothing.
    for (int n : {0, 1, 4}) {
        for (const auto& [name, act] : actions) {
            MultiPageList list = ListOf(n);
            const Shown before = list.Shown();
            EXPECT_FALSE(act(list)) << n << " " << name;
            EXPECT_EQ(list.Shown(), before);
        }
    }
}

TEST(MultiPageList, MovingAPageLandsItBeforeTheChosenNumber)
{
    struct Case {
        int page;
        int target;
        bool moved;
        std::wstring order;
    };
    // The target is the index the page has after the move. Taking A out of ABCD leaves BCD, and
    // putting it at index 2 gives BCAD.
    const Case cases[] = {
        {0, 2, true, L"BCAD"},   // item "3之前" on A
        {3, 0, true, L"DABC"},   // item "1之前" on D
        {0, 3, true, L"BCDA"},   // the last number moves to the end
        {2, 1, true, L"ACBD"},
        {1, 1, false, L"ABCD"},  // onto itself
        {4, 0, false, L"ABCD"},  // no such page
        {0, 4, false, L"ABCD"},  // no such place
    };
    for (const Case& c : cases) {
        MultiPageList list;
        for (const wchar_t* p : {L"A", L"B", L"C", L"D"})
            list.AddPage(p);
        list.Show(0);
        EXPECT_EQ(list.MovePage(c.page, c.target), c.moved) << c.page << "->" << c.target;
        // The order is compared for refused moves too, so a false result must also leave the list
        // untouched.
        EXPECT_EQ(Order(list), c.order) << c.page << "->" << c.target;
    }

    // After a move the newest pages are shown.
    MultiPageList six = ListOf(6);
    six.Show(0);
    ASSERT_TRUE(six.MovePage(5, 0));
    // The window follows the newest positions and not the moved page: the start is 6 - 4 = 2,
    // while p6.jpg now sits at index 0, out of view.
    EXPECT_EQ(six.Shown(), (Shown{2, 3, 4, 5}));
    EXPECT_EQ(six.Pages()[0], L"/pages/p6.jpg");
}

TEST(MultiPageList, RemovingAPageShowsTheNewest)
{
    struct Case {
        int pages;
        int remove;
        bool removed;
        Shown shown;
    };
    // The last two rows sit just outside the valid range on either side; -1 means the newest pages
    // for Show but is no page here.
    const Case cases[] = {
        {6, 0, true, {1, 2, 3, 4}},    // five left: indices 1..4
        {5, 4, true, {0, 1, 2, 3}},
        {3, 1, true, {0, 1, -1, -1}},
        {1, 0, true, {-1, -1, -1, -1}}, // the only page: four empty tiles
        {2, 2, false, {0, 1, -1, -1}},
        {2, -1, false, {0, 1, -1, -1}},
    };
    for (const Case& c : cases) {
        MultiPageList list = ListOf(c.pages);
        EXPECT_EQ(list.RemovePage(c.remove), c.removed) << c.pages << " " << c.remove;
        EXPECT_EQ(list.Shown(), c.shown) << c.pages << " " << c.remove;
        EXPECT_EQ(list.Count(), c.pages - (c.removed ? 1 : 0));
    }
    MultiPageList three = ListOf(3);
    three.RemovePage(1);
    EXPECT_EQ(three.Pages(), (std::vector<std::wstring>{L"/pages/p1.jpg", L"/pages/p3.jpg"}));
}
