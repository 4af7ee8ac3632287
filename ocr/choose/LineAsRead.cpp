/*
 * Finds a line's runs and measures for the choices. Runs goes by the readings each box leaves
 * open, so choices already made don't move its bounds, while SmallLetterHeight goes by what is
 * read now.
 */
#include "ocr/choose/LineAsRead.h"

#include <string_view>

namespace choose {

int MedianOf(const std::vector<cv::Rect>& boxes, int cv::Rect::*measure)
{
    std::vector<int> values;
    for (const cv::Rect& box : boxes)
        values.push_back(box.*measure);
    return MedianOf(values);
}

bool LineAsRead::CanChinese(size_t k) const
{
    for (const std::string& a : m_line[k].alike)
        if (a.size() == 2 && uint8_t(a[0]) >= labels::kFirstHanziLead)
            return true;
    return !m_line[k].chinese.empty();
}

bool LineAsRead::ReadAsChinese(size_t k)
{
    // The alike readings come first, in their order; the chinese field serves only when none of
    // them is a Chinese character.
    for (const std::string& a : m_line[k].alike)
        if (a.size() == 2 && uint8_t(a[0]) >= labels::kFirstHanziLead) {
            m_read[k] = a;
            return true;
        }
    if (m_line[k].chinese.empty())
        return false;
    m_read[k] = m_line[k].chinese;
    return true;
}

std::vector<std::pair<size_t, size_t>> Runs(const LineAsRead& c)
{
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t k = 0; k < c.Size();) {
        const auto member = [&](size_t i) { return c.CanDigit(i) || c.CanLetter(i); };
        if (!member(k)) {
            ++k;
            continue;
        }
        size_t end = k + 1;
        // A word space ends the run before the character that has it, which then starts the next:
        // "ab 12" gives [0, 2) and [2, 4).
        while (end < c.Size() && member(end) && !c.Reading(end).spaceBefore)
            ++end;
        runs.emplace_back(k, end);
        k = end;
    }
    return runs;
}

int SmallLetterHeight(const LineAsRead& c, size_t k)
{
    std::vector<int> small;
    for (size_t i = 0; i < c.Size(); ++i)
        if (i != k && !c.Open(i) && c.At(i) && std::string_view("acemnorsuvwxz").find(c.At(i)) != std::string_view::npos)
            small.push_back(c.Reading(i).box.height);
    // Heights 20 and 22 give 22, the upper median.
    if (small.size() < 2)
        return 0;
    return std::max(1, MedianOf(small));
}

} // namespace choose
