#pragma once
#include <array>
#include <string>
#include <vector>

// The composer's collected pages in page order, and which of them its four
// tiles show (always consecutive pages). Plain logic, no window.
class MultiPageList {
public:
    static constexpr int kTiles = 4;

    // Appends the page unless the very same text is listed already.
    bool AddPage(const std::wstring& path);
    const std::vector<std::wstring>& Pages() const { return m_Pages; }
    int Count() const { return static_cast<int>(m_Pages.size()); }

    // Page index shown by each tile, top to bottom; -1 for an empty tile.
    const std::array<int, kTiles>& Shown() const { return m_Shown; }

    // Shows the pages from `start` on, or with -1 the newest pages (the last
    // one in the bottom tile). Does nothing and answers false when start + 1
    // is above the number of pages.
    bool Show(int start);

    // Browsing by one page or four; false when the view stays as it was
    // (four pages or fewer, or already at that end).
    bool PrevPage();
    bool NextPage();
    bool PrevGroup();
    bool NextGroup();

    // Takes the page out of the list and shows the newest pages.
    bool RemovePage(int page);
    // Takes the page out and inserts it at `target` of the shortened list,
    // then shows the newest pages. False when nothing moved.
    bool MovePage(int page, int target);

private:
    std::vector<std::wstring> m_Pages;
    std::array<int, kTiles> m_Shown{-1, -1, -1, -1};
};
