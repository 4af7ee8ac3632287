#pragma once
// The fewest insertions, deletions and substitutions that turn one text into
// the other: the character errors of a reading against its truth.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace probe {

inline std::size_t EditDistance(const std::u32string& a, const std::u32string& b)
{
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    return previous[b.size()];
}

} // namespace probe
