// The choices for each character of a line, once its runs of letters and
// digits are read: marks between digits and letters, quotes in pairs, rules
// and rings, and a letter alone among Chinese characters.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>

#include "ocr/choose/LineAsRead.h"
#include "ocr/choose/NamedChoice.h"

namespace choose {
namespace {

using labels::Ascii;
using labels::IsDigit;
using labels::kComma;
using labels::kDash;
using labels::kFullStop;
using labels::kLeftDoubleQuote;
using labels::kLeftQuote;
using labels::kRightDoubleQuote;
using labels::kRightQuote;
using labels::kYi;

// Underscores are set edge to edge, each half an em wide, as a Chinese
// face sets Latin; the em is the pitch of the line's Chinese characters
// set solid (each takes a whole em), else the line's character height over
// kInkOfEm.
constexpr double kUnderscoreWidth = 0.5;
constexpr double kInkOfEm = 0.9;
// A full stop centred in the line (as Taiwanese faces set it) is a ring well
// below the line's small letters; an o stands about as tall as they do.
constexpr double kFullStopUnderSmall = 0.75;
// Small letters that stand on the baseline; a mark after one whose foot
// lies at most kPointDrop of their height below its foot stands on it too
// (a comma's tail hangs about a quarter of their height below).
constexpr std::string_view kOnBaseline = "acehiklmnorstuvwxz";
constexpr double kPointDrop = 0.1;
// A middle dot's centre lies within this share of the rows of the
// characters beside it, about their middle, and it is no taller.
constexpr double kRaisedPoint = 0.4;
// Two bars side by side, each at least this share of the line's em wide
// and no thicker than kThinBar of the line's character height, are a
// double dash: a face draws its dash as long as its yi, but a third as
// thick in a Song or Kai face (yi twice, as in one by one, stays yi).
constexpr double kDashOfEm = 0.6;
constexpr double kThinBar = 0.1;
// A full-width mark takes a whole em, its glyph at one side of it: after a
// full-width comma more than a third of an em is blank, after a number's
// comma a tenth or two.
constexpr double kFullWidthBlank = 0.35;
// What LineTurn::Nearest finds for a Chinese character.
constexpr char kChineseNear = 1;
// The times sign, which a face may draw as its capital X.
const std::string kTimes = "\xA1\xC1";

// Whether the point at k stands at the middle of the characters either side
// of it: its centre within the middle kRaisedPoint of the rows they share,
// not on their foot, and no taller than that share of them.
bool RaisedBetween(const LineAsRead& c, size_t k)
{
    if (k == 0 || k + 1 >= c.Size())
        return false;
    const cv::Rect& point = c.Reading(k).box;
    const cv::Rect& before = c.Reading(k - 1).box;
    const cv::Rect& after = c.Reading(k + 1).box;
    const int top = std::max(before.y, after.y), foot = std::min(before.br().y, after.br().y);
    const int rows = foot - top, centre = point.y + point.height / 2;
    return rows > 0 && point.height <= kRaisedPoint * rows &&
           std::abs(2 * (centre - top) - rows) <= kRaisedPoint * rows;
}

// The line's em: the median pitch of its Chinese characters set side by
// side, else kInkOfEm of its character height.
double Em(const LineAsRead& c, const LineMetrics& line)
{
    std::vector<int> pitches;
    for (size_t k = 1; k < c.Size(); ++k) {
        const int pitch = c.Reading(k).box.x - c.Reading(k - 1).box.x;
        if (IsChineseLabel(c.Label(k)) && IsChineseLabel(c.Label(k - 1)) && !c.Reading(k).spaceBefore &&
            pitch < 2 * line.charHeight)
            pitches.push_back(pitch);
    }
    if (pitches.empty())
        return line.charHeight / kInkOfEm;
    return MedianOf(pitches);
}

// The blank between the boxes of k and k + 1, in the line's ems; large
// when k is the line's last.
double BlankAfter(const LineAsRead& c, size_t k, const LineMetrics& line)
{
    if (k + 1 >= c.Size() || line.charHeight <= 0)
        return 1e9;
    return (c.Reading(k + 1).box.x - c.Reading(k).box.br().x) / Em(c, line);
}

bool SmallLetter(char x)
{
    return std::islower(static_cast<unsigned char>(x)) != 0;
}

bool SingleQuote(const std::string& label)
{
    return label == kLeftQuote || label == kRightQuote;
}

// A straight stroke, or one slightly curled: what a straight quote reads as.
bool QuoteStroke(const std::string& label)
{
    return label == Ascii('\'') || label == kRightQuote;
}

// A line's text as its characters are chosen, one at a time (k), with what
// the line opened so far.
struct LineTurn {
    LineAsRead& c;
    const LineMetrics& metrics;
    char letterBefore, letterAfter;  // ChooseReadingsByNeighbours's
    bool latinLine;                  // more letters than Chinese characters
    bool holdsChinese;               // a Chinese character at all
    std::string text{};
    size_t k = 0;
    char before = 0, after = 0;  // the ASCII characters read either side of k, else 0
    // Whether a double quote opened on the line is not closed yet: a
    // curly one, a straight one.
    bool quoted = false, straightOpen = false;
    char openedAs = 0;  // the form of the bracket the line left open

    const std::string& Label() const { return c.Label(k); }
    // The digits read from i on.
    size_t DigitsFrom(size_t i) const
    {
        size_t n = 0;
        while (i + n < c.Size() && IsDigit(c.At(i + n)))
            ++n;
        return n;
    }
    bool CanPoint(size_t i) const
    {
        return c.Can(i, [](char x) { return x == '.'; });
    }
    bool Bar(size_t i) const { return i < c.Size() && (c.Label(i) == kYi || c.Label(i) == kDash || c.At(i) == '-'); }
    // The nearest letter or digit from `from` on, a step at a time, or
    // kChineseNear for a Chinese character; beyond the line's end, the
    // region's letter beside the line.
    char Nearest(size_t from, int step) const
    {
        for (long i = long(from) + step; i >= 0 && i < long(c.Size()); i += step) {
            const std::string& l = c.Label(size_t(i));
            if (IsChineseLabel(l) || l == kYi)
                return kChineseNear;
            if (IsLetter(c.At(size_t(i))) || IsDigit(c.At(size_t(i))))
                return c.At(size_t(i));
        }
        return step < 0 ? letterBefore : letterAfter;
    }
};

// A point at the middle of the letters or digits either side of it is a
// middle dot parting a code's groups; a full stop stands on their foot.
bool RaisedPointApplies(const LineTurn& t)
{
    return t.c.At(t.k) == '.' && t.k > 0 && std::isalnum(static_cast<unsigned char>(t.before)) &&
           std::isalnum(static_cast<unsigned char>(t.after)) && RaisedBetween(t.c, t.k);
}

void WriteMiddleDot(LineTurn& t)
{
    t.text += labels::kMiddleDot;
}

// A point at the middle of the Chinese characters either side of it is the
// middle dot parting a name's parts (a foreign name's given name and
// surname): no Chinese text sets a point there.
bool PointBetweenChineseApplies(const LineTurn& t)
{
    return t.c.At(t.k) == '.' && t.k > 0 && IsChineseLabel(t.c.Label(t.k - 1)) && t.k + 1 < t.c.Size() &&
           IsChineseLabel(t.c.Label(t.k + 1)) && RaisedBetween(t.c, t.k);
}

// A bar between numerals is a range's dash (9:00—17:00): no word sets yi
// between two digits.
bool BarBetweenNumeralsApplies(const LineTurn& t)
{
    return t.Label() == kYi && IsDigit(t.before) && IsDigit(t.after);
}

void WriteDash(LineTurn& t)
{
    t.text += kDash;
}

// A times sign after a digit with no digit after it is the capital X its
// box leaves open: a number's check letter (an identity number's last). A
// product has a number after its sign.
bool CheckLetterApplies(const LineTurn& t)
{
    return t.Label() == kTimes && IsDigit(t.before) && !IsDigit(t.after) &&
           t.c.Can(t.k, [](char x) { return x == 'X'; });
}

void WriteCapitalX(LineTurn& t)
{
    t.text += "X";
}

// Whether a digit lies from k on, a step at a time, within one number:
// across O's the face draws as its zero and a number's points and commas,
// no word space between.
bool DigitWithinNumber(const LineAsRead& c, size_t k, int step)
{
    for (long i = long(k) + step; i >= 0 && i < long(c.Size()); i += step) {
        const size_t at = size_t(i);
        if (c.Reading(step > 0 ? at : at + 1).spaceBefore)
            return false;
        const char a = c.At(at);
        if (IsDigit(a))
            return true;
        const bool zero = a == 'O' && c.Reading(at).zeroDrawnAsO;
        if (!zero && a != '.' && a != ',' && c.Label(at) != kComma)
            return false;
    }
    return false;
}

// An O a face draws as its zero, with digits of one number either side of
// it (44O3O4, 3,6OO.O0), is the number's zero; beside letters or a code's
// dash (NO.5, 3O-1) it stays as read.
bool ZeroWithinNumberApplies(const LineTurn& t)
{
    return t.c.At(t.k) == 'O' && t.c.Reading(t.k).zeroDrawnAsO && DigitWithinNumber(t.c, t.k, -1) &&
           DigitWithinNumber(t.c, t.k, 1);
}

void WriteZero(LineTurn& t)
{
    t.text += "0";
}

// A number's comma or point; a full-width comma between digits (the first,
// second) keeps its em.
bool NumbersCommaApplies(const LineTurn& t)
{
    return t.Label() == kComma && IsDigit(t.before) && IsDigit(t.after) &&
           BlankAfter(t.c, t.k, t.metrics) < kFullWidthBlank;
}

void WriteNumbersCommaOrPoint(LineTurn& t)
{
    t.text += t.DigitsFrom(t.k + 1) == 3 || !t.CanPoint(t.k) ? "," : ".";
}

// A number has one decimal point: a point before three digits and another
// mark is the thousands' comma its box leaves open.
bool ThousandsPointApplies(const LineTurn& t)
{
    const LineAsRead& c = t.c;
    const size_t k = t.k;
    const auto canComma = [&](size_t i) {
        const std::vector<std::string>& alike = c.Reading(i).alike;
        return c.Can(i, [](char x) { return x == ','; }) ||
               std::find(alike.begin(), alike.end(), kComma) != alike.end();
    };
    return c.At(k) == '.' && IsDigit(t.before) && t.DigitsFrom(k + 1) == 3 && k + 5 < c.Size() &&
           (c.At(k + 4) == '.' || c.At(k + 4) == ',' || c.Label(k + 4) == kComma) && IsDigit(c.At(k + 5)) &&
           canComma(k);
}

void WriteComma(LineTurn& t)
{
    t.text += ",";
}

// A point between small letters, or one that opens a name's part (run2.log,
// ~/.editor, .so): a comma has a space or the rest of its em after it.
bool PointBetweenSmallLettersApplies(const LineTurn& t)
{
    return t.Label() == kComma && SmallLetter(t.after) &&
           (SmallLetter(t.before) || (!t.c.Reading(t.k).spaceBefore && !t.c.Reading(t.k + 1).spaceBefore)) &&
           t.CanPoint(t.k);
}

void WritePoint(LineTurn& t)
{
    t.text += ".";
}

// A point set close between a letter and a digit ends an abbreviation
// before its number (No.5, Fig.3): a comma has a space or the rest of its
// em after it.
bool PointBeforeNumberApplies(const LineTurn& t)
{
    return (t.Label() == kComma || t.c.At(t.k) == ',') && IsLetter(t.before) && IsDigit(t.after) &&
           !t.c.Reading(t.k).spaceBefore && !t.c.Reading(t.k + 1).spaceBefore &&
           BlankAfter(t.c, t.k, t.metrics) < kFullWidthBlank && t.CanPoint(t.k);
}

// A comma's tail hangs below the baseline; a point after a letter stands on
// it, as the letter does.
bool PointOnBaselineApplies(const LineTurn& t)
{
    const LineAsRead& c = t.c;
    const size_t k = t.k;
    return t.Label() == kComma && k > 0 && kOnBaseline.find(t.before) != std::string_view::npos &&
           c.Reading(k).box.br().y - c.Reading(k - 1).box.br().y <= kPointDrop * std::max(SmallLetterHeight(c, k), 1) &&
           t.CanPoint(k);
}

// Two thin bars an em wide are the dash of a sentence: their boxes leave
// the dash open, which a yi's heavier stroke does not.
bool TwoThinBarsApplies(const LineTurn& t)
{
    const LineAsRead& c = t.c;
    const size_t k = t.k;
    return t.Bar(k) && t.Bar(k + 1) && !t.Bar(k + 2) && (k == 0 || !t.Bar(k - 1)) && !c.Reading(k + 1).spaceBefore &&
           t.metrics.charHeight > 0 &&
           std::max(c.Reading(k).box.height, c.Reading(k + 1).box.height) <= kThinBar * t.metrics.charHeight &&
           std::min(c.Reading(k).box.width, c.Reading(k + 1).box.width) >= kDashOfEm * Em(c, t.metrics);
}

void WriteDoubleDash(LineTurn& t)
{
    t.text += kDash + kDash;
    ++t.k;
}

// Two straight strokes side by side are the typewriter's double quote. One
// straight beside one curled is a tapering straight quote or a curly one
// drawn thin: what it encloses tells, a Latin word's quote being straight.
bool TwoStrokesApplies(const LineTurn& t)
{
    const LineAsRead& c = t.c;
    const size_t k = t.k;
    return k + 1 < c.Size() && QuoteStroke(t.Label()) && QuoteStroke(c.Label(k + 1)) &&
           (t.Label() == Ascii('\'') || c.Label(k + 1) == Ascii('\'')) && !c.Reading(k + 1).spaceBefore;
}

void WriteQuoteOfTwoStrokes(LineTurn& t)
{
    const std::string straight = Ascii('\'');
    const bool closing = t.quoted || t.straightOpen;
    const char inside = closing ? t.Nearest(t.k, -1) : t.Nearest(t.k + 1, 1);
    if ((t.Label() == straight && t.c.Label(t.k + 1) == straight) || IsLetter(inside) || IsDigit(inside)) {
        t.text += '"';
        t.straightOpen = !t.straightOpen;
    } else {
        t.text += closing ? kRightDoubleQuote : kLeftDoubleQuote;
    }
    ++t.k;
}

// Two like single quotes side by side are a double one.
bool LikeSingleQuotesApplies(const LineTurn& t)
{
    return SingleQuote(t.Label()) && t.k + 1 < t.c.Size() && t.c.Label(t.k + 1) == t.Label();
}

void WriteDoubleOfLikeQuotes(LineTurn& t)
{
    t.text += t.Label() == kLeftQuote ? kLeftDoubleQuote : kRightDoubleQuote;
    ++t.k;
}

// A double quote's strokes read one of each kind (a face that draws them as
// a 6 and a 9): it closes the one the line opened, else it opens.
bool UnlikeSingleQuotesApplies(const LineTurn& t)
{
    return SingleQuote(t.Label()) && t.k + 1 < t.c.Size() && SingleQuote(t.c.Label(t.k + 1)) &&
           !t.c.Reading(t.k + 1).spaceBefore;
}

void WriteDoubleOfUnlikeQuotes(LineTurn& t)
{
    t.text += t.quoted ? kRightDoubleQuote : kLeftDoubleQuote;
    ++t.k;
}

// The ring's one class (full stop, o, O) told by the line's letters rather
// than by the line's height alone.
bool SmallRingApplies(const LineTurn& t)
{
    return (t.Label() == Ascii('o') || t.Label() == Ascii('O')) &&
           t.c.Reading(t.k).box.height < kFullStopUnderSmall * SmallLetterHeight(t.c, t.k);
}

void WriteFullStop(LineTurn& t)
{
    t.text += kFullStop;
}

// A rule at the foot, however the line was cut into boxes, is as many
// underscores as it spans half ems.
bool RuleAtFootApplies(const LineTurn& t)
{
    return t.Label() == Ascii('_') && t.metrics.charHeight > 0;
}

void WriteUnderscores(LineTurn& t)
{
    const LineAsRead& c = t.c;
    const std::string& label = t.Label();
    size_t last = t.k;
    while (last + 1 < c.Size() && c.Label(last + 1) == label && !c.Reading(last + 1).spaceBefore)
        ++last;
    const int span = c.Reading(last).box.br().x + 1 - c.Reading(t.k).box.x;
    t.text.append(size_t(std::max(1L, std::lround(span / (kUnderscoreWidth * Em(c, t.metrics))))), '_');
    t.k = last;
}

// A letter alone among Chinese characters and digits whose box could be a
// Chinese character is one (a bold character read as H).
bool LetterAmongChineseApplies(const LineTurn& t)
{
    return IsLetter(t.c.At(t.k)) && !IsLetter(t.before) && !IsLetter(t.after) && t.c.CanChinese(t.k);
}

void WriteAsChinese(LineTurn& t)
{
    t.c.ReadAsChinese(t.k);
    t.text += t.c.Label(t.k);
}

// The ASCII form of each full-width mark that shares a class with it.
const std::pair<std::string, char> kFullWidthForms[] = {
    {labels::kColon, ':'}, {labels::kSemicolon, ';'}, {"\xA3\xBF", '?'}, {"\xA3\xA1", '!'},
    {"\xA3\xA8", '('},     {"\xA3\xA9", ')'},        {kComma, ','}};

bool FullWidthMarkApplies(const LineTurn& t)
{
    for (const auto& form : kFullWidthForms)
        if (t.Label() == form.first)
            return true;
    return false;
}

// The full-width marks that share a class with their ASCII forms: a
// full-width one takes a whole em, the blank on the side it stands away
// from (after it; before an opening bracket) over a third of it, so a mark
// set closer is its ASCII form. One farther is where a word space follows an
// ASCII one too, and the language it belongs to tells: a mark after a Latin
// word, before another or at the end of a line of Latin, is ASCII; a bracket
// takes the language of what it encloses. Among Chinese (a line of it, or a
// region holding some that the mark ends before the value's region) a mark
// spaced as a full-width one keeps that form after a Latin word: one set away
// from the word before it too (a face that centres its marks in their em;
// an ASCII mark stands close to its word), and a colon or semicolon, which a
// label in Latin letters takes full-width as its Chinese labels do (a comma
// there parts Latin words and keeps their language). In a line of Latin the
// language decides: a face with half-width Latin sets a word space as wide as
// a full-width mark's blank, and its wide spaces part a line's regions.
void WriteMarkInItsForm(LineTurn& t)
{
    const size_t k = t.k;
    char ascii = 0;
    for (const auto& [full, a] : kFullWidthForms)
        if (t.Label() == full) {
            ascii = a;
            break;
        }
    const bool close = ascii == '(' ? k > 0 && BlankAfter(t.c, k - 1, t.metrics) < kFullWidthBlank
                                    : k + 1 < t.c.Size() && BlankAfter(t.c, k, t.metrics) < kFullWidthBlank;
    const char previous = t.Nearest(k, -1), next = t.Nearest(k, 1);
    bool latinMark = false;
    if (ascii == '(')
        latinMark = IsLetter(next);
    else if (ascii == ')')
        latinMark = t.openedAs ? t.openedAs == '(' : IsLetter(previous);
    else
        latinMark = IsLetter(previous) && (IsLetter(next) || IsDigit(next) || (next == 0 && t.latinLine));
    const bool amongChinese = !t.latinLine || (k + 1 == t.c.Size() && t.letterAfter && t.holdsChinese);
    const bool centred = k > 0 && BlankAfter(t.c, k - 1, t.metrics) >= kFullWidthBlank;
    const bool labelMark = ascii == ':' || ascii == ';';
    if (ascii != '(' && ascii != ')' && !close && amongChinese && (centred || labelMark))
        latinMark = false;
    const char form = close || latinMark ? ascii : 0;
    if (ascii == '(')
        t.openedAs = form ? '(' : 'F';
    else if (ascii == ')')
        t.openedAs = 0;
    if (form)
        t.text += form;
    else
        t.text += t.Label();
}

// The line's choices for each character, tried in this order; the first
// that applies decides, and a character none applies to is written as read.
// The order matters where two apply at once: a raised point between digits
// is a middle dot before it is a number's point (the thousands' rule), and a
// small o or O alone among Chinese characters is a full stop before it is
// read as a Chinese character. The rest exclude each other by the labels
// and neighbours they ask for.
NamedChoice<LineTurn> lineChoices[] = {
    {"middle dot parting a code", RaisedPointApplies, WriteMiddleDot, true},
    {"middle dot parting a name", PointBetweenChineseApplies, WriteMiddleDot, true},
    {"range between numbers", BarBetweenNumeralsApplies, WriteDash, true},
    {"check letter ending a number", CheckLetterApplies, WriteCapitalX, true},
    {"zero drawn as O within a number", ZeroWithinNumberApplies, WriteZero, true},
    {"comma or point within a number", NumbersCommaApplies, WriteNumbersCommaOrPoint, true},
    {"thousands' comma before a decimal point", ThousandsPointApplies, WriteComma, true},
    {"point within a name or address", PointBetweenSmallLettersApplies, WritePoint, true},
    {"point of an abbreviation before its number", PointBeforeNumberApplies, WritePoint, true},
    {"point ending a Latin sentence", PointOnBaselineApplies, WritePoint, true},
    {"dash of a sentence", TwoThinBarsApplies, WriteDoubleDash, true},
    {"typewriter double quote", TwoStrokesApplies, WriteQuoteOfTwoStrokes, true},
    {"double quote of like single strokes", LikeSingleQuotesApplies, WriteDoubleOfLikeQuotes, true},
    {"double quote of unlike single strokes", UnlikeSingleQuotesApplies, WriteDoubleOfUnlikeQuotes, true},
    {"full stop among small letters", SmallRingApplies, WriteFullStop, true},
    {"blank of a form", RuleAtFootApplies, WriteUnderscores, true},
    {"letter alone among Chinese", LetterAmongChineseApplies, WriteAsChinese, true},
    {"full-width mark among Latin", FullWidthMarkApplies, WriteMarkInItsForm, true},
};

// The character at t.k as read: an ASCII character alone, else its label.
void WriteAsRead(LineTurn& t)
{
    const std::string& label = t.Label();
    if (label.size() == 2 && label[1] == ' ')
        t.text += label[0];
    else
        t.text += label;
}

// The line's text: its runs of letters and digits chosen first, then each
// character by the line's list.
std::string ChooseLine(const std::vector<CharacterReading>& line, const LineMetrics& metrics, char letterBefore,
                       char letterAfter)
{
    LineAsRead c(line);
    for (const auto& [first, last] : Runs(c))
        ChooseInRun(c, first, last, metrics);
    size_t latin = 0, chinese = 0;
    for (size_t k = 0; k < c.Size(); ++k) {
        latin += IsLetter(c.At(k));
        chinese += IsChineseLabel(c.Label(k));
    }
    LineTurn t{c, metrics, letterBefore, letterAfter, latin > chinese, chinese > 0};
    for (t.k = 0; t.k < c.Size(); ++t.k) {
        t.before = t.k > 0 ? c.At(t.k - 1) : '\0';
        t.after = c.At(t.k + 1);
        if (!TryInOrder(lineChoices, t))
            WriteAsRead(t);
        const std::string& text = t.text;
        if (text.size() >= 2 && (text.compare(text.size() - 2, 2, kLeftDoubleQuote) == 0 ||
                                 text.compare(text.size() - 2, 2, kRightDoubleQuote) == 0))
            t.quoted = text.compare(text.size() - 2, 2, kLeftDoubleQuote) == 0;
    }
    return t.text;
}

} // namespace

std::vector<std::string> LineChoiceNames()
{
    return NamesOf(lineChoices);
}

bool SwitchLineChoice(std::string_view name, bool on)
{
    return SwitchIn(lineChoices, name, on);
}

} // namespace choose

std::string ChooseReadingsByNeighbours(const std::vector<CharacterReading>& line, const LineMetrics& metrics,
                                       char letterBefore, char letterAfter)
{
    return choose::ChooseLine(line, metrics, letterBefore, letterAfter);
}
