#include "ocr/frontend/LookAlikes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace {

// Box height against the line's character height: a full stop stays below
// kSmallMark, a lower-case letter below kCapital (its x-height is about half
// an em, a capital's about 0.7 em against a Chinese character's 0.9; in a
// line of Latin only the character height is an ascender's, 0.75 em).
constexpr double kSmallMark = 0.42;
constexpr double kCapital = 0.72;
// Width against the character height: the character yi spans most of an em,
// a hyphen a third.
constexpr double kLongBar = 0.6;
// Where in the line's rows the box's centre lies: marks above kUpper belong
// to the top (apostrophe, grave accent), below kLower to the foot
// (underscore).
constexpr double kUpper = 0.45;
constexpr double kLower = 0.8;
// A comma's tail makes it taller than wide and than a fifth of the line's
// characters; a period is round and lower (though the candidate's dilated
// mask may make its box a little taller than wide).
constexpr double kDotHeight = 1.3;
constexpr double kDotLine = 0.21;
// A digit zero is an upright oval, the letter O nearly round.
constexpr double kNarrowRing = 0.8;
// The narrowest Chinese character's ink (liao, bu) is over half an em, its
// line's characters about 0.9 em; a small mark's box stays under 0.4 em.
constexpr double kNarrowestChinese = 0.45;
// The flattest (er, two strokes) is about 0.6 em tall against 0.9: a box of
// x-height (lower-case Latin letters, one or two) holds none.
constexpr double kShortestChinese = 0.6;
constexpr double kLargestMark = 0.6;

// The labels as the template holds them: GBK, an ASCII character followed
// by a space.
const std::string kFullStop = "\xA1\xA3";
const std::string kYi = "\xD2\xBB";
const std::string kComma = "\xA3\xAC";
const std::string kEnumerationComma = "\xA1\xA2";
const std::string kRightQuote = "\xA1\xAF";

std::string Ascii(char c)
{
    return std::string{c, ' '};
}

} // namespace

std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return label;
    const double height = double(box.height) / line.charHeight;
    const double width = double(box.width) / line.charHeight;
    const int span = std::max(1, line.bottom - line.top);
    const double centre = (box.y + box.height / 2.0 - line.top) / span;
    if (label == kFullStop || label == Ascii('o') || label == Ascii('O') || label == Ascii('0'))
        return height < kSmallMark                       ? kFullStop
               : box.width < kNarrowRing * box.height    ? Ascii('0')
               : height < kCapital                       ? Ascii('o')
                                                         : Ascii('O');
    if (label == kYi || label == Ascii('-') || label == Ascii('_'))
        return width >= kLongBar ? kYi : centre > kLower ? Ascii('_') : Ascii('-');
    if (label == kComma || label == kRightQuote || label == Ascii('.'))
        return centre < kUpper                         ? kRightQuote
               : box.height < kDotHeight * box.width || height < kDotLine ? Ascii('.')
                                                       : kComma;
    if (label == kEnumerationComma || label == Ascii('`'))
        return centre < kUpper ? Ascii('`') : kEnumerationComma;
    static const std::string cases = "csvwxz";
    const char c = label[0];
    if (label[1] == ' ' && cases.find(char(std::tolower(static_cast<unsigned char>(c)))) != std::string::npos)
        return Ascii(height < kCapital ? char(std::tolower(static_cast<unsigned char>(c)))
                                       : char(std::toupper(static_cast<unsigned char>(c))));
    return label;
}

bool BoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return true;
    const uint8_t lead = uint8_t(label[0]);
    // GB2312 level 1 begins at lead byte 0xB0; the character yi has a rule
    // of its own.
    if (lead >= 0xB0 && label != kYi)
        return box.width >= kNarrowestChinese * line.charHeight && box.height >= kShortestChinese * line.charHeight;
    static const std::string marks[] = {kFullStop, kComma, kEnumerationComma, "\xA3\xBB", "\xA3\xBA",
                                        Ascii('.'), Ascii(':'), Ascii(';')};
    if (std::find(std::begin(marks), std::end(marks), label) != std::end(marks))
        return std::max(box.width, box.height) <= kLargestMark * line.charHeight;
    return true;
}

std::string ReadDigitsInNumbers(const std::string& gbk)
{
    // Characters by their first byte: ASCII is one byte, GBK two.
    std::vector<size_t> starts;
    for (size_t i = 0; i < gbk.size(); i += uint8_t(gbk[i]) >= 0x81 && i + 1 < gbk.size() ? 2 : 1)
        starts.push_back(i);
    std::string out = gbk;
    // The left neighbour as already read, so that a run of them turns.
    const auto ascii = [&](size_t k) -> char {
        return k < starts.size() && uint8_t(out[starts[k]]) < 0x80 ? out[starts[k]] : '\0';
    };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto digitLike = [](char c) { return c == 'l' || c == 'I' || c == '|' || c == 'o' || c == 'O'; };
    const auto letter = [&](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 && !digitLike(c); };
    // Until nothing changes: a run turns from the digit beside it on.
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = 0; k < starts.size(); ++k) {
            const char c = ascii(k);
            const char before = k > 0 ? ascii(k - 1) : '\0', after = ascii(k + 1);
            const bool inNumber = (digit(before) || digit(after)) && !letter(before) && !letter(after);
            char read = c;
            // A bracket beside a digit is a one unless its partner is there.
            const bool loneBracket = (c == ']' && gbk.rfind('[', starts[k]) == std::string::npos) ||
                                     (c == '[' && gbk.find(']', starts[k]) == std::string::npos);
            if ((c == 'l' || c == 'I' || c == '|' || loneBracket) && inNumber)
                read = '1';
            else if ((c == 'o' || c == 'O') && inNumber)
                read = '0';
            else if (c == '0' && (letter(before) || letter(after)) && !digit(before) && !digit(after))
                read = std::isupper(static_cast<unsigned char>(letter(after) ? after : before)) ? 'O' : 'o';
            if (read != c) {
                out[starts[k]] = read;
                changed = true;
            }
        }
    }
    return out;
}
