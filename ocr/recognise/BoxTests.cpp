#include "ocr/recognise/BoxTests.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <string_view>

namespace {

using labels::Ascii;
using labels::kComma;
using labels::kEllipsis;
using labels::kEnumerationComma;
using labels::kEr;
using labels::kFullStop;
using labels::kLeftArrow;
using labels::kLeftQuote;
using labels::kRightArrow;
using labels::kRightQuote;
using labels::kSemicolon;
using labels::kYi;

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
// A letter this near a capital's height could be either case.
constexpr double kCaseBorder = 0.06;
// Width against the character height: the character yi spans the whole of
// it, a hyphen a third of an em in a Latin face and up to two thirds in the
// Latin letters of a Chinese face.
constexpr double kLongBar = 0.8;
// Where in the line's rows the box's centre lies: marks above kUpper belong
// to the top (apostrophe, grave accent), below kLower to the foot
// (underscore).
constexpr double kUpper = 0.45;
constexpr double kLower = 0.8;
// A straight quote's stroke is at least this many times as tall as it is
// wide; a curved one, comma-shaped, is wider for its height.
constexpr double kStraightQuote = 2.6;
// A comma's tail makes it taller than wide and than a fifth of the line's
// characters; a period is round and lower (though the candidate's dilated
// mask may make its box a little taller than wide).
constexpr double kDotHeight = 1.3;
constexpr double kDotLine = 0.21;
// The narrowest Chinese character's ink is over half an em, its line's
// characters about 0.9 em; a small mark's box stays under 0.4 em.
constexpr double kNarrowestChinese = 0.45;
// The flattest Chinese character, of two level strokes, is about 0.6 em tall
// against 0.9: a box of x-height (lower-case Latin letters, one or two)
// holds none. A brush face draws that character flatter still, about 0.55 of
// its characters' height, which it alone may be: its two strokes span the
// width an x-height box of one or two letters does not. So may a character
// the classifier reads surely (kSureFlat: brush faces draw a few others as
// flat): no letter's ink lies that near one.
constexpr double kShortestChinese = 0.6;
constexpr double kShortestEr = 0.5;
constexpr double kSureFlat = 0.1;
// A small mark of a sentence's foot, a colon's width: no more than this of
// the line's character height.
constexpr double kLargestMark = 0.6;
// A colon or semicolon stands as tall as a lower-case letter with an
// ascender, a sans face's full-width semicolon nearly as tall as the line
// (its tail hangs low), and at least about as tall as its x-height: a
// comma's or a dot's box is lower. A Song face's full-width colon, its dots
// small, spans about 0.35 of a line whose brackets, taller than its
// characters, set the height.
constexpr double kTallestColon = 0.95;
constexpr double kShortestColon = 0.32;
// An arrow's head stands a third of an em or more; the character yi, the
// thickest bar in a line, at most a fifth (a bold serif's, whose end the
// arrow's head resembles).
constexpr double kShortestArrow = 0.25;
// The shortest level bar, a Latin face's hyphen, runs about a third of an
// em; a speck of a pixel or two at the foot of a line is no underscore, and
// no tilde or ellipsis either, which are wider still.
constexpr double kShortestBar = 0.15;

// A Latin letter or digit has few strokes: the classifier's distance for a
// right reading of one runs about half again as far as for a Chinese
// character (median 0.09-0.13 against 0.06-0.10 on clean print), so
// letters lost to a wider box's Chinese reading, which the lattice weighs by
// the same columns. The signs written among letters and digits run as high.
constexpr double kLetterDistanceScale = 0.6;
// Not in a box as tall as the line's Chinese characters, where a letter is
// more likely a radical split off one (read as i or l); nor in one too low
// for a letter (kSmallMark), a mark's.
constexpr double kTallestLetter = 0.95;
// Most Chinese characters are about as wide as tall. A Chinese reading of a
// box much narrower than the line's characters is most often one half of a
// character split off the other (the other half read as l or ]), each half
// read surer than the whole: such a reading counts as less sure.
constexpr double kNarrowChinese = 0.75;
constexpr double kNarrowChinesePenalty = 0.15;

// A Chinese character, a letter, a digit or a sign among them has a stroke
// or a joined group of strokes spanning at least half its box's height or
// width (a character of three strokes side by side, one of two level ones,
// the stem of i, the slash of %); a full stop beside a closing quote has
// none.
constexpr double kLargestPieceShare = 0.5;

// A letter of x-height: lower than a capital against the line's characters,
// or standing with its top well below the line's. The second tells a large
// x-height face's lower-case letters in a line of Latin only, where the
// character height is an ascender's (x-height 0.73 of it in some sans faces).
bool LowerCase(const cv::Rect& box, const LineMetrics& line)
{
    return box.height < kCapital * line.charHeight || box.y - line.top > kLowerTop * line.charHeight;
}

bool OnePieceSpans(const cv::Rect& box, int largestPiece)
{
    return largestPiece <= 0 || largestPiece >= kLargestPieceShare * std::max(box.width, box.height);
}

// The mark's label at the line's top, a point's or a comma's elsewhere: an
// opening quote or an apostrophe low in the line is a point or a comma (a
// light face's point, a few pixels, reads as any small mark). At the top,
// the class's quote: a straight stroke is the typewriter's apostrophe, a
// curved one (wider for its height) the closing quote.
std::string PickPointOrQuote(const std::string& label, const cv::Rect& box, double height, double centre)
{
    const std::string top = label == kLeftQuote                         ? label
                            : box.height >= kStraightQuote * box.width ? Ascii('\'')
                                                                        : kRightQuote;
    return centre < kUpper                                            ? top
           : box.height < kDotHeight * box.width || height < kDotLine ? Ascii('.')
           : label == Ascii(',')                                      ? label
                                                                      : kComma;
}

// Whether the label is one of the list's.
template <size_t N>
bool OneOf(const std::string (&list)[N], const std::string& label)
{
    return std::find(std::begin(list), std::end(list), label) != std::end(list);
}

// BoxCanHold for a mark (no Chinese character, letter, digit or sign among
// them), the line's metrics known.
bool MarkBoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (labels::IsFootMark(label))
        return std::max(box.width, box.height) <= kLargestMark * line.charHeight;
    // A stroke letter or digit (l I 1 |) stands as tall as a capital: a
    // short stroke is a quote's or a comma's.
    if (IsStrokeShape(label))
        return box.height >= kSmallMark * line.charHeight;
    // Brackets span a whole character's height: not a comma's or a dot's box.
    static const std::string brackets[] = {"\xA1\xBE", "\xA1\xBF", "\xA3\xA8", "\xA3\xA9", "\xA1\xB6",
                                           "\xA1\xB7", "\xA1\xB8", "\xA1\xB9", Ascii('('), Ascii(')'),
                                           Ascii('['), Ascii(']'), Ascii('{'), Ascii('}')};
    if (OneOf(brackets, label))
        return box.height >= kShortestChinese * line.charHeight;
    if (label == kRightArrow || label == kLeftArrow)
        return box.height >= kShortestArrow * line.charHeight;
    static const std::string bars[] = {kYi, labels::kDash, Ascii('-'), Ascii('_'), Ascii('~'), kEllipsis};
    if (OneOf(bars, label))
        return box.width >= kShortestBar * line.charHeight;
    static const std::string colons[] = {kSemicolon, labels::kColon, Ascii(':'), Ascii(';')};
    if (OneOf(colons, label))
        return box.width <= kLargestMark * line.charHeight && box.height <= kTallestColon * line.charHeight &&
               box.height >= kShortestColon * line.charHeight;
    return true;
}

} // namespace

double CentreInLine(const cv::Rect& box, const LineMetrics& line)
{
    const int span = std::max(1, line.bottom - line.top);
    return (box.y + box.height / 2.0 - line.top) / span;
}

std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return label;
    const double height = double(box.height) / line.charHeight;
    const double width = double(box.width) / line.charHeight;
    const double centre = CentreInLine(box, line);
    // The ring's class is the full stop's, o's and O's: the box tells which.
    // The zero has a class of its own, which no box overrides; in a mark's
    // box it can only be a full stop.
    if (labels::IsRing(label))
        return height < kSmallMark    ? kFullStop
               : label == Ascii('0')  ? label
               : LowerCase(box, line) ? Ascii('o')
                                      : Ascii('O');
    // A rule at the foot of the line is underscores however long (a form's
    // blank); in the middle a long bar is the character yi.
    if (label == kYi || label == Ascii('-') || label == Ascii('_'))
        return centre > kLower ? Ascii('_') : width >= kLongBar ? kYi : Ascii('-');
    const bool quote = label == kLeftQuote || label == Ascii('\'');
    if (label == kComma || label == kRightQuote || label == Ascii('.') || label == Ascii(',') || quote)
        return PickPointOrQuote(label, box, height, centre);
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

std::string AnswerInBox(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    return label == kFullStop ? PickLookAlike(label, box, line) : label;
}

bool BoxCanHold(const std::string& label, const cv::Rect& box, const LineMetrics& line, int largestPiece, bool apart,
                double distance)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return true;
    // The character yi has a rule of its own.
    if (IsChineseLabel(label)) {
        const double shortest = label == kEr || distance < kSureFlat ? kShortestEr : kShortestChinese;
        return box.width >= kNarrowestChinese * line.charHeight && box.height >= shortest * line.charHeight &&
               OnePieceSpans(box, largestPiece);
    }
    if (labels::IsLetterLike(label) && (apart || !OnePieceSpans(box, largestPiece)))
        return false;
    return MarkBoxCanHold(label, box, line);
}

double CalibratedDistance(const std::string& label, double distance, const cv::Rect& box, const LineMetrics& line)
{
    if (label.size() != 2)
        return distance;
    if (IsChineseLabel(label) && line.charHeight > 0 && box.width < kNarrowChinese * line.charHeight)
        return distance + kNarrowChinesePenalty;
    const bool letter = labels::IsLetterLike(label);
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
        CentreInLine(box, line) <= kUpper)
        return false;
    return labels::IsFootMark(PickLookAlike(label, box, line));
}

int CaseByHeight(const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0)
        return 0;
    const double height = double(box.height) / line.charHeight;
    if (height >= kCapital + kCaseBorder && box.y - line.top <= kLowerTop * line.charHeight)
        return 1;
    if (height <= kCapital - kCaseBorder || box.y - line.top > 2 * kLowerTop * line.charHeight)
        return -1;
    return 0;
}

bool NearCaseBorder(const cv::Rect& box, const LineMetrics& line)
{
    const double height = double(box.height) / line.charHeight;
    return std::abs(height - kCapital) < kCaseBorder;
}
