// The choices a page's lines make together, before each line's own.
#include <algorithm>
#include <cctype>

#include "ocr/choose/LineAsRead.h"
#include "ocr/choose/NamedChoice.h"

namespace {

using labels::IsDigit;

// A bar no thicker than this against the line's characters is a rule (the
// character yi of a bold face at most about 0.2, a dash half as thick); of
// the page's bars, one this much thinner than their median or this much
// lower in its line is a dash (a page's yi vary by a quarter in thickness
// and 0.08 in height; a dash is half as thick in a Song or Kai face, a
// tenth of the rows lower in a sans face). Of two bars, the lower is a dash
// when it is also kDashThinner as thick as the higher.
constexpr double kThickestBar = 0.3;
constexpr double kDashThickness = 0.6;
constexpr double kDashDrop = 0.1;
constexpr size_t kFewestBars = 2;
constexpr double kDashThinner = 0.8;
// A page's face draws l as a one where most of at least this many strokes
// between two letters read as one.
constexpr size_t kFewestEnclosed = 3;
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

// The page at hand: its lines and, when known, each one's rectangle on the
// page.
struct PageTurn {
    std::vector<LineOfCharacters>& lines;
    const std::vector<cv::Rect>& places;
};

bool AnyPage(const PageTurn&)
{
    return true;
}

void DashesAmongBars(PageTurn& p)
{
    ReadDashesAmongBars(p.lines);
}

void DegreeSigns(PageTurn& p)
{
    DegreeSignsAfterDigits(p.lines);
}

void OnesLikeL(PageTurn& p)
{
    OnesDrawnAsL(p.lines);
}

bool PlacesKnown(const PageTurn& p)
{
    return p.places.size() == p.lines.size();
}

void ColumnsOfNumbers(PageTurn& p)
{
    DigitsInColumnsOfNumbers(p.lines, p.places);
}

// The page's choices, each of which passes on to the next, in this order.
// The order matters where one changes a label a later one reads: the degree
// sign joins a ring and the C after it into one character before the
// strokes between letters are counted and before a line's lone character
// is read by its column.
choose::NamedChoice<PageTurn> pageChoices[] = {
    {"dashes among a page's bars", AnyPage, DashesAmongBars, false},
    {"degree signs after digits", AnyPage, DegreeSigns, false},
    {"face drawing l as one", AnyPage, OnesLikeL, false},
    {"digits in columns of numbers", PlacesKnown, ColumnsOfNumbers, false},
};

// The nearest lines over and under line k in its columns within
// kColumnReach of its heights (places): over (first) and under; -1 for none.
std::pair<int, int> NeighboursInColumn(const std::vector<LineOfCharacters>& lines,
                                       const std::vector<cv::Rect>& places, size_t k)
{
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
    return {above, below};
}

} // namespace

namespace choose {

std::vector<std::string> PageChoiceNames()
{
    return NamesOf(pageChoices);
}

bool SwitchPageChoice(std::string_view name, bool on)
{
    return SwitchIn(pageChoices, name, on);
}

} // namespace choose

void ChooseOnPage(std::vector<LineOfCharacters>& page, const std::vector<cv::Rect>& places)
{
    PageTurn turn{page, places};
    choose::TryInOrder(pageChoices, turn);
}

void ReadDashesAmongBars(std::vector<LineOfCharacters>& page)
{
    struct Bar {
        CharacterReading* reading;
        double thickness;
        double centre;
    };
    std::vector<Bar> bars;
    for (LineOfCharacters& line : page)
        for (CharacterReading& c : line.characters)
            if (c.label == labels::kYi && line.metrics.charHeight > 0 &&
                c.box.height <= kThickestBar * line.metrics.charHeight)
                bars.push_back({&c, double(c.box.height) / line.metrics.charHeight, CentreInLine(c.box, line.metrics)});
    if (bars.size() < kFewestBars)
        return;
    const auto median = [&](double Bar::*value) {
        std::vector<double> v;
        for (const Bar& b : bars)
            v.push_back(b.*value);
        // The upper median: of two bars, the thicker or the lower.
        return choose::MedianOf(v);
    };
    const double thickness = median(&Bar::thickness), centre = median(&Bar::centre);
    for (const Bar& b : bars)
        if (b.thickness <= kDashThickness * thickness || b.centre >= centre + kDashDrop)
            b.reading->label = labels::kDash;
    // Of two bars, where the median is one of them: the lower is a dash
    // when it is thinner too (a sans face's dash, both lower and lighter).
    if (bars.size() == 2) {
        const bool firstHigher = bars[0].centre <= bars[1].centre;
        const Bar& high = bars[firstHigher ? 0 : 1];
        const Bar& low = bars[firstHigher ? 1 : 0];
        if (low.centre >= high.centre + kDashDrop && low.thickness <= kDashThinner * high.thickness)
            low.reading->label = labels::kDash;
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
        const auto [above, below] = NeighboursInColumn(lines, places, k);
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
            if (!IsDigit(Ascii0(cs[k - 1].label)) || !labels::IsRing(cs[k].label) || digit.height <= 0)
                continue;
            if (ring.y + ring.height / 2.0 - digit.y >= kDegreeCentre * digit.height ||
                ring.height > kDegreeOfDigit * digit.height)
                continue;
            cs[k].label = labels::kDegree;
            cs[k].alike.clear();
            cs[k].tied.clear();
            if (k + 1 < cs.size() && std::toupper(Ascii0(cs[k + 1].label)) == 'C' && !cs[k + 1].spaceBefore &&
                cs[k].withNext == labels::kCelsius) {
                cs[k].label = labels::kCelsius;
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
            return label.size() == 2 && label[1] == ' ' && choose::IsLetter(label[0]) && !IsStrokeShape(label) &&
                   !cs[i].spaceBefore;
        };
        for (size_t k = 1; k + 1 < cs.size(); ++k)
            if ((cs[k].label == labels::Ascii('l') || cs[k].label == labels::Ascii('1')) && !cs[k].spaceBefore &&
                letter(k - 1) && letter(k + 1)) {
                ++enclosed;
                ones += cs[k].label == labels::Ascii('1');
            }
    }
    if (enclosed < kFewestEnclosed || 2 * ones <= enclosed)
        return;
    for (LineOfCharacters& line : page)
        line.metrics.onesLikeL = true;
}
