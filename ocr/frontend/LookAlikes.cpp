#include "ocr/frontend/LookAlikes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

// Box height against the line's character height: a full stop stays below
// kSmallMark, a lower-case letter below kCapital (its x-height is about half
// an em, a capital's about 0.7 em against a Chinese character's 0.9; in a
// line of Latin only the character height is an ascender's, 0.75 em).
constexpr double kSmallMark = 0.42;
constexpr double kCapital = 0.72;
// A capital's top stands near the line's top (within about a sixth of the
// character height below a Chinese character's top); a lower-case letter's
// a quarter or more below it.
constexpr double kLowerTop = 0.25;
// Width against the character height: the character yi spans the whole of
// it, a hyphen a third of an em in a Latin face and up to two thirds in the
// Latin letters of a Chinese face.
constexpr double kLongBar = 0.8;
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
// A colon or semicolon stands as tall as a lower-case letter with an
// ascender, up to three quarters of an em, and at least about as tall as
// its x-height: a comma's or a dot's box is lower.
constexpr double kTallestColon = 0.85;
constexpr double kShortestColon = 0.36;

// A Latin letter or digit has few strokes: the classifier's distance for a
// right reading of one runs about half again as far as for a Chinese
// character (median 0.09-0.13 against 0.06-0.10 on clean print). The
// lattice weighs every reading alike and its running mean favours fewer,
// surer nodes, so letters lost to a wider box's Chinese reading. The signs
// written among letters and digits run as high.
constexpr double kLetterDistanceScale = 0.6;
constexpr std::string_view kLetterSigns = "%@&#";
// Not in a box as tall as the line's Chinese characters, where a letter is
// more likely a radical split off one (the speech radical as i, the knife
// as l); nor in one too low for a letter (kSmallMark), a mark's.
constexpr double kTallestLetter = 0.95;
// Most Chinese characters are about as wide as tall. A Chinese reading of a
// box much narrower than the line's characters is most often one half of a
// character split off the other (zhi of dao, he of li, with the knife read
// as l and ]), and the lattice's mean favours the split's several sure
// pieces over the whole: such a reading counts as less sure.
constexpr double kNarrowChinese = 0.75;
constexpr double kNarrowChinesePenalty = 0.15;

// A Chinese character, a letter, a digit or a sign among them has a stroke
// or a joined group of strokes spanning at least half its box's height or
// width (the three strokes of chuan, the two of er, the stem of i, the
// slash of %); a full stop beside a closing quote has none.
constexpr double kLargestPieceShare = 0.5;

// The labels as the template holds them: GBK, an ASCII character followed
// by a space.
const std::string kFullStop = "\xA1\xA3";
const std::string kYi = "\xD2\xBB";
const std::string kComma = "\xA3\xAC";
const std::string kEnumerationComma = "\xA1\xA2";
const std::string kLeftQuote = "\xA1\xAE";
const std::string kRightQuote = "\xA1\xAF";
const std::string kLeftDoubleQuote = "\xA1\xB0";
const std::string kRightDoubleQuote = "\xA1\xB1";

std::string Ascii(char c)
{
    return std::string{c, ' '};
}

// The small marks of a sentence's foot: full stops, commas, the enumeration comma.
const std::string kFootMarks[] = {kFullStop, kComma, kEnumerationComma, Ascii('.'), Ascii(',')};

bool IsFootMark(const std::string& label)
{
    return std::find(std::begin(kFootMarks), std::end(kFootMarks), label) != std::end(kFootMarks);
}

// A letter, a digit or a sign written among them (% @ & #).
bool IsLetterLike(const std::string& label)
{
    return label[1] == ' ' && (std::isalnum(static_cast<unsigned char>(label[0])) ||
                               kLetterSigns.find(label[0]) != std::string_view::npos);
}

// Where the box's centre lies in the line's rows: 0 at the top, 1 at the foot.
double CentreInRows(const cv::Rect& box, const LineMetrics& line)
{
    const int span = std::max(1, line.bottom - line.top);
    return (box.y + box.height / 2.0 - line.top) / span;
}

// A letter of x-height: lower than a capital against the line's characters,
// or standing with its top well below the line's. The second tells a large
// x-height face's lower-case letters in a line of Latin only, where the
// character height is an ascender's (Noto Sans: x-height 0.73 of it).
bool LowerCase(const cv::Rect& box, const LineMetrics& line)
{
    return box.height < kCapital * line.charHeight || box.y - line.top > kLowerTop * line.charHeight;
}

bool OnePieceSpans(const cv::Rect& box, int largestPiece)
{
    return largestPiece <= 0 || largestPiece >= kLargestPieceShare * std::max(box.width, box.height);
}

} // namespace

std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return label;
    const double height = double(box.height) / line.charHeight;
    const double width = double(box.width) / line.charHeight;
    const double centre = CentreInRows(box, line);
    if (label == kFullStop || label == Ascii('o') || label == Ascii('O') || label == Ascii('0'))
        return height < kSmallMark                       ? kFullStop
               : box.width < kNarrowRing * box.height    ? Ascii('0')
               : LowerCase(box, line)                    ? Ascii('o')
                                                         : Ascii('O');
    if (label == kYi || label == Ascii('-') || label == Ascii('_'))
        return width >= kLongBar ? kYi : centre > kLower ? Ascii('_') : Ascii('-');
    if (label == kComma || label == kRightQuote || label == Ascii('.') || label == Ascii(','))
        return centre < kUpper                                            ? kRightQuote
               : box.height < kDotHeight * box.width || height < kDotLine ? Ascii('.')
               : label == Ascii(',')                                      ? label
                                                                          : kComma;
    if (label == kEnumerationComma || label == Ascii('`'))
        return centre < kUpper ? Ascii('`') : kEnumerationComma;
    static const std::string cases = "csvwxz";
    const char c = label[0];
    // A serif face's full stop is a thin ring that the text mask opens on
    // one side: below a lower-case letter's height it is the full stop.
    if ((label == Ascii('c') || label == Ascii('C')) && height < kSmallMark)
        return kFullStop;
    if (label[1] == ' ' && cases.find(char(std::tolower(static_cast<unsigned char>(c)))) != std::string::npos)
        return Ascii(LowerCase(box, line) ? char(std::tolower(static_cast<unsigned char>(c)))
                                       : char(std::toupper(static_cast<unsigned char>(c))));
    return label;
}

bool BoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line, int largestPiece)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return true;
    const uint8_t lead = uint8_t(label[0]);
    // GB2312 level 1 begins at lead byte 0xB0; the character yi has a rule
    // of its own.
    if (lead >= 0xB0 && label != kYi)
        return box.width >= kNarrowestChinese * line.charHeight && box.height >= kShortestChinese * line.charHeight &&
               OnePieceSpans(box, largestPiece);
    if (IsLetterLike(label) && !OnePieceSpans(box, largestPiece))
        return false;
    if (IsFootMark(label))
        return std::max(box.width, box.height) <= kLargestMark * line.charHeight;
    // Brackets span a whole character's height: not a comma's or a dot's box.
    static const std::string brackets[] = {"\xA1\xBE", "\xA1\xBF", "\xA3\xA8", "\xA3\xA9", "\xA1\xB6",
                                           "\xA1\xB7", "\xA1\xB8", "\xA1\xB9", Ascii('('), Ascii(')'),
                                           Ascii('['), Ascii(']'), Ascii('{'), Ascii('}')};
    if (std::find(std::begin(brackets), std::end(brackets), label) != std::end(brackets))
        return box.height >= kShortestChinese * line.charHeight;
    static const std::string colons[] = {"\xA3\xBB", "\xA3\xBA", Ascii(':'), Ascii(';')};
    if (std::find(std::begin(colons), std::end(colons), label) != std::end(colons))
        return box.width <= kLargestMark * line.charHeight && box.height <= kTallestColon * line.charHeight &&
               box.height >= kShortestColon * line.charHeight;
    return true;
}

double CalibratedDistance(const std::string& label, double distance, const cv::Rect& box, const LineMetrics& line)
{
    if (label.size() != 2)
        return distance;
    const bool chinese = uint8_t(label[0]) >= 0xB0 && label != kYi;
    if (chinese && line.charHeight > 0 && box.width < kNarrowChinese * line.charHeight)
        return distance + kNarrowChinesePenalty;
    const bool letter = IsLetterLike(label);
    const bool letterSized = line.charHeight <= 0 || (box.height >= kSmallMark * line.charHeight &&
                                                      box.height <= kTallestLetter * line.charHeight);
    return letter && letterSized ? distance * kLetterDistanceScale : distance;
}

bool SmallMarkStands(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0 || box.empty())
        return false;
    const double height = double(box.height) / line.charHeight;
    if (height >= kSmallMark || height < kDotLine || double(box.width) / line.charHeight >= kSmallMark ||
        CentreInRows(box, line) <= kUpper)
        return false;
    return IsFootMark(PickLookAlike(label, box, line));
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
    const auto alpha = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    const auto letter = [&](char c) { return alpha(c) && !digitLike(c); };
    const auto lower = [&](char c) { return letter(c) && std::islower(static_cast<unsigned char>(c)) != 0; };
    const auto small = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    const auto large = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    // Until nothing changes: a run turns from the character beside it on. A
    // character turns only for a neighbour that turned before it, so the
    // passes are bounded by the count; the bound is kept all the same.
    const auto untilSettled = [&](const auto& readAs) {
        bool changed = true;
        for (size_t pass = 0; changed && pass <= starts.size(); ++pass) {
            changed = false;
            for (size_t k = 0; k < starts.size(); ++k) {
                const char c = ascii(k);
                const char read = readAs(k, c, k > 0 ? ascii(k - 1) : '\0', ascii(k + 1));
                if (read != c) {
                    out[starts[k]] = read;
                    changed = true;
                }
            }
        }
    };
    // Words first, so that a word's letters do not turn into digits beside
    // a zero or one that is the word's own letter (Hell0 is Hello, not
    // Hel10). A zero next to a letter and no digit is o (O between
    // capitals); a one in a word (a lower-case letter beside it, or letters
    // on both sides, and no digit) is l; beside a capital alone it stays a
    // code's digit (A1, Q1).
    untilSettled([&](size_t, char c, char before, char after) {
        if (digit(before) || digit(after))
            return c;
        if (c == '0' && (letter(before) || letter(after))) {
            const auto capital = [&](char x) { return !alpha(x) || std::isupper(static_cast<unsigned char>(x)); };
            return capital(before) && capital(after) ? 'O' : 'o';
        }
        if (c == '1' && (lower(before) || lower(after) || (alpha(before) && alpha(after))))
            return 'l';
        // In a face where I and l are one stroke: after a lower-case letter
        // it is l (help, install), beside capitals alone I (ISBN).
        if (c == 'I' && small(before))
            return 'l';
        if (c == 'l' && !small(before) && !small(after) && (large(before) || large(after)))
            return 'I';
        return c;
    });
    // Then numbers: l, I, | and a bracket without its partner as 1, o and O
    // as 0 next to a digit and no letter.
    untilSettled([&](size_t k, char c, char before, char after) {
        if (!(digit(before) || digit(after)) || letter(before) || letter(after))
            return c;
        const bool loneBracket = (c == ']' && gbk.rfind('[', starts[k]) == std::string::npos) ||
                                 (c == '[' && gbk.find(']', starts[k]) == std::string::npos);
        if (c == 'l' || c == 'I' || c == '|' || loneBracket)
            return '1';
        if (c == 'o' || c == 'O')
            return '0';
        return c;
    });
    // Two or more l (or |) with no letter beside the run are no word: a
    // number's ones (978-7-111, 11月).
    for (size_t k = 0; k < starts.size();) {
        size_t end = k;
        while (end < starts.size() && (ascii(end) == 'l' || ascii(end) == '|'))
            ++end;
        if (end - k >= 2 && !(k > 0 && alpha(ascii(k - 1))) && !alpha(ascii(end)))
            for (size_t j = k; j < end; ++j)
                out[starts[j]] = '1';
        k = std::max(end, k + 1);
    }
    // A full-width comma between two digits is a number's: the thousands'
    // comma before exactly three digits, else its point (38.50, 4.18.2); one
    // between two lower-case letters is an address's point (example.org): a
    // Chinese text's comma stands before Chinese. Two single quotes side by
    // side are the two strokes of a double one.
    const auto digitsFrom = [&](size_t k) {
        size_t n = 0;
        while (k + n < starts.size() && digit(ascii(k + n)))
            ++n;
        return n;
    };
    // The k-th character as read; empty past the end.
    const auto at = [&](size_t k) {
        if (k >= starts.size())
            return std::string();
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : out.size();
        return out.substr(starts[k], end - starts[k]);
    };
    std::string text;
    text.reserve(out.size());
    for (size_t k = 0; k < starts.size(); ++k) {
        const std::string c = at(k);
        const char before = k > 0 ? ascii(k - 1) : '\0', after = ascii(k + 1);
        if (c == kComma && digit(before) && digit(after)) {
            text += digitsFrom(k + 1) == 3 ? "," : ".";
        } else if (c == kComma && small(before) && small(after)) {
            text += ".";
        } else if ((c == kLeftQuote || c == kRightQuote) && at(k + 1) == c) {
            text += c == kLeftQuote ? kLeftDoubleQuote : kRightDoubleQuote;
            ++k;
        } else {
            text += c;
        }
    }
    return text;
}
