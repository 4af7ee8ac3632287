// The choices for the characters of a run of letters and digits (a word, a
// number, a code) unbroken by a word space, whose boxes leave some of them
// open to more than one reading.
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>
#include <utility>

#include "ocr/choose/LineAsRead.h"
#include "ocr/choose/NamedChoice.h"

namespace choose {
namespace {

using labels::IsDigit;

// A capital against the line's small letters (about 1.4 in every face).
constexpr double kCapitalOverSmall = 1.22;
constexpr double kSmallOverSmall = 1.1;
// A face's x-height stands at least this many rows below its capitals' tops.
constexpr double kTopsApart = 3.0;
// A small letter's top stands at least this share of the capitals' height
// below theirs (a quarter in faces of a tall x-height, half in most).
constexpr double kSmallTopBelow = 0.15;

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool LowerCaseLetter(char x)
{
    return std::islower(static_cast<unsigned char>(x)) != 0;
}

bool UpperCaseLetter(char x)
{
    return std::isupper(static_cast<unsigned char>(x)) != 0;
}

// The boxes of the line's sure characters of two kinds (the first test
// taken before the second), k's own left out.
template <class First, class Second>
std::array<std::vector<cv::Rect>, 2> SureBoxes(const LineAsRead& c, size_t k, First first, Second second)
{
    std::array<std::vector<cv::Rect>, 2> boxes;
    for (size_t i = 0; i < c.Size(); ++i) {
        const char a = c.At(i);
        if (i == k || c.Open(i) || !a)
            continue;
        if (first(a))
            boxes[0].push_back(c.Reading(i).box);
        else if (second(a))
            boxes[1].push_back(c.Reading(i).box);
    }
    return boxes;
}

// I or l by the box's top against the line's capitals and digits and its tall
// lower-case letters, when the line shows both and they stand apart: 0 when
// it cannot tell.
char CapitalOrTall(const LineAsRead& c, size_t k)
{
    // Digits stand as high as capitals in most faces.
    const auto [capitals, talls] = SureBoxes(
        c, k, [](char a) { return (std::isupper(static_cast<unsigned char>(a)) && a != 'I') || IsDigit(a); },
        [](char a) { return std::string_view("bdfhk").find(a) != std::string_view::npos; });
    if (capitals.empty() || talls.empty())
        return 0;
    const double capital = MedianOf(capitals, &cv::Rect::y), tall = MedianOf(talls, &cv::Rect::y);
    if (capital - tall < 1.0)
        return 0;
    const double top = c.Reading(k).box.y;
    return std::abs(top - capital) < std::abs(top - tall) ? 'I' : 'l';
}

// Whether a number stands next to k across a point, comma, colon or dash
// (1.1, 10:1), or across an ASCII point only.
bool NumberBeside(const LineAsRead& c, size_t k, bool pointOnly = false)
{
    const auto separator = [&](size_t i) {
        const char a = c.At(i);
        if (pointOnly)
            return a == '.';
        return a == '.' || a == ',' || a == ':' || a == '-' || c.Label(i) == labels::kComma ||
               c.Label(i) == labels::kFullStop || c.Label(i) == labels::kColon;
    };
    return (k >= 2 && separator(k - 1) && IsDigit(c.At(k - 2))) ||
           (k + 2 < c.Size() && separator(k + 1) && IsDigit(c.At(k + 2)));
}

// +1 for a box clearly taller than the line's small letters, -1 for one
// about as tall, 0 when the line has none or it lies between: a face's
// capitals and small letters stand apart however it sizes them against its
// Chinese characters.
int CaseByLettersBeside(const LineAsRead& c, size_t k)
{
    const int small = SmallLetterHeight(c, k);
    if (small == 0)
        return 0;
    const double ratio = c.Reading(k).box.height / double(small);
    return ratio >= kCapitalOverSmall ? 1 : ratio <= kSmallOverSmall ? -1 : 0;
}

// +1 for a box whose top stands with the line's capitals' and tall
// letters' tops (t's too, above the x-height in every face), -1 for one
// with its small letters' (g and y too, whose tops are theirs), 0 when the
// line does not show both or they lie within kTopsApart rows: a line of few
// letters has too few small ones of one height to measure heights by. On a
// line of capitals and digits alone (a code, a size: 3x1.5), -1 for a box
// whose top stands well below theirs, else 0.
int CaseByTops(const LineAsRead& c, size_t k)
{
    const auto small = [](char a) { return std::string_view("acegmnopqrsuvwxyz").find(a) != std::string_view::npos; };
    const auto tall = [](char a) {
        return std::isupper(static_cast<unsigned char>(a)) || IsDigit(a) ||
               std::string_view("bdfhkt").find(a) != std::string_view::npos;
    };
    const auto [lowers, uppers] = SureBoxes(c, k, small, tall);
    if (uppers.empty())
        return 0;
    const double top = c.Reading(k).box.y, upper = MedianOf(uppers, &cv::Rect::y);
    if (!lowers.empty()) {
        const double lower = MedianOf(lowers, &cv::Rect::y);
        if (lower - upper < kTopsApart)
            return 0;
        return std::abs(top - upper) < std::abs(top - lower) ? 1 : -1;
    }
    if (uppers.size() < 2)
        return 0;
    return top - upper >= std::max(kTopsApart, kSmallTopBelow * MedianOf(uppers, &cv::Rect::height)) ? -1 : 0;
}

// A run and what its characters could be before any choice.
struct Run {
    LineAsRead& c;
    size_t first, last, n;
    const LineMetrics& metrics;
    size_t sureDigits = 0, sureLetters = 0;
    bool allDigits = true, allLetters = true;

    Run(LineAsRead& line, size_t from, size_t to, const LineMetrics& m)
        : c(line), first(from), last(to), n(to - from), metrics(m)
    {
        for (size_t k = first; k < last; ++k) {
            sureDigits += c.SureDigit(k);
            sureLetters += c.SureLetter(k);
            allDigits = allDigits && c.CanDigit(k);
            allLetters = allLetters && c.CanLetter(k);
        }
    }
};

// A lone small l is no word: a stroke standing alone is the digit one
// (4月1日), a capital I keeps its reading.
bool LoneStrokeApplies(const Run& r)
{
    return r.n == 1 && (r.c.At(r.first) == 'l' || r.c.At(r.first) == '|') &&
           r.c.Can(r.first, [](char x) { return x == '1'; });
}

void ReadLoneStrokeAsOne(Run& r)
{
    r.c.ReadAs(r.first, [](char x) { return x == '1'; });
}

// A hexadecimal number: 0x and hexadecimal digits.
bool HexadecimalApplies(const Run& r)
{
    if (r.n < 3 || !r.c.Can(r.first, [](char x) { return x == '0'; }) ||
        !r.c.Can(r.first + 1, [](char x) { return x == 'x' || x == 'X'; }))
        return false;
    bool hex = true;
    for (size_t k = r.first + 2; k < r.last; ++k)
        hex = hex && r.c.Can(k, IsHex);
    return hex;
}

void ReadHexadecimal(Run& r)
{
    r.c.ReadAs(r.first, [](char x) { return x == '0'; });
    for (size_t k = r.first + 2; k < r.last; ++k)
        if (!IsHex(r.c.At(k)))
            r.c.ReadAs(k, [](char x) { return IsDigit(x); }) || r.c.ReadAs(k, IsHex);
}

// An ordinal: digits and st, nd, rd or th. The first suffix the run's last
// two characters could be; none (0, 0) when no suffix fits or the rest could
// not all be digits.
std::pair<char, char> OrdinalSuffix(const Run& r)
{
    if (r.n < 3)
        return {0, 0};
    const auto canSuffix = [&](size_t k, std::string_view letters) {
        return r.c.Can(k, [&](char x) { return letters.find(x) != std::string_view::npos; });
    };
    bool digits = true;
    for (size_t k = r.first; k + 2 < r.last; ++k)
        digits = digits && r.c.CanDigit(k);
    const std::pair<char, char> suffixes[] = {{'s', 't'}, {'n', 'd'}, {'r', 'd'}, {'t', 'h'}};
    for (const auto& [a, b] : suffixes)
        if (digits && canSuffix(r.last - 2, std::string(1, a)) && canSuffix(r.last - 1, std::string(1, b)))
            return {a, b};
    return {0, 0};
}

bool OrdinalApplies(const Run& r)
{
    return OrdinalSuffix(r).first != 0;
}

void ReadOrdinal(Run& r)
{
    const auto [a, b] = OrdinalSuffix(r);
    for (size_t k = r.first; k + 2 < r.last; ++k)
        r.c.ReadAs(k, IsDigit);
    r.c.ReadAs(r.last - 2, [a = a](char x) { return x == a; });
    r.c.ReadAs(r.last - 1, [b = b](char x) { return x == b; });
}

// A number: every character could be a digit and none is sure (lll, oo).
bool OpenNumberApplies(const Run& r)
{
    return r.allDigits && r.sureDigits == 0 && r.n >= 2;
}

void ReadAllAsDigits(Run& r)
{
    for (size_t k = r.first; k < r.last; ++k)
        r.c.ReadAs(k, IsDigit);
}

// A character alone by a decimal point with a digit beyond is a number's
// digit (O.38 in a column of readings, 1.O).
bool DigitByPointApplies(const Run& r)
{
    return r.allDigits && r.n == 1 && NumberBeside(r.c, r.first, true);
}

void ReadFirstAsDigit(Run& r)
{
    r.c.ReadAs(r.first, IsDigit);
}

bool NumberApplies(const Run& r)
{
    return r.allDigits;
}

// Within a number an open character between digits is one, and so is one
// after a digit (3O), and one before a digit when the number has three
// characters or more (7lll, 1oo; but O2 stays a formula's), or is part of a
// time or a number after a point (09:00, 11:30, 1.5O).
void ReadOpenCharactersOfNumber(Run& r)
{
    LineAsRead& c = r.c;
    const bool numberBeside = NumberBeside(c, r.first) || NumberBeside(c, r.last - 1);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t k = r.first; k < r.last; ++k) {
            if (IsDigit(c.At(k)))
                continue;
            const bool left = k > r.first && IsDigit(c.At(k - 1)), right = k + 1 < r.last && IsDigit(c.At(k + 1));
            // A stroke is no formula's letter (l0, I5 are numbers).
            const bool stroke = c.At(k) == 'l' || c.At(k) == 'I' || c.At(k) == '|';
            // A Chinese character read beside a number is its unit (14日,
            // 3月); only one enclosed by digits is one of them.
            const bool unit = IsChineseLabel(c.Label(k));
            if (((left && right) || (left && !unit) || (right && !unit && (r.n >= 3 || stroke || numberBeside))) &&
                c.ReadAs(k, IsDigit))
                changed = true;
        }
    }
}

// The rest hold for a word, or a code of both kinds.
bool WordApplies(const Run& r)
{
    return !r.allDigits;
}

// A word's first or last character where the face draws l and 1, or o and
// 0, alike (log, html: the classifier scores both the same) is a letter when
// every character could be one, half of the others are sure letters, none a
// capital but the first, and, at its end, no number follows across a point
// (v1.2; run1.log is a word after a number). Short codes keep their ends
// (H2O, v1), codes in capitals theirs (ID1), and a digit the classifier
// prefers stays (file1), unless the page shows its preference tells nothing
// (onesLikeL).
bool LowerCaseWord(const Run& r)
{
    bool lowerWord = r.n >= 3 && r.allLetters && 2 * r.sureLetters + 1 >= r.n;
    for (size_t k = r.first; k < r.last && lowerWord; ++k)
        lowerWord = !(r.c.SureLetter(k) && UpperCaseLetter(r.c.At(k))) || k == r.first;
    return lowerWord;
}

// A character open to both kinds takes the kind both its neighbours in the
// run are sure of; in a word, a digit enclosed by letters is a letter. Twice,
// as a letter read at a word's end makes the one beside it enclosed (dll).
// At the word's ends, LowerCaseWord.
void ReadKindByNeighbours(Run& r)
{
    LineAsRead& c = r.c;
    const bool lowerWord = LowerCaseWord(r);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = r.first; k < r.last; ++k) {
            if (!(c.CanDigit(k) && c.CanLetter(k)))
                continue;
            const bool left = k > r.first, right = k + 1 < r.last;
            if (!left || !right) {
                const bool tied = c.Tied(k, IsLetter) || (r.metrics.onesLikeL && c.At(k) == '1');
                if (lowerWord && tied && (!left || !NumberBeside(c, k)))
                    c.ReadAs(k, IsLetter);
                continue;
            }
            const bool letters = r.allLetters && r.sureLetters > 0
                                     ? (IsLetter(c.At(k - 1)) && IsLetter(c.At(k + 1)))
                                     : (c.SureLetter(k - 1) && c.SureLetter(k + 1));
            if (letters)
                c.ReadAs(k, IsLetter);
            else if (c.SureDigit(k - 1) && c.SureDigit(k + 1))
                c.ReadAs(k, IsDigit);
        }
    }
}

// Letters open to digits side by side between two digits, one of them
// sure, are the number's digits (a code whose face draws the zero as O):
// ReadKindByNeighbours sees each letter's neighbour open.
void ReadLettersBetweenDigits(Run& r)
{
    LineAsRead& c = r.c;
    const auto openLetter = [&](size_t i) { return IsLetter(c.At(i)) && c.CanDigit(i); };
    for (size_t k = r.first + 1; k < r.last; ++k) {
        if (!openLetter(k) || !IsDigit(c.At(k - 1)))
            continue;
        size_t end = k;
        while (end < r.last && openLetter(end))
            ++end;
        if (end < r.last && IsDigit(c.At(end)) && (c.SureDigit(k - 1) || c.SureDigit(end)))
            for (size_t i = k; i < end; ++i)
                c.ReadAs(i, IsDigit);
        k = end;
    }
}

// I or l at k by the line's capitals and tall letters (CapitalOrTall); false
// when they cannot tell. A stroke of a capital's height beside a digit or
// ending a word of small letters is the digit one (file10, sha1); a capital
// starts a word, stands inside one or ends one in capitals (In, LinkedIn,
// API).
bool ReadStrokeByTops(Run& r, size_t k)
{
    LineAsRead& c = r.c;
    char told = CapitalOrTall(c, k);
    if (!told)
        return false;
    const bool digitBeside = (k > r.first && IsDigit(c.At(k - 1))) || (k + 1 < r.last && IsDigit(c.At(k + 1)));
    const bool endsWord = k + 1 == r.last && k > r.first && std::islower(static_cast<unsigned char>(c.At(k - 1)));
    if (told == 'I' && (digitBeside || endsWord) && c.Can(k, [](char x) { return x == '1'; }))
        told = '1';
    c.ReadAs(k, [told](char x) { return x == told; });
    return true;
}

// The case of the letter a at k by its box: a box clearly as tall as a
// capital, or clearly lower, tells the case itself (Odx, AbO, box); false
// when it cannot tell or no reading of the other case is open.
bool ReadCaseByBox(Run& r, size_t k, char a)
{
    LineAsRead& c = r.c;
    const bool sameShape = std::string_view("cosuvwxz").find(char(std::tolower(a))) != std::string_view::npos;
    int byHeight = sameShape ? CaseByLettersBeside(c, k) : 0;
    if (byHeight == 0 && sameShape)
        byHeight = CaseByTops(c, k);
    if (byHeight == 0)
        byHeight = CaseByHeight(c.Reading(k).box, r.metrics);
    if (byHeight == 0 || !c.Can(k, [&](char x) { return std::tolower(x) == std::tolower(a) && x != a; }))
        return false;
    c.ReadAs(k, [&](char x) {
        return std::tolower(x) == std::tolower(a) && (byHeight > 0 ? UpperCaseLetter(x) : LowerCaseLetter(x));
    });
    return true;
}

// The case of the letters beside k in the run, where they agree.
void ReadCaseOfLettersBeside(Run& r, size_t k)
{
    LineAsRead& c = r.c;
    bool lower = false, upper = false;
    for (const size_t i : {k - 1, k + 1}) {
        if (i < r.first || i >= r.last || !IsLetter(c.At(i)))
            continue;
        lower = lower || LowerCaseLetter(c.At(i));
        upper = upper || UpperCaseLetter(c.At(i));
    }
    if (lower != upper)
        c.ReadAs(k, [&](char x) { return IsLetter(x) && (lower ? LowerCaseLetter(x) : UpperCaseLetter(x)); });
}

// Letters whose case or identity is open (I and l, o and O): a stroke alone
// between numbers is the digit one (v1.1, 10:1); else by the line's
// capitals and tall letters, by the box, or by the case of the letters
// beside them in the run.
void ReadCaseAndIdentityOfLetters(Run& r)
{
    LineAsRead& c = r.c;
    for (size_t k = r.first; k < r.last; ++k) {
        const char a = c.At(k);
        if (!IsLetter(a) || !c.Can(k, [a](char x) { return IsLetter(x) && x != a; }))
            continue;
        const bool stroke = a == 'I' || a == 'l';
        if (stroke && r.last - r.first == 1 && NumberBeside(c, k) && c.ReadAs(k, [](char x) { return x == '1'; }))
            continue;
        if (stroke && c.Can(k, [a](char x) { return x == (a == 'I' ? 'l' : 'I'); }) && ReadStrokeByTops(r, k))
            continue;
        if (ReadCaseByBox(r, k, a))
            continue;
        ReadCaseOfLettersBeside(r, k);
    }
}

// The run's choices, tried in this order; the first that decides ends the
// run's turn. The order matters where two apply at once: a run 0x... of
// digits is a hexadecimal number before it is a number of open characters,
// and digits before st, nd, rd or th an ordinal; a number of open
// characters alone is read whole before the rule for a number with some
// sure digits looks at each one's neighbours. The word's three choices pass
// on to each other in turn: the kind of each character first, as the case
// rules read letters only.
NamedChoice<Run> runChoices[] = {
    {"lone stroke as a digit", LoneStrokeApplies, ReadLoneStrokeAsOne, true},
    {"hexadecimal number", HexadecimalApplies, ReadHexadecimal, true},
    {"ordinal number", OrdinalApplies, ReadOrdinal, true},
    {"number of open characters", OpenNumberApplies, ReadAllAsDigits, true},
    {"digit beside a decimal point", DigitByPointApplies, ReadFirstAsDigit, true},
    {"open characters within a number", NumberApplies, ReadOpenCharactersOfNumber, true},
    {"kind by sure neighbours in a word or code", WordApplies, ReadKindByNeighbours, false},
    {"letters open to digits between digits", WordApplies, ReadLettersBetweenDigits, false},
    {"case and identity of a word's letters", WordApplies, ReadCaseAndIdentityOfLetters, false},
};

} // namespace

void ChooseInRun(LineAsRead& c, size_t first, size_t last, const LineMetrics& metrics)
{
    bool anyOpen = false;
    for (size_t k = first; k < last; ++k)
        anyOpen = anyOpen || c.Open(k);
    if (!anyOpen)
        return;
    Run run(c, first, last, metrics);
    TryInOrder(runChoices, run);
}

std::vector<std::string> RunChoiceNames()
{
    return NamesOf(runChoices);
}

bool SwitchRunChoice(std::string_view name, bool on)
{
    return SwitchIn(runChoices, name, on);
}

} // namespace choose
