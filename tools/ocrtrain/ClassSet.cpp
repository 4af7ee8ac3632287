#include "ClassSet.h"

#include <algorithm>
#include <map>

#include "GlyphRender.h"

namespace {

// GB2312 level 1: rows B0-D7, cells A1-FE, the last row ending at F9.
constexpr int kFirstRow = 0xB0, kLastRow = 0xD7, kFirstCell = 0xA1, kLastCell = 0xFE, kLastCellOfLastRow = 0xF9;

// The arrows lead through a manual's menu paths, from one menu's name to
// the next; upright ones, rare in a line, would read quotes' and colons'
// strokes. The signs are a form's or a data sheet's: temperatures, limits,
// tolerances and dimensions. Without classes of their own they are read as
// what they are not, and the degree Celsius sign's ring and its C come out
// as two characters. The ditto mark stands in a column of a list or table for
// the entry above it; without a class of its own it is never read. The yen
// sign stands before an invoice's or a receipt's amounts; without a class
// its crossed Y is read as a letter or a Chinese character.
const std::u32string kPunctuation = U"，。、；：？！“”‘’（）《》【】—…→←℃≤≥±×〃￥";
// Latin print joins f to a following i or l in one glyph; GBK has no code
// for it, so its label is its two letters.
const std::u32string kLigatures = U"\uFB01\uFB02";

std::string LabelOf(char32_t c)
{
    if (c >= 0x21 && c <= 0x7E)
        return std::string{char(c), ' '};
    if (c == U'\uFB01')
        return "fi";
    if (c == U'\uFB02')
        return "fl";
    return glyphs::Utf32ToGbk(std::u32string(1, c));
}

} // namespace

const std::vector<std::u32string>& MergedShapes()
{
    static const std::vector<std::u32string> groups = {
        U"一—_-", U"l|", U"。oO", U"cC", U"sS", U"vV", U"wW", U"xX", U"zZ",
        U"，,’'", U"；;", U"：:", U"？?", U"！!", U"（(", U"）)", U"、`",
    };
    return groups;
}

std::vector<CharacterClass> FullClassSet()
{
    std::u32string characters;
    for (int row = kFirstRow; row <= kLastRow; ++row)
        for (int cell = kFirstCell; cell <= (row == kLastRow ? kLastCellOfLastRow : kLastCell); ++cell)
            characters.push_back(glyphs::GbkToUnicode(std::string{char(row), char(cell)}));
    for (char32_t c = 0x21; c <= 0x7E; ++c)
        characters.push_back(c);
    characters += kPunctuation;
    characters += kLigatures;

    std::map<char32_t, char32_t> keptFor;
    for (const std::u32string& g : MergedShapes())
        for (const char32_t c : g)
            keptFor[c] = g[0];
    std::vector<CharacterClass> classes;
    std::map<char32_t, size_t> index;
    for (const char32_t c : characters) {
        const auto kept = keptFor.find(c);
        if (kept != keptFor.end() && kept->second != c)
            continue;
        index[c] = classes.size();
        classes.push_back({LabelOf(c), {c}});
    }
    for (const std::u32string& g : MergedShapes())
        for (size_t i = 1; i < g.size(); ++i)
            classes[index.at(g[0])].members.push_back(g[i]);
    return classes;
}

bool ClassesOf(const std::u32string& text, std::vector<CharacterClass>& classes, std::string& error)
{
    const std::vector<CharacterClass> all = FullClassSet();
    std::vector<bool> wanted(all.size(), false);
    for (const char32_t c : text) {
        if (c == U' ' || c == U'\n' || c == U'\r' || c == U'\t' || c == U'\u3000')
            continue;
        const auto it = std::find_if(all.begin(), all.end(), [c](const CharacterClass& k) {
            return std::find(k.members.begin(), k.members.end(), c) != k.members.end();
        });
        if (it == all.end()) {
            error = "\"" + glyphs::Utf32ToUtf8(std::u32string(1, c)) + "\" is in no class";
            return false;
        }
        wanted[size_t(it - all.begin())] = true;
    }
    classes.clear();
    for (size_t i = 0; i < all.size(); ++i)
        if (wanted[i])
            classes.push_back(all[i]);
    return true;
}
