#include "ocr/frontend/LookAlikes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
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
// A ring after a digit whose centre lies in the digit's upper third, and
// which is at most this share of the digit's height, is the degree sign
// (its C beside it, or a face's narrow degree Celsius sign drawn as the
// two): a full stop sits at the foot or, in a Taiwanese face, about the
// digit's middle; o stands on the baseline, a zero as tall as the digit.
constexpr double kDegreeCentre = 1.0 / 3.0;
constexpr double kDegreeOfDigit = 0.6;
// A line over or under another this many of its heights away or nearer is
// its neighbour in a column.
constexpr double kColumnReach = 3.0;
// Underscores are set edge to edge, each half an em wide, as a Chinese
// face sets Latin; the em is the pitch of the line's Chinese characters
// set solid (each takes a whole em), else the line's character height over
// kInkOfEm.
constexpr double kUnderscoreWidth = 0.5;
constexpr double kInkOfEm = 0.9;
// A straight quote's stroke is at least this many times as tall as it is
// wide; a curved one, comma-shaped, is wider for its height.
constexpr double kStraightQuote = 2.6;
// A comma's tail makes it taller than wide and than a fifth of the line's
// characters; a period is round and lower (though the candidate's dilated
// mask may make its box a little taller than wide).
constexpr double kDotHeight = 1.3;
constexpr double kDotLine = 0.21;
// A letter this near a capital's height could be either case.
constexpr double kCaseBorder = 0.06;
// A capital against the line's small letters (about 1.4 in every face).
constexpr double kCapitalOverSmall = 1.22;
constexpr double kSmallOverSmall = 1.1;
// A face's x-height stands at least this many rows below its capitals' tops.
constexpr double kTopsApart = 3.0;
// A small letter's top stands at least this share of the capitals' height
// below theirs (a quarter in faces of a tall x-height, half in most).
constexpr double kSmallTopBelow = 0.15;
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
// GB2312 level 1, the Chinese characters, begins at lead byte 0xB0; below
// lie the marks.
constexpr uint8_t kFirstHanziLead = 0xB0;
// The narrowest Chinese character's ink (liao, bu) is over half an em, its
// line's characters about 0.9 em; a small mark's box stays under 0.4 em.
constexpr double kNarrowestChinese = 0.45;
// The flattest (er, two strokes) is about 0.6 em tall against 0.9: a box of
// x-height (lower-case Latin letters, one or two) holds none. A Kai face
// draws er flatter still, about 0.55 of its characters' height, which er
// alone may be: its two strokes span the width an x-height box of one or
// two letters does not. So may a character the classifier reads surely
// (Kai's kou and xin are as flat): no letter's ink lies that near one.
constexpr double kShortestChinese = 0.6;
constexpr double kShortestEr = 0.5;
constexpr double kSureFlat = 0.1;
constexpr double kLargestMark = 0.6;
// A colon or semicolon stands as tall as a lower-case letter with an
// ascender, a sans face's full-width semicolon nearly as tall as the line
// (its tail hangs low), and at least about as tall as its x-height: a
// comma's or a dot's box is lower.
constexpr double kTallestColon = 0.95;
constexpr double kShortestColon = 0.36;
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
constexpr std::string_view kLetterSigns = "%@&#";
// The strokes a face may draw alike: l, I, 1 and |.
constexpr std::string_view kStrokeShape = "lI1|";
// A face may draw them alike but for a flag or a serif, which a camera's
// blur leaves a few hundredths apart: they stay open this far.
constexpr double kStrokeMargin = 0.05;
// Not in a box as tall as the line's Chinese characters, where a letter is
// more likely a radical split off one (the speech radical as i, the knife
// as l); nor in one too low for a letter (kSmallMark), a mark's.
constexpr double kTallestLetter = 0.95;
// Most Chinese characters are about as wide as tall. A Chinese reading of a
// box much narrower than the line's characters is most often one half of a
// character split off the other (zhi of dao, he of li, with the knife read
// as l and ]), each half read surer than the whole: such a reading counts
// as less sure.
constexpr double kNarrowChinese = 0.75;
constexpr double kNarrowChinesePenalty = 0.15;

// A Chinese character, a letter, a digit or a sign among them has a stroke
// or a joined group of strokes spanning at least half its box's height or
// width (the three strokes of chuan, the two of er, the stem of i, the
// slash of %); a full stop beside a closing quote has none.
constexpr double kLargestPieceShare = 0.5;

// A bar no thicker than this against the line's characters is a rule (the
// character yi of a bold face at most about 0.2, a dash half as thick); of
// the page's bars, one this much thinner than their median or this much
// lower in its line is a dash (a page's yi vary by a quarter in thickness
// and 0.08 in height; a dash is half as thick in a Song or Kai face, a
// tenth of the rows lower in a sans face).
constexpr double kThickestBar = 0.3;
constexpr double kDashThickness = 0.6;
constexpr double kDashDrop = 0.1;
constexpr size_t kFewestBars = 2;
constexpr double kDashThinner = 0.8;
constexpr size_t kFewestEnclosed = 3;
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

// The labels as the template holds them: GBK, an ASCII character followed
// by a space.
const std::string kFullStop = "\xA1\xA3";
const std::string kYi = "\xD2\xBB";
const std::string kEr = "\xB6\xFE";
const std::string kDash = "\xA1\xAA";
const std::string kMiddleDot = "\xA1\xA4";
const std::string kComma = "\xA3\xAC";
const std::string kColon = "\xA3\xBA";
const std::string kEnumerationComma = "\xA1\xA2";
const std::string kLeftQuote = "\xA1\xAE";
const std::string kRightQuote = "\xA1\xAF";
const std::string kDegree = "\xA1\xE3";
const std::string kCelsius = "\xA1\xE6";
const std::string kEllipsis = "\xA1\xAD";
const std::string kLeftDoubleQuote = "\xA1\xB0";
const std::string kRightDoubleQuote = "\xA1\xB1";
const std::string kRightArrow = "\xA1\xFA";
const std::string kLeftArrow = "\xA1\xFB";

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

// A letter, a digit, a ligature or a sign written among them (% @ & #).
bool IsLetterLike(const std::string& label)
{
    return (label[1] == ' ' && (std::isalnum(static_cast<unsigned char>(label[0])) ||
                                kLetterSigns.find(label[0]) != std::string_view::npos)) ||
           IsLigatureLabel(label);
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

bool IsRing(const std::string& label)
{
    return label == kFullStop || label == Ascii('o') || label == Ascii('O') || label == Ascii('0');
}

bool OnePieceSpans(const cv::Rect& box, int largestPiece)
{
    return largestPiece <= 0 || largestPiece >= kLargestPieceShare * std::max(box.width, box.height);
}

// The upper median of the values (of two, the larger); reorders them.
template <class T>
T MedianOf(std::vector<T>& v)
{
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

} // namespace

bool IsStrokeShape(const std::string& label)
{
    return label.size() == 2 && label[1] == ' ' && kStrokeShape.find(label[0]) != std::string_view::npos;
}

bool IsChineseLabel(const std::string& label)
{
    return label.size() == 2 && uint8_t(label[0]) >= kFirstHanziLead && label != kYi;
}

bool IsLigatureLabel(const std::string& label)
{
    return label.size() == 2 && std::islower(static_cast<unsigned char>(label[0])) &&
           std::islower(static_cast<unsigned char>(label[1]));
}

std::string PickLookAlike(const std::string& label, const cv::Rect& box, const LineMetrics& line)
{
    if (line.charHeight <= 0 || box.empty() || label.size() != 2)
        return label;
    const double height = double(box.height) / line.charHeight;
    const double width = double(box.width) / line.charHeight;
    const double centre = CentreInRows(box, line);
    // The ring's class is the full stop's, o's and O's: the box tells which.
    // The zero has a class of its own, which no box overrides; in a mark's
    // box it can only be a full stop.
    if (IsRing(label))
        return height < kSmallMark    ? kFullStop
               : label == Ascii('0')  ? label
               : LowerCase(box, line) ? Ascii('o')
                                      : Ascii('O');
    // A rule at the foot of the line is underscores however long (a form's
    // blank); in the middle a long bar is the character yi.
    if (label == kYi || label == Ascii('-') || label == Ascii('_'))
        return centre > kLower ? Ascii('_') : width >= kLongBar ? kYi : Ascii('-');
    // An opening quote or an apostrophe low in the line is a point or a
    // comma: a light face's point, a few pixels, reads as any small mark.
    // At the top, the class's quote: a straight stroke is the typewriter's
    // apostrophe, a curved one (wider for its height) the closing quote.
    const bool quote = label == kLeftQuote || label == Ascii('\'');
    const std::string top = label == kLeftQuote                         ? label
                            : box.height >= kStraightQuote * box.width ? Ascii('\'')
                                                                        : kRightQuote;
    if (label == kComma || label == kRightQuote || label == Ascii('.') || label == Ascii(',') || quote)
        return centre < kUpper                                            ? top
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
    if (IsLetterLike(label) && (apart || !OnePieceSpans(box, largestPiece)))
        return false;
    if (IsFootMark(label))
        return std::max(box.width, box.height) <= kLargestMark * line.charHeight;
    // A stroke letter or digit (l I 1 |) stands as tall as a capital: a
    // short stroke is a quote's or a comma's.
    if (IsStrokeShape(label))
        return box.height >= kSmallMark * line.charHeight;
    // Brackets span a whole character's height: not a comma's or a dot's box.
    static const std::string brackets[] = {"\xA1\xBE", "\xA1\xBF", "\xA3\xA8", "\xA3\xA9", "\xA1\xB6",
                                           "\xA1\xB7", "\xA1\xB8", "\xA1\xB9", Ascii('('), Ascii(')'),
                                           Ascii('['), Ascii(']'), Ascii('{'), Ascii('}')};
    if (std::find(std::begin(brackets), std::end(brackets), label) != std::end(brackets))
        return box.height >= kShortestChinese * line.charHeight;
    if (label == kRightArrow || label == kLeftArrow)
        return box.height >= kShortestArrow * line.charHeight;
    static const std::string bars[] = {kYi, kDash, Ascii('-'), Ascii('_'), Ascii('~'), kEllipsis};
    if (std::find(std::begin(bars), std::end(bars), label) != std::end(bars))
        return box.width >= kShortestBar * line.charHeight;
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
    if (IsChineseLabel(label) && line.charHeight > 0 && box.width < kNarrowChinese * line.charHeight)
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

namespace {

// How far beyond a box's best calibrated distance the classifier cannot
// tell an answer from it.
double ChoiceReach(double best)
{
    return best + std::max(kChoiceMargin, kChoiceShare * best);
}

} // namespace

std::vector<std::string> AlikeReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                       const LineMetrics& line)
{
    std::vector<std::string> alike;
    if (answers.empty())
        return alike;
    const std::string best = PickLookAlike(answers[0].label, box, line);
    const auto add = [&](const std::string& label) {
        if (label != best && std::find(alike.begin(), alike.end(), label) == alike.end())
            alike.push_back(label);
    };
    // The classifier's own reading where the box picked another member of
    // its group (a point read, a comma picked); a ring's shape tells a zero
    // from an o itself (below).
    if (!IsRing(answers[0].label))
        add(answers[0].label);
    const double reach = ChoiceReach(answers[0].distance);
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= reach; ++k)
        add(PickLookAlike(answers[k].label, box, line));
    if (IsStrokeShape(best))
        for (size_t k = 1; k < answers.size() && answers[k].distance <= answers[0].distance + kStrokeMargin; ++k)
            if (answers[k].fits && IsStrokeShape(answers[k].label))
                add(answers[k].label);
    if (line.charHeight <= 0 || best.size() != 2 || best[1] != ' ')
        return alike;
    // The case border PickLookAlike draws by the box's height, within one
    // class: both members stay open near it.
    const double height = double(box.height) / line.charHeight;
    const char c = best[0];
    static const std::string cases = "csvwxzo";
    const char lower = char(std::tolower(static_cast<unsigned char>(c)));
    if (cases.find(lower) != std::string::npos && std::abs(height - kCapital) < kCaseBorder)
        add(Ascii(c == lower ? char(std::toupper(static_cast<unsigned char>(c))) : lower));
    return alike;
}

std::string ChineseOfALetter(const std::vector<OcrAnswer>& answers, const cv::Rect& box, const LineMetrics& line)
{
    if (answers.empty() || !IsLetterLike(answers[0].label))
        return std::string();
    const double scale = CalibratedDistance(answers[0].label, 1.0, box, line);
    if (scale >= 1.0)
        return std::string();
    const double reach = answers[0].distance / scale + kChoiceMargin;
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= reach; ++k)
        if (IsChineseLabel(answers[k].label))
            return answers[k].label;
    return std::string();
}

size_t OtherScriptAnswer(const std::vector<OcrAnswer>& answers)
{
    if (answers.empty())
        return 0;
    const Script best = ScriptOf(answers[0].label);
    if (best == Script::Neutral)
        return 0;
    const double reach = ChoiceReach(answers[0].distance);
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= reach; ++k) {
        const Script script = ScriptOf(answers[k].label);
        if (script != Script::Neutral && script != best)
            return k;
    }
    return 0;
}

std::vector<std::string> TiedReadings(const std::vector<OcrAnswer>& answers, const cv::Rect& box,
                                      const LineMetrics& line)
{
    std::vector<std::string> tied;
    if (answers.empty() || answers[0].distance >= kTieDistance)
        return tied;
    const std::string best = PickLookAlike(answers[0].label, box, line);
    for (size_t k = 1; k < answers.size() && answers[k].fits && answers[k].distance <= answers[0].distance + kTieMargin;
         ++k) {
        const std::string label = PickLookAlike(answers[k].label, box, line);
        if (label != best && std::find(tied.begin(), tied.end(), label) == tied.end())
            tied.push_back(label);
    }
    return tied;
}

Script ScriptOf(const std::string& label)
{
    if (IsChineseLabel(label))
        return Script::Chinese;
    if ((label.size() == 2 && label[1] == ' ' && std::isalpha(static_cast<unsigned char>(label[0]))) ||
        IsLigatureLabel(label))
        return Script::Latin;
    return Script::Neutral;
}

char Ascii0(const std::string& label)
{
    return label.size() == 2 && label[1] == ' ' ? label[0] : 0;
}

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsHex(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// A line's characters as the rules see them: what each is read as now and
// what it could be.
class Choice {
public:
    explicit Choice(const std::vector<CharacterReading>& line) : m_line(line)
    {
        for (const CharacterReading& c : line)
            m_read.push_back(c.label);
    }

    size_t Size() const { return m_line.size(); }
    // The ASCII character read at k, else 0.
    char At(size_t k) const { return k < m_read.size() && m_read[k].size() == 2 && m_read[k][1] == ' ' ? m_read[k][0] : 0; }
    const std::string& Label(size_t k) const { return m_read[k]; }
    const CharacterReading& Reading(size_t k) const { return m_line[k]; }
    // Whether some reading open at k passes the test.
    template <class Test>
    bool Can(size_t k, Test test) const
    {
        if (test(Ascii0(m_line[k].label)))
            return true;
        for (const std::string& a : m_line[k].alike)
            if (test(Ascii0(a)))
                return true;
        return false;
    }
    bool CanDigit(size_t k) const { return Can(k, IsDigit); }
    // Whether a reading tied with the best at k passes the test.
    template <class Test>
    bool Tied(size_t k, Test test) const
    {
        for (const std::string& a : m_line[k].tied)
            if (test(Ascii0(a)))
                return true;
        return false;
    }
    bool CanLetter(size_t k) const { return Can(k, IsLetter); }
    // Reads k as the first reading open at k that is a Chinese character.
    bool ReadAsChinese(size_t k)
    {
        for (const std::string& a : m_line[k].alike)
            if (a.size() == 2 && uint8_t(a[0]) >= kFirstHanziLead) {
                m_read[k] = a;
                return true;
            }
        if (m_line[k].chinese.empty())
            return false;
        m_read[k] = m_line[k].chinese;
        return true;
    }
    // Sure of its kind: a digit with no letter open, or the other way round.
    bool SureDigit(size_t k) const { return IsDigit(At(k)) && !CanLetter(k); }
    bool SureLetter(size_t k) const { return IsLetter(At(k)) && !CanDigit(k); }
    bool Open(size_t k) const { return !m_line[k].alike.empty(); }
    // Reads k as the first open reading (its own first) that passes the test.
    template <class Test>
    bool ReadAs(size_t k, Test test)
    {
        if (test(Ascii0(m_line[k].label))) {
            m_read[k] = m_line[k].label;
            return true;
        }
        for (const std::string& a : m_line[k].alike)
            if (test(Ascii0(a))) {
                m_read[k] = a;
                return true;
            }
        return false;
    }

private:
    const std::vector<CharacterReading>& m_line;
    std::vector<std::string> m_read;
};

// The runs of characters that are or could be letters or digits, unbroken
// by a word space: [first, last) each.
std::vector<std::pair<size_t, size_t>> Runs(const Choice& c)
{
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t k = 0; k < c.Size();) {
        const auto member = [&](size_t i) { return c.CanDigit(i) || c.CanLetter(i); };
        if (!member(k)) {
            ++k;
            continue;
        }
        size_t end = k + 1;
        while (end < c.Size() && member(end) && !c.Reading(end).spaceBefore)
            ++end;
        runs.emplace_back(k, end);
        k = end;
    }
    return runs;
}

// The boxes of the line's sure characters of two kinds (the first test
// taken before the second), k's own left out.
template <class First, class Second>
std::array<std::vector<cv::Rect>, 2> SureBoxes(const Choice& c, size_t k, First first, Second second)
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

// The median of one measure (top, height) of the boxes; not for none.
int MedianOf(const std::vector<cv::Rect>& boxes, int cv::Rect::*measure)
{
    std::vector<int> values;
    for (const cv::Rect& box : boxes)
        values.push_back(box.*measure);
    return MedianOf(values);
}

// I or l by the box's top against the line's capitals and digits and its tall
// lower-case letters, when the line shows both and they stand apart: 0 when
// it cannot tell.
char CapitalOrTall(const Choice& c, size_t k)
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
bool NumberBeside(const Choice& c, size_t k, bool pointOnly = false)
{
    const auto separator = [&](size_t i) {
        const char a = c.At(i);
        if (pointOnly)
            return a == '.';
        return a == '.' || a == ',' || a == ':' || a == '-' || c.Label(i) == kComma || c.Label(i) == kFullStop ||
               c.Label(i) == kColon;
    };
    return (k >= 2 && separator(k - 1) && IsDigit(c.At(k - 2))) ||
           (k + 2 < c.Size() && separator(k + 1) && IsDigit(c.At(k + 2)));
}

// Whether the point at k stands at the middle of the characters either side
// of it: its centre within the middle kRaisedPoint of the rows they share,
// not on their foot, and no taller than that share of them.
bool RaisedBetween(const Choice& c, size_t k)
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

// The median height of the line's small letters (a, e, n and the like)
// read sure, but k's own; 0 when the line has fewer than two.
int SmallLetterHeight(const Choice& c, size_t k)
{
    std::vector<int> small;
    for (size_t i = 0; i < c.Size(); ++i)
        if (i != k && !c.Open(i) && c.At(i) && std::string_view("acemnorsuvwxz").find(c.At(i)) != std::string_view::npos)
            small.push_back(c.Reading(i).box.height);
    if (small.size() < 2)
        return 0;
    return std::max(1, MedianOf(small));
}

// +1 for a box clearly taller than the line's small letters, -1 for one
// about as tall, 0 when the line has none or it lies between: a face's
// capitals and small letters stand apart however it sizes them against its
// Chinese characters.
int CaseByLettersBeside(const Choice& c, size_t k)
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
int CaseByTops(const Choice& c, size_t k)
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

// +1 for a box clearly as tall as a capital and standing as high, -1 for
// one clearly lower or standing well below the line's top, 0 in between.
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

void ChooseInRun(Choice& c, size_t first, size_t last, const LineMetrics& metrics)
{
    const size_t n = last - first;
    const auto lowerCase = [](char x) { return std::islower(static_cast<unsigned char>(x)) != 0; };
    const auto upperCase = [](char x) { return std::isupper(static_cast<unsigned char>(x)) != 0; };
    bool anyOpen = false;
    for (size_t k = first; k < last; ++k)
        anyOpen = anyOpen || c.Open(k);
    if (!anyOpen)
        return;
    // A lone small l is no word: a stroke standing alone is the digit one
    // (4月1日), a capital I keeps its reading.
    if (n == 1 && (c.At(first) == 'l' || c.At(first) == '|') && c.ReadAs(first, [](char x) { return x == '1'; }))
        return;
    // A hexadecimal number: 0x and hexadecimal digits.
    const auto canHex = [&](size_t k) { return c.Can(k, IsHex); };
    if (n >= 3 && c.Can(first, [](char x) { return x == '0'; }) &&
        c.Can(first + 1, [](char x) { return x == 'x' || x == 'X'; })) {
        bool hex = true;
        for (size_t k = first + 2; k < last; ++k)
            hex = hex && canHex(k);
        if (hex) {
            c.ReadAs(first, [](char x) { return x == '0'; });
            for (size_t k = first + 2; k < last; ++k)
                if (!IsHex(c.At(k)))
                    c.ReadAs(k, [](char x) { return IsDigit(x); }) || c.ReadAs(k, IsHex);
            return;
        }
    }
    // An ordinal: digits and st, nd, rd or th.
    if (n >= 3) {
        const auto canSuffix = [&](size_t k, std::string_view letters) {
            return c.Can(k, [&](char x) { return letters.find(x) != std::string_view::npos; });
        };
        bool digits = true;
        for (size_t k = first; k + 2 < last; ++k)
            digits = digits && c.CanDigit(k);
        const std::pair<char, char> suffixes[] = {{'s', 't'}, {'n', 'd'}, {'r', 'd'}, {'t', 'h'}};
        for (const auto& [a, b] : suffixes) {
            if (digits && canSuffix(last - 2, std::string(1, a)) && canSuffix(last - 1, std::string(1, b))) {
                for (size_t k = first; k + 2 < last; ++k)
                    c.ReadAs(k, IsDigit);
                c.ReadAs(last - 2, [a = a](char x) { return x == a; });
                c.ReadAs(last - 1, [b = b](char x) { return x == b; });
                return;
            }
        }
    }
    // A number: every character could be a digit; none is sure (lll, oo),
    // or some are.
    size_t sureDigits = 0, sureLetters = 0;
    bool allDigits = true, allLetters = true;
    for (size_t k = first; k < last; ++k) {
        sureDigits += c.SureDigit(k);
        sureLetters += c.SureLetter(k);
        allDigits = allDigits && c.CanDigit(k);
        allLetters = allLetters && c.CanLetter(k);
    }
    if (allDigits && sureDigits == 0 && n >= 2) {
        for (size_t k = first; k < last; ++k)
            c.ReadAs(k, IsDigit);
        return;
    }
    // Within a number an open character between digits is one, and so is
    // one after a digit (3O), and one before a digit when the number has
    // three characters or more (7lll, 1oo; but O2 stays a formula's).
    if (allDigits) {
        // Nor is a part of a time or a number after a point (09:00, 11:30, 1.5O).
        const bool numberBeside = NumberBeside(c, first) || NumberBeside(c, last - 1);
        // A character alone by a decimal point with a digit beyond is a
        // number's digit (O.38 in a column of readings, 1.O).
        if (n == 1 && NumberBeside(c, first, true)) {
            c.ReadAs(first, IsDigit);
            return;
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t k = first; k < last; ++k) {
                if (IsDigit(c.At(k)))
                    continue;
                const bool left = k > first && IsDigit(c.At(k - 1)), right = k + 1 < last && IsDigit(c.At(k + 1));
                // A stroke is no formula's letter (l0, I5 are numbers).
                const bool stroke = c.At(k) == 'l' || c.At(k) == 'I' || c.At(k) == '|';
                // A Chinese character read beside a number is its unit (14日,
                // 3月); only one enclosed by digits is one of them.
                const bool unit = IsChineseLabel(c.Label(k));
                if (((left && right) || (left && !unit) || (right && !unit && (n >= 3 || stroke || numberBeside))) &&
                    c.ReadAs(k, IsDigit))
                    changed = true;
            }
        }
        return;
    }
    // A word, or a code of both kinds: a character open to both kinds takes
    // the kind both its neighbours in the run are sure of; in a word, a
    // digit enclosed by letters is a letter. Twice, as a letter read at a
    // word's end makes the one beside it enclosed (dll).
    // A word's first or last character where the face draws l and 1, or o
    // and 0, alike (log, html: the classifier scores both the same) is a
    // letter when every character could be one, half of the others are
    // sure letters, none a capital but the first, and, at its end, no
    // number follows across a point (v1.2; run1.log is a word after a
    // number). Short codes keep their ends (H2O, v1), codes in capitals
    // theirs (ID1), and a digit the classifier prefers stays (file1),
    // unless the page shows its preference tells nothing (onesLikeL).
    bool lowerWord = n >= 3 && allLetters && 2 * sureLetters + 1 >= n;
    for (size_t k = first; k < last && lowerWord; ++k)
        lowerWord = !(c.SureLetter(k) && upperCase(c.At(k))) || k == first;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = first; k < last; ++k) {
            if (!(c.CanDigit(k) && c.CanLetter(k)))
                continue;
            const bool left = k > first, right = k + 1 < last;
            if (!left || !right) {
                const bool tied = c.Tied(k, IsLetter) || (metrics.onesLikeL && c.At(k) == '1');
                if (lowerWord && tied && (!left || !NumberBeside(c, k)))
                    c.ReadAs(k, IsLetter);
                continue;
            }
            const bool letters = allLetters && sureLetters > 0 ? (IsLetter(c.At(k - 1)) && IsLetter(c.At(k + 1)))
                                                               : (c.SureLetter(k - 1) && c.SureLetter(k + 1));
            if (letters)
                c.ReadAs(k, IsLetter);
            else if (c.SureDigit(k - 1) && c.SureDigit(k + 1))
                c.ReadAs(k, IsDigit);
        }
    }
    // Letters open to digits side by side between two digits, one of them
    // sure, are the number's digits (E1OO73 of a face that draws the zero
    // as O): the rule above sees each letter's neighbour open.
    const auto openLetter = [&](size_t i) { return IsLetter(c.At(i)) && c.CanDigit(i); };
    for (size_t k = first + 1; k < last; ++k) {
        if (!openLetter(k) || !IsDigit(c.At(k - 1)))
            continue;
        size_t end = k;
        while (end < last && openLetter(end))
            ++end;
        if (end < last && IsDigit(c.At(end)) && (c.SureDigit(k - 1) || c.SureDigit(end)))
            for (size_t i = k; i < end; ++i)
                c.ReadAs(i, IsDigit);
        k = end;
    }
    // Letters whose case or identity is open (I and l, o and O): by the
    // line's capitals and tall letters, else by the case of the letters
    // beside them in the run.
    for (size_t k = first; k < last; ++k) {
        const char a = c.At(k);
        if (!IsLetter(a) || !c.Can(k, [a](char x) { return IsLetter(x) && x != a; }))
            continue;
        // A stroke alone between numbers is the digit one (v1.1, 10:1).
        if ((a == 'I' || a == 'l') && last - first == 1 && NumberBeside(c, k) &&
            c.ReadAs(k, [](char x) { return x == '1'; }))
            continue;
        if ((a == 'I' || a == 'l') && c.Can(k, [a](char x) { return x == (a == 'I' ? 'l' : 'I'); })) {
            if (char told = CapitalOrTall(c, k)) {
                // A stroke of a capital's height beside a digit or ending a
                // word of small letters is the digit one (file10, sha1); a
                // capital starts a word, stands inside one or ends one in
                // capitals (In, LinkedIn, API).
                const bool digitBeside = (k > first && IsDigit(c.At(k - 1))) || (k + 1 < last && IsDigit(c.At(k + 1)));
                const bool endsWord = k + 1 == last && k > first && std::islower(static_cast<unsigned char>(c.At(k - 1)));
                if (told == 'I' && (digitBeside || endsWord) &&
                    c.Can(k, [](char x) { return x == '1'; }))
                    told = '1';
                c.ReadAs(k, [told](char x) { return x == told; });
                continue;
            }
        }
        // A box clearly as tall as a capital, or clearly lower, tells the
        // case itself (Odx, AbO, box).
        const bool sameShape = std::string_view("cosuvwxz").find(char(std::tolower(a))) != std::string_view::npos;
        int byHeight = sameShape ? CaseByLettersBeside(c, k) : 0;
        if (byHeight == 0 && sameShape)
            byHeight = CaseByTops(c, k);
        if (byHeight == 0)
            byHeight = CaseByHeight(c.Reading(k).box, metrics);
        if (byHeight != 0 && c.Can(k, [&](char x) { return std::tolower(x) == std::tolower(a) && x != a; })) {
            c.ReadAs(k, [&](char x) {
                return std::tolower(x) == std::tolower(a) && (byHeight > 0 ? upperCase(x) : lowerCase(x));
            });
            continue;
        }
        bool lower = false, upper = false;
        for (const size_t i : {k - 1, k + 1}) {
            if (i < first || i >= last || !IsLetter(c.At(i)))
                continue;
            lower = lower || lowerCase(c.At(i));
            upper = upper || upperCase(c.At(i));
        }
        if (lower != upper)
            c.ReadAs(k, [&](char x) { return IsLetter(x) && (lower ? lowerCase(x) : upperCase(x)); });
    }
}

// The line's em: the median pitch of its Chinese characters set side by
// side, else kInkOfEm of its character height.
double Em(const Choice& c, const LineMetrics& line)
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
double BlankAfter(const Choice& c, size_t k, const LineMetrics& line)
{
    if (k + 1 >= c.Size() || line.charHeight <= 0)
        return 1e9;
    return (c.Reading(k + 1).box.x - c.Reading(k).box.br().x) / Em(c, line);
}

} // namespace

void ReadDashesAmongYi(std::vector<LineOfCharacters>& page)
{
    struct Bar {
        CharacterReading* reading;
        double thickness;
        double centre;
    };
    std::vector<Bar> bars;
    for (LineOfCharacters& line : page)
        for (CharacterReading& c : line.characters)
            if (c.label == kYi && line.metrics.charHeight > 0 &&
                c.box.height <= kThickestBar * line.metrics.charHeight)
                bars.push_back({&c, double(c.box.height) / line.metrics.charHeight, CentreInRows(c.box, line.metrics)});
    if (bars.size() < kFewestBars)
        return;
    const auto median = [&](double Bar::*value) {
        std::vector<double> v;
        for (const Bar& b : bars)
            v.push_back(b.*value);
        // The upper median: of two bars, the thicker or the lower.
        return MedianOf(v);
    };
    const double thickness = median(&Bar::thickness), centre = median(&Bar::centre);
    for (const Bar& b : bars)
        if (b.thickness <= kDashThickness * thickness || b.centre >= centre + kDashDrop)
            b.reading->label = kDash;
    // Of two bars, where the median is one of them: the lower is a dash
    // when it is thinner too (a sans face's dash, both lower and lighter).
    if (bars.size() == 2) {
        const bool firstHigher = bars[0].centre <= bars[1].centre;
        const Bar& high = bars[firstHigher ? 0 : 1];
        const Bar& low = bars[firstHigher ? 1 : 0];
        if (low.centre >= high.centre + kDashDrop && low.thickness <= kDashThinner * high.thickness)
            low.reading->label = kDash;
    }
}

void DigitsInColumnsOfNumbers(std::vector<LineOfCharacters>& lines, const std::vector<cv::Rect>& places)
{
    const auto isDigit = [](const std::string& label) { return IsDigit(Ascii0(label)); };
    for (size_t k = 0; k < lines.size(); ++k) {
        std::vector<CharacterReading>& cs = lines[k].characters;
        if (cs.size() != 1 || isDigit(cs[0].label))
            continue;
        const auto digit = std::find_if(cs[0].alike.begin(), cs[0].alike.end(), isDigit);
        if (digit == cs[0].alike.end())
            continue;
        const cv::Rect& r = places[k];
        const int reach = int(kColumnReach * r.height);
        int above = -1, below = -1;
        for (size_t i = 0; i < places.size(); ++i) {
            const cv::Rect& o = places[i];
            if (i == k || lines[i].characters.empty() || o.x >= r.br().x || r.x >= o.br().x)
                continue;
            if (o.br().y <= r.y && r.y - o.br().y <= reach && (above < 0 || o.br().y > places[size_t(above)].br().y))
                above = int(i);
            if (o.y >= r.br().y && o.y - r.br().y <= reach && (below < 0 || o.y < places[size_t(below)].y))
                below = int(i);
        }
        const auto number = [&](int i) { return i >= 0 && isDigit(lines[size_t(i)].characters.front().label); };
        if (number(above) || number(below)) {
            cs[0].label = *digit;
            cs[0].alike.clear();
            cs[0].tied.clear();
        }
    }
}

void DegreeSignsAfterDigits(std::vector<LineOfCharacters>& page)
{
    for (LineOfCharacters& line : page) {
        std::vector<CharacterReading>& cs = line.characters;
        for (size_t k = 1; k < cs.size(); ++k) {
            const cv::Rect& digit = cs[k - 1].box;
            const cv::Rect& ring = cs[k].box;
            if (!IsDigit(Ascii0(cs[k - 1].label)) || !IsRing(cs[k].label) || digit.height <= 0)
                continue;
            if (ring.y + ring.height / 2.0 - digit.y >= kDegreeCentre * digit.height ||
                ring.height > kDegreeOfDigit * digit.height)
                continue;
            cs[k].label = kDegree;
            cs[k].alike.clear();
            cs[k].tied.clear();
            if (k + 1 < cs.size() && std::toupper(Ascii0(cs[k + 1].label)) == 'C' && !cs[k + 1].spaceBefore &&
                cs[k].withNext == kCelsius) {
                cs[k].label = kCelsius;
                cs[k].box |= cs[k + 1].box;
                cs[k].withNext = cs[k + 1].withNext;
                cs.erase(cs.begin() + std::ptrdiff_t(k) + 1);
            }
        }
    }
}

void OnesDrawnAsL(std::vector<LineOfCharacters>& page)
{
    size_t enclosed = 0, ones = 0;
    for (const LineOfCharacters& line : page) {
        const std::vector<CharacterReading>& cs = line.characters;
        const auto letter = [&](size_t i) {
            const std::string& label = cs[i].label;
            return label.size() == 2 && label[1] == ' ' && IsLetter(label[0]) && !IsStrokeShape(label) &&
                   !cs[i].spaceBefore;
        };
        for (size_t k = 1; k + 1 < cs.size(); ++k)
            if ((cs[k].label == Ascii('l') || cs[k].label == Ascii('1')) && !cs[k].spaceBefore && letter(k - 1) &&
                letter(k + 1)) {
                ++enclosed;
                ones += cs[k].label == Ascii('1');
            }
    }
    if (enclosed < kFewestEnclosed || 2 * ones <= enclosed)
        return;
    for (LineOfCharacters& line : page)
        line.metrics.onesLikeL = true;
}

std::string ChooseReadingsByNeighbours(const std::vector<CharacterReading>& line, const LineMetrics& metrics,
                                       char letterBefore, char letterAfter)
{
    Choice c(line);
    for (const auto& [first, last] : Runs(c))
        ChooseInRun(c, first, last, metrics);
    // Marks between digits and letters, and quotes in pairs.
    std::string text;
    const auto digitsFrom = [&](size_t k) {
        size_t n = 0;
        while (k + n < c.Size() && IsDigit(c.At(k + n)))
            ++n;
        return n;
    };
    const auto small = [](char x) { return std::islower(static_cast<unsigned char>(x)) != 0; };
    const auto canPoint = [&](size_t k) { return c.Can(k, [](char x) { return x == '.'; }); };
    const auto canComma = [&](size_t k) {
        const std::vector<std::string>& alike = c.Reading(k).alike;
        return c.Can(k, [](char x) { return x == ','; }) || std::find(alike.begin(), alike.end(), kComma) != alike.end();
    };
    const auto single = [](const std::string& label) { return label == kLeftQuote || label == kRightQuote; };
    // The full-width marks that share a class with their ASCII forms: a
    // full-width one takes a whole em, the blank on the side it stands
    // away from (after it; before an opening bracket) over a third of it,
    // so a mark set closer is its ASCII form. One farther is where a word
    // space follows an ASCII one too, and the language it belongs to tells:
    // a mark after a Latin word, before another or at the end of a line of
    // Latin, is ASCII; a bracket takes the language of what it encloses.
    constexpr char kChineseNear = 1;
    const auto nearest = [&](size_t from, int step) -> char {
        for (long i = long(from) + step; i >= 0 && i < long(c.Size()); i += step) {
            const std::string& l = c.Label(size_t(i));
            if (IsChineseLabel(l) || l == kYi)
                return kChineseNear;
            if (IsLetter(c.At(size_t(i))) || IsDigit(c.At(size_t(i))))
                return c.At(size_t(i));
        }
        return step < 0 ? letterBefore : letterAfter;
    };
    size_t latin = 0, chinese = 0;
    for (size_t k = 0; k < c.Size(); ++k) {
        latin += IsLetter(c.At(k));
        chinese += IsChineseLabel(c.Label(k));
    }
    const bool latinLine = latin > chinese;
    char openedAs = 0;  // the form of the bracket the line left open
    const auto asciiForm = [&](size_t k) -> char {
        static const std::pair<std::string, char> forms[] = {{kColon, ':'}, {"\xA3\xBB", ';'}, {"\xA3\xBF", '?'},
                                                             {"\xA3\xA1", '!'}, {"\xA3\xA8", '('}, {"\xA3\xA9", ')'},
                                                             {kComma, ','}};
        for (const auto& [full, ascii] : forms) {
            if (c.Label(k) != full)
                continue;
            const bool close = ascii == '(' ? k > 0 && BlankAfter(c, k - 1, metrics) < kFullWidthBlank
                                            : k + 1 < c.Size() && BlankAfter(c, k, metrics) < kFullWidthBlank;
            const char previous = nearest(k, -1), next = nearest(k, 1);
            bool latinMark = false;
            if (ascii == '(')
                latinMark = IsLetter(next);
            else if (ascii == ')')
                latinMark = openedAs ? openedAs == '(' : IsLetter(previous);
            else
                latinMark = IsLetter(previous) && (IsLetter(next) || IsDigit(next) || (next == 0 && latinLine));
            const char form = close || latinMark ? ascii : 0;
            if (ascii == '(')
                openedAs = form ? '(' : 'F';
            else if (ascii == ')')
                openedAs = 0;
            return form;
        }
        return 0;
    };
    const auto bar = [&](size_t k) {
        return k < c.Size() && (c.Label(k) == kYi || c.Label(k) == kDash || c.At(k) == '-');
    };
    const std::string straight = Ascii('\'');
    const auto stroke = [&](const std::string& l) { return l == straight || l == kRightQuote; };
    // Whether a double quote opened on the line is not closed yet: a
    // curly one, a straight one.
    bool quoted = false, straightOpen = false;
    for (size_t k = 0; k < c.Size(); ++k) {
        const std::string& label = c.Label(k);
        const char before = k > 0 ? c.At(k - 1) : '\0', after = c.At(k + 1);
        if (c.At(k) == '.' && k > 0 && std::isalnum(static_cast<unsigned char>(before)) &&
            std::isalnum(static_cast<unsigned char>(after)) && RaisedBetween(c, k)) {
            // A point at the middle of the letters either side of it
            // parts a plate's or a code's letters (A·7K215); a full stop
            // stands on their foot.
            text += kMiddleDot;
        } else if (label == kYi && IsDigit(before) && IsDigit(after)) {
            // A bar between numerals is a range's dash (9:00—17:00): no
            // word sets yi between two digits.
            text += kDash;
        } else if (label == kComma && IsDigit(before) && IsDigit(after) &&
                   BlankAfter(c, k, metrics) < kFullWidthBlank) {
            // A number's comma or point; a full-width comma between digits
            // (the first, second) keeps its em.
            text += digitsFrom(k + 1) == 3 || !canPoint(k) ? "," : ".";
        } else if (c.At(k) == '.' && IsDigit(before) && digitsFrom(k + 1) == 3 && k + 5 < c.Size() &&
                   (c.At(k + 4) == '.' || c.At(k + 4) == ',' || c.Label(k + 4) == kComma) && IsDigit(c.At(k + 5)) &&
                   canComma(k)) {
            // A number has one decimal point: a point before three digits
            // and another mark is the thousands' comma its box leaves open.
            text += ",";
        } else if (label == kComma && small(after) &&
                   (small(before) || (!c.Reading(k).spaceBefore && !c.Reading(k + 1).spaceBefore)) &&
                   canPoint(k)) {
            // A point between small letters, or one that opens a name's
            // part (run2.log, ~/.editor, .so): a comma has a space or the
            // rest of its em after it.
            text += ".";
        } else if (label == kComma && k > 0 && kOnBaseline.find(before) != std::string_view::npos &&
                   c.Reading(k).box.br().y - c.Reading(k - 1).box.br().y <=
                       kPointDrop * std::max(SmallLetterHeight(c, k), 1) &&
                   canPoint(k)) {
            // A comma's tail hangs below the baseline; a point after a
            // letter stands on it, as the letter does.
            text += ".";
        } else if (bar(k) && bar(k + 1) && !bar(k + 2) && (k == 0 || !bar(k - 1)) && !c.Reading(k + 1).spaceBefore &&
                   metrics.charHeight > 0 &&
                   std::max(c.Reading(k).box.height, c.Reading(k + 1).box.height) <= kThinBar * metrics.charHeight &&
                   std::min(c.Reading(k).box.width, c.Reading(k + 1).box.width) >= kDashOfEm * Em(c, metrics)) {
            // Two thin bars an em wide are the dash of a sentence: their
            // boxes leave the dash open, which a yi's heavier stroke does not.
            text += kDash + kDash;
            ++k;
        } else if (k + 1 < c.Size() && stroke(label) && stroke(c.Label(k + 1)) &&
                   (label == straight || c.Label(k + 1) == straight) && !c.Reading(k + 1).spaceBefore) {
            // Two straight strokes side by side are the typewriter's double
            // quote. One straight beside one curled is a tapering straight
            // quote or a curly one drawn thin: what it encloses tells, a
            // Latin word's quote being straight.
            const bool closing = quoted || straightOpen;
            const char inside = closing ? nearest(k, -1) : nearest(k + 1, 1);
            if ((label == straight && c.Label(k + 1) == straight) || IsLetter(inside) || IsDigit(inside)) {
                text += '"';
                straightOpen = !straightOpen;
            } else {
                text += closing ? kRightDoubleQuote : kLeftDoubleQuote;
            }
            ++k;
        } else if (single(label) && k + 1 < c.Size() && c.Label(k + 1) == label) {
            text += label == kLeftQuote ? kLeftDoubleQuote : kRightDoubleQuote;
            ++k;
        } else if (single(label) && k + 1 < c.Size() && single(c.Label(k + 1)) && !c.Reading(k + 1).spaceBefore) {
            // A double quote's strokes read one of each kind (a face that
            // draws them as a 6 and a 9): it closes the one the line opened,
            // else it opens.
            text += quoted ? kRightDoubleQuote : kLeftDoubleQuote;
            ++k;
        } else if ((label == Ascii('o') || label == Ascii('O')) &&
                   c.Reading(k).box.height < kFullStopUnderSmall * SmallLetterHeight(c, k)) {
            // The ring's one class (full stop, o, O) told by the line's
            // letters rather than by the line's height alone.
            text += kFullStop;
        } else if (label == Ascii('_') && metrics.charHeight > 0) {
            // A rule at the foot, however the line was cut into boxes, is
            // as many underscores as it spans half ems.
            size_t last = k;
            while (last + 1 < c.Size() && c.Label(last + 1) == label && !c.Reading(last + 1).spaceBefore)
                ++last;
            const int span = c.Reading(last).box.br().x + 1 - c.Reading(k).box.x;
            text.append(size_t(std::max(1L, std::lround(span / (kUnderscoreWidth * Em(c, metrics))))), '_');
            k = last;
        } else if (IsLetter(c.At(k)) && !IsLetter(before) && !IsLetter(after) && c.ReadAsChinese(k)) {
            // A letter alone among Chinese characters and digits whose box
            // could be a Chinese character is one (a bold 日 read as H).
            text += c.Label(k);
        } else if (label.size() == 2 && label[1] == ' ') {
            text += label[0];
        } else if (const char ascii = asciiForm(k)) {
            text += ascii;
        } else {
            text += label;
        }
        if (text.size() >= 2 && (text.compare(text.size() - 2, 2, kLeftDoubleQuote) == 0 ||
                                 text.compare(text.size() - 2, 2, kRightDoubleQuote) == 0))
            quoted = text.compare(text.size() - 2, 2, kLeftDoubleQuote) == 0;
    }
    return text;
}
