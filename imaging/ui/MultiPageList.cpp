/*
 * Keeps the page list free of exact repeats and turns browsing requests into a new run of indexes
 * for the tiles. The browsing methods work out a start from the indexes now shown and hand it to
 * Show, which alone rewrites m_Shown. Removing or moving a page ends with the newest pages on
 * view, because the old indexes may no longer fit the list.
 */
#include "imaging/ui/MultiPageList.h"

#include <algorithm>

bool MultiPageList::AddPage(const std::wstring& path)
{
    if (std::find(m_Pages.begin(), m_Pages.end(), path) != m_Pages.end())
        return false;
    m_Pages.push_back(path);
    return true;
}

bool MultiPageList::Show(int start)
{
    const int n = Count();
    if (start + 1 > n)
        return false;
    // Cleared first, so tiles beyond the last page stay at -1.
    m_Shown.fill(-1);
    if (start < 0) {
        const int first = n > kTiles ? n - kTiles : 0;
        for (int t = 0; t < kTiles && first + t < n; ++t)
            m_Shown[t] = first + t;
    } else {
        for (int t = 0; t < kTiles && start + t < n; ++t)
            m_Shown[t] = start + t;
    }
    return true;
}

bool MultiPageList::PrevPage()
{
    const int f = m_Shown.front();
    if (Count() <= kTiles || f <= 0)
        return false;
    return Show(f - 1);
}

bool MultiPageList::NextPage()
{
    const int n = Count();
    const int f = m_Shown.front();
    const int l = m_Shown.back();
    if (n <= kTiles || f < 0 || l == n - 1)
        return false;
    return Show(f + 1);
}

bool MultiPageList::PrevGroup()
{
    const int f = m_Shown.front();
    if (Count() <= kTiles || f <= 0)
        return false;
    return Show(std::max(f - kTiles, 0));
}

bool MultiPageList::NextGroup()
{
    const int n = Count();
    const int f = m_Shown.front();
    if (n <= kTiles || f < 0 || f >= n - kTiles)
        return false;
    // The start stops at n - 4 to keep the tiles filled: with 10 pages and the view at 4, min(8,
    // 6) gives 6 and pages 6 to 9 show.
    return Show(std::min(f + kTiles, n - kTiles));
}

bool MultiPageList::RemovePage(int page)
{
    if (page < 0 || page >= Count())
        return false;
    m_Pages.erase(m_Pages.begin() + page);
    Show(-1);
    return true;
}

bool MultiPageList::MovePage(int page, int target)
{
    const int n = Count();
    if (page < 0 || page >= n || target < 0 || target >= n || target == page)
        return false;
    std::wstring moved = std::move(m_Pages[page]);
    m_Pages.erase(m_Pages.begin() + page);
    // With A B C D, moving page 0 to target 2 gives B C A D.
    m_Pages.insert(m_Pages.begin() + target, std::move(moved));
    Show(-1);
    return true;
}
