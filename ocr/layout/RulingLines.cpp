#include "ocr/layout/RulingLines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/Size.h"
#include "ocr/frontend/ComponentBox.h"

namespace {

// Measures in the page's character heights. A rule is a run of ink at
// least kRunLength long in every row it crosses (rows taken three at a
// time, so that a rule turned a few degrees, a staircase of short runs,
// still makes long ones), no thicker than kThickestRule (a bold face's yi
// is about a fifth), and at least kShortestRule long across the page:
// longer than any character's stroke, or two bold characters' strokes
// that touch. Down the page no character, a title's twice the body's size
// included, is as tall as kShortestDown; a shorter run down, from
// kShortestCellSide, is a rule where both its ends meet rules across (a
// cell's side in a table of one row).
constexpr double kRunLength = 1.5;
constexpr double kThickestRule = 0.25;
constexpr int kThinnestLimit = 3;
constexpr double kShortestRule = 2.5;
constexpr double kShortestDown = 3.0;
constexpr double kShortestCellSide = 1.2;
// A bar at least kSolidBarLength long may be as thick as kThickestSolidBar when it is
// solid, kSolidBarFill of the rows between its top and foot inked in its columns:
// a band of desk along a cut page's edge, a bar blacking a word out. No
// line of characters, however bold, is that solid that long.
constexpr double kSolidBarLength = 6.0;
constexpr double kThickestSolidBar = 0.8;
constexpr double kSolidBarFill = 0.9;
constexpr int kMeetingGap = 3;
// A dashed rule: at least kFewestDashes flat pieces (kDashFlatness times
// as long as thick; a full stop's ring or a point is round) in a row, each no
// longer than kLongestDownDash down the page (a bar or an l is a
// character), kWidestDashGap apart at most, their centres within
// kDashDrift rows of each other, spanning kShortestDashed.
constexpr size_t kFewestDashes = 4;
constexpr double kDashFlatness = 2.0;
constexpr double kLongestDownDash = 0.8;
constexpr double kWidestDashGap = 1.2;
constexpr double kDashDrift = 0.08;
constexpr int kLeastDrift = 2;
constexpr double kShortestDashed = 4.0;
// A rule carries on a text line where ink lies within kBesideReach of one
// of its ends (past a label's colon), in the rows from kRowsAbove above its
// top to kRowsBelow below its foot (a blank under a label stands at the
// label's foot, a dash in the middle of the line; the line before a
// footnote's rule stands further up): more than a speck of it, kLeastBeside
// of a character's square (a colon's dots).
constexpr double kBesideReach = 1.5;
constexpr double kRowsAbove = 0.5;
constexpr double kRowsBelow = 0.3;
constexpr double kLeastBeside = 0.02;
// A rule that carries on a line is still a rule when characters stand on it
// or are struck through by it (a value typed on a form's blank): ink within
// kStandingReach above or below its band, in at least kLeastStanding of its
// columns, leaving out kEndMargin at each end, where a long dash between
// words meets the characters beside it.
constexpr double kStandingReach = 0.35;
constexpr double kLeastStanding = 0.12;
constexpr double kEndMargin = 0.2;
// Such a rule may be as short as kShortestUnderline, longer than any one
// character's stroke, when it runs on free of them at least kFreeEnd at
// both ends: a blank padded round a digit or two.
constexpr double kShortestUnderline = 1.4;
constexpr double kFreeEnd = 0.25;
// A mark no larger than kLargestMark either way at the line's foot (a full
// stop or comma after the value, its ink at its cell's near side) may lie
// over a rule's free end.
constexpr double kLargestMark = 0.5;
// A character whose foot stroke is that long (a large title's wang or gong)
// is taller than a line's print, and rises over its foot stroke about as
// high as the stroke is long: ink standing on a short run more than
// kTallestOnBlank high, or kOwnStrokeRise of the run's length, climbing gaps
// narrower than kGapInCharacter (between a character's own parts, a
// title's included; narrower than the paper between two lines), is the
// run's own character, and the run no blank. A value typed on a blank
// rises less: its blank runs on beyond it.
constexpr double kTallestOnBlank = 1.3;
constexpr double kOwnStrokeRise = 0.75;
constexpr double kGapInCharacter = 0.2;
// Taken out: the rule's rows and kBandPad of the character height either
// side (at least a pixel); kept where ink runs on at least kCrossing beyond.
constexpr double kBandPad = 0.05;
constexpr double kCrossing = 0.1;
constexpr int kLeastCrossing = 2;
// Where a character's stroke lies along a thin rule (the foot of a wang
// typed on a blank) the rule is thicker than along the rest of it: by at
// least kThickerByStroke of its own thickness (blur that thickens a rule
// makes it waver as much) and kLeastThickerByStroke pixels. There it is
// kept, the stroke with it.
constexpr double kThickerByStroke = 0.75;
// A line's course at a column is taken from its extent kCourseReach either
// side: wider than a digit's round foot, short enough that a rule turned a
// few degrees climbs less than a row within it.
constexpr double kCourseReach = 0.3;
constexpr int kLeastThickerByStroke = 2;

int Scaled(double share, int height, int least = 1)
{
    return std::max(least, int(std::lround(share * height)));
}

// The rule's extent in each column of its box from the labelled pixels.
RulingLine FromLabel(const cv::Mat& labels, int label, const cv::Rect& box)
{
    RulingLine line;
    line.box = box;
    line.extent.assign(size_t(box.width), cv::Vec2i(-1, -1));
    for (int r = box.y; r < box.br().y; ++r) {
        const int* row = labels.ptr<int>(r);
        for (int c = box.x; c < box.br().x; ++c) {
            if (row[c] != label)
                continue;
            cv::Vec2i& e = line.extent[size_t(c - box.x)];
            if (e[0] < 0)
                e = cv::Vec2i(r, r);
            else
                e[1] = r;
        }
    }
    return line;
}

// The median thickness of the line's columns that hold ink.
int Thickness(const RulingLine& line)
{
    std::vector<int> t;
    for (const cv::Vec2i& e : line.extent)
        if (e[0] >= 0)
            t.push_back(e[1] - e[0] + 1);
    if (t.empty())
        return 0;
    std::nth_element(t.begin(), t.begin() + std::ptrdiff_t(t.size() / 2), t.end());
    return t[t.size() / 2];
}

// The share of the pixels between the line's top and foot in its columns
// that its area inks.
double Fill(const RulingLine& line, int area)
{
    double spanned = 0;
    for (const cv::Vec2i& e : line.extent)
        if (e[0] >= 0)
            spanned += e[1] - e[0] + 1;
    return spanned > 0 ? area / spanned : 0;
}

// Solid rules running across the mask (ink 255 on 0), at least shortest
// character heights long, of runs at least kRunLength or that long.
void SolidRules(const cv::Mat& ink, int height, double shortest, std::vector<RulingLine>& out)
{
    const int run = Scaled(std::min(kRunLength, shortest), height);
    const int thickest = Scaled(kThickestRule, height, kThinnestLimit);
    cv::Mat rows;
    cv::dilate(ink, rows, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(1, 3)));
    cv::Mat longRuns = cv::Mat::zeros(ink.size(), CV_8UC1);
    for (int r = 0; r < rows.rows; ++r) {
        const uint8_t* in = rows.ptr<uint8_t>(r);
        const uint8_t* own = ink.ptr<uint8_t>(r);
        uint8_t* out = longRuns.ptr<uint8_t>(r);
        for (int c = 0; c < rows.cols;) {
            if (!in[c]) {
                ++c;
                continue;
            }
            const int start = c;
            while (c < rows.cols && in[c])
                ++c;
            if (c - start >= run)
                for (int k = start; k < c; ++k)
                    out[k] = own[k];
        }
    }
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(longRuns, labels, stats, centroids, 8, CV_32S);
    for (int i = 1; i < n; ++i) {
        const cv::Rect box = ComponentBox(stats, i);
        if (box.width < shortest * height)
            continue;
        RulingLine line = FromLabel(labels, i, box);
        const int thickness = Thickness(line);
        if (thickness <= thickest || (box.width >= kSolidBarLength * height && thickness <= kThickestSolidBar * height &&
                                      Fill(line, stats.at<int>(i, cv::CC_STAT_AREA)) >= kSolidBarFill))
            out.push_back(std::move(line));
    }
}

// A flat piece of ink that may be one of a dashed rule's dashes.
struct Dash {
    int label;
    cv::Rect box;
    double centre;
};

// A labelled piece of ink: its label and box.
using Piece = std::pair<int, cv::Rect>;

// The dashes after first that chain with it into a rule, first included:
// each the nearest unused one to the right within widestGap, its centre
// within drift rows, at most twice as thick or thin, with paper between.
std::vector<size_t> ChainOfDashes(const std::vector<Dash>& dashes, const std::vector<bool>& used, size_t first,
                                  const cv::Mat& ink, int widestGap, int drift)
{
    std::vector<size_t> chain{first};
    for (size_t at = first;;) {
        const Dash& a = dashes[at];
        size_t next = dashes.size();
        for (size_t j = at + 1; j < dashes.size() && dashes[j].box.x <= a.box.br().x + widestGap; ++j) {
            const Dash& b = dashes[j];
            if (used[j] || b.box.x < a.box.br().x || std::abs(b.centre - a.centre) > drift ||
                std::max(a.box.height, b.box.height) > 2 * std::min(a.box.height, b.box.height))
                continue;
            // Paper between the two, in the rows of both.
            const int top = std::min(a.box.y, b.box.y), bottom = std::max(a.box.br().y, b.box.br().y);
            const cv::Rect gap(a.box.br().x, top, b.box.x - a.box.br().x, bottom - top);
            if (gap.width > 0 && cv::countNonZero(ink(gap)) > 0)
                continue;
            next = j;
            break;
        }
        if (next == dashes.size())
            break;
        chain.push_back(next);
        at = next;
    }
    return chain;
}

// A rule cut to its length may end in a stub of a dash, too short to be
// flat: one at the rule's pitch (pitchGap of paper), in its rows (drift),
// no longer than a dash and at most twice as thick (blur rounds it),
// belongs to it. Left out, it would be ink beside the rule's end, as a
// label is, and the rule would be taken for part of a line of text. The
// first such piece of the stats (labels 1 to count - 1) before or after
// the end dash, if any.
std::optional<Piece> StubBeside(const cv::Mat& stats, int count, const Dash& end, bool after, int pitchGap,
                                int drift, int thickest)
{
    for (int i = 1; i < count; ++i) {
        const cv::Rect box = ComponentBox(stats, i);
        const int gap = after ? box.x - end.box.br().x : end.box.x - box.br().x;
        if (gap < 1 || std::abs(gap - pitchGap) > drift || box.height > 2 * end.box.height || box.height > thickest ||
            box.width > end.box.width || std::abs(box.y + box.height / 2.0 - end.centre) > drift)
            continue;
        return std::make_optional(std::make_pair(i, box));
    }
    return std::optional<Piece>();
}

// The dashed rule its pieces make: their joint box, each column's rows
// from the piece in it.
RulingLine DashedRuleOf(const cv::Mat& labels, const std::vector<Piece>& pieces)
{
    cv::Rect box;
    for (const auto& piece : pieces)
        box = box.empty() ? piece.second : (box | piece.second);
    RulingLine line;
    line.dashed = true;
    line.box = box;
    line.extent.assign(size_t(box.width), cv::Vec2i(-1, -1));
    for (const auto& [label, pieceBox] : pieces) {
        const RulingLine piece = FromLabel(labels, label, pieceBox);
        for (size_t c = 0; c < piece.extent.size(); ++c)
            line.extent[size_t(pieceBox.x - box.x) + c] = piece.extent[c];
    }
    return line;
}

// Dashed rules running across the mask: flat pieces in a row, nothing but
// paper between them.
void DashedRules(const cv::Mat& ink, int height, double longestDash, std::vector<RulingLine>& out)
{
    const int thickest = Scaled(kThickestRule, height, kThinnestLimit);
    const int widestGap = Scaled(kWidestDashGap, height), drift = Scaled(kDashDrift, height, kLeastDrift);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    std::vector<Dash> dashes;
    for (int i = 1; i < n; ++i) {
        const cv::Rect box = ComponentBox(stats, i);
        if (box.height <= thickest && box.width >= kDashFlatness * box.height &&
            (longestDash <= 0 || box.width <= longestDash * height))
            dashes.push_back({i, box, box.y + box.height / 2.0});
    }
    std::sort(dashes.begin(), dashes.end(), [](const Dash& a, const Dash& b) { return a.box.x < b.box.x; });
    std::vector<bool> used(dashes.size(), false);
    for (size_t first = 0; first < dashes.size(); ++first) {
        if (used[first])
            continue;
        const std::vector<size_t> chain = ChainOfDashes(dashes, used, first, ink, widestGap, drift);
        const cv::Rect& head = dashes[chain.front()].box;
        const cv::Rect& tail = dashes[chain.back()].box;
        if (chain.size() < kFewestDashes || tail.br().x - head.x < kShortestDashed * height)
            continue;
        std::vector<Piece> pieces;
        std::vector<int> gaps;
        for (const size_t k : chain) {
            pieces.emplace_back(dashes[k].label, dashes[k].box);
            used[k] = true;
        }
        for (size_t k = 1; k < chain.size(); ++k)
            gaps.push_back(dashes[chain[k]].box.x - dashes[chain[k - 1]].box.br().x);
        std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
        const int pitchGap = gaps[gaps.size() / 2];
        if (const auto before = StubBeside(stats, n, dashes[chain.front()], false, pitchGap, drift, thickest))
            pieces.push_back(*before);
        if (const auto after = StubBeside(stats, n, dashes[chain.back()], true, pitchGap, drift, thickest))
            pieces.push_back(*after);
        out.push_back(DashedRuleOf(labels, pieces));
    }
}

// The lines of a transposed mask, turned back: down the page.
std::vector<RulingLine> Transposed(std::vector<RulingLine> lines)
{
    for (RulingLine& line : lines) {
        line.vertical = true;
        line.box = cv::Rect(line.box.y, line.box.x, line.box.height, line.box.width);
    }
    return lines;
}

// For each column of the line, the rows of its own ink there as its
// neighbours within reach columns either side have it (the median of their
// first rows to that of their last): a character's foot standing on the line
// thickens its extent in a few columns but not the line's course.
std::vector<cv::Vec2i> Course(const RulingLine& line, int reach)
{
    std::vector<cv::Vec2i> course(line.extent.size(), cv::Vec2i(-1, -1));
    std::vector<int> firsts, lasts;
    for (size_t i = 0; i < line.extent.size(); ++i) {
        if (line.extent[i][0] < 0)
            continue;
        firsts.clear();
        lasts.clear();
        const size_t from = i > size_t(reach) ? i - size_t(reach) : 0;
        const size_t to = std::min(line.extent.size(), i + size_t(reach) + 1);
        for (size_t k = from; k < to; ++k)
            if (line.extent[k][0] >= 0) {
                firsts.push_back(line.extent[k][0]);
                lasts.push_back(line.extent[k][1]);
            }
        const auto middle = std::ptrdiff_t(firsts.size() / 2);
        std::nth_element(firsts.begin(), firsts.begin() + middle, firsts.end());
        std::nth_element(lasts.begin(), lasts.begin() + middle, lasts.end());
        course[i] = cv::Vec2i(std::max(line.extent[i][0], firsts[size_t(middle)]),
                              std::min(line.extent[i][1], lasts[size_t(middle)]));
    }
    return course;
}

// Each column (down the page: row) a line crosses, with the rows (columns)
// of its band there: its extent and the pad either side, within the page.
template <class Visit>
void ForEachBandSlice(cv::Size size, const RulingLine& line, int pad, Visit visit)
{
    const int along = line.vertical ? line.box.y : line.box.x;
    const int across = line.vertical ? size.width : size.height;
    for (size_t i = 0; i < line.extent.size(); ++i) {
        const cv::Vec2i e = line.extent[i];
        if (e[0] >= 0)
            visit(along + int(i), std::max(0, e[0] - pad), std::min(across - 1, e[1] + pad));
    }
}

// The slice of a mask a line's band covers at one place along it.
cv::Mat Slice(cv::Mat& mask, const RulingLine& line, int at, int from, int to)
{
    return line.vertical ? mask.row(at).colRange(from, to + 1) : mask.col(at).rowRange(from, to + 1);
}

// The pixels of every line's band (its extent and the pad either side), 255.
cv::Mat Bands(cv::Size size, const std::vector<RulingLine>& lines, int pad)
{
    cv::Mat bands = cv::Mat::zeros(size, CV_8UC1);
    for (const RulingLine& line : lines)
        ForEachBandSlice(size, line, pad,
                         [&](int at, int from, int to) { Slice(bands, line, at, from, to).setTo(255); });
    return bands;
}

// The ink off every rule's band, in pieces: what may stand on a rule.
struct Beside {
    cv::Mat ink;  // 255 on 0
    cv::Mat labels;
    cv::Mat stats;
};

Beside PiecesOf(cv::Mat ink)
{
    Beside beside{std::move(ink), {}, {}};
    cv::Mat centroids;
    cv::connectedComponentsWithStats(beside.ink, beside.labels, beside.stats, centroids, 8, CV_32S);
    return beside;
}

// For each column of the line, whether ink off every rule's band lies just
// above or below the line's band there: a character standing on the line
// or struck through by it. A piece reaching over the line's end by less
// than the free stretch a blank keeps there stands beside it (a label set
// close before a blank), not on it; marks at its foot are counted only
// when asked for.
std::vector<bool> StandingColumns(const RulingLine& line, const Beside& beside, int height, bool above = true,
                                  bool below = true, bool marks = true)
{
    const int pad = Scaled(kBandPad, height), reach = Scaled(kStandingReach, height);
    const int largestMark = Scaled(kLargestMark, height), free = Scaled(kFreeEnd, height);
    const auto onLine = [&](int label) {
        const cv::Rect box = ComponentBox(beside.stats, label);
        const int over = std::min(box.br().x, line.box.br().x) - std::max(box.x, line.box.x);
        const bool mark = box.width <= largestMark && box.height <= largestMark && box.br().y >= line.box.y - reach;
        return (over >= box.width || over > free) && (marks || !mark);
    };
    const auto inkIn = [&](int column, int from, int to) {
        from = std::max(0, from);
        to = std::min(beside.ink.rows - 1, to);
        for (int r = from; r <= to; ++r)
            if (beside.ink.at<uint8_t>(r, column) && onLine(beside.labels.at<int>(r, column)))
                return true;
        return false;
    };
    std::vector<bool> standing(line.extent.size(), false);
    for (size_t i = 0; i < line.extent.size(); ++i) {
        const cv::Vec2i e = line.extent[i];
        const int column = line.box.x + int(i);
        standing[i] = e[0] >= 0 && ((above && inkIn(column, e[0] - pad - reach, e[0] - pad - 1)) ||
                                    (below && inkIn(column, e[1] + pad + 1, e[1] + pad + reach)));
    }
    return standing;
}

// Whether characters stand on the line or are struck through by it, in
// enough of its columns away from its ends.
bool CarriesCharacters(const std::vector<bool>& standing, int height)
{
    const size_t margin = size_t(Scaled(kEndMargin, height));
    if (standing.size() <= 2 * margin)
        return false;
    return std::count(standing.begin() + std::ptrdiff_t(margin), standing.end() - std::ptrdiff_t(margin), true) >=
           Scaled(kLeastStanding, height);
}

// Whether the line runs on, with nothing standing on it, at least kFreeEnd
// beyond the characters on it at both ends, as a blank typed round a value
// does; the strokes of heavy characters touching in a row do not.
bool FreeAtBothEnds(const std::vector<bool>& standing, int height)
{
    const auto free = size_t(Scaled(kFreeEnd, height));
    if (standing.size() < 2 * free)
        return false;
    return std::none_of(standing.begin(), standing.begin() + std::ptrdiff_t(free), [](bool b) { return b; }) &&
           std::none_of(standing.end() - std::ptrdiff_t(free), standing.end(), [](bool b) { return b; });
}

// Whether the ink standing on the run in its columns, from its lowest row
// within kStandingReach above the run up over gaps narrower than
// kGapInCharacter, is the run's own character's: taller than a line's
// print or than a character rising over a stroke that long.
bool OwnCharactersStroke(const RulingLine& run, const cv::Mat& beside, int height)
{
    const int reach = Scaled(kStandingReach, height), gap = Scaled(kGapInCharacter, height);
    const int tallest = std::min(Scaled(kTallestOnBlank, height), Scaled(kOwnStrokeRise, run.box.width));
    const cv::Range columns(run.box.x, run.box.br().x);
    int lowest = -1, empty = 0;
    for (int r = run.box.y - 1; r >= 0; --r) {
        if (cv::countNonZero(beside.row(r).colRange(columns)) == 0) {
            if (lowest < 0 ? run.box.y - r > reach : ++empty >= gap)
                return false;
            continue;
        }
        if (lowest < 0)
            lowest = r;
        empty = 0;
        if (lowest - r + 1 > tallest)
            return true;
    }
    return false;
}

} // namespace

std::vector<RulingLine> FindRulingLines(const cv::Mat& textMask, int textHeight)
{
    std::vector<RulingLine> lines;
    if (textMask.empty())
        return lines;
    const int height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    const cv::Mat ink = textMask == 0;
    SolidRules(ink, height, kShortestRule, lines);
    DashedRules(ink, height, 0.0, lines);
    std::vector<RulingLine> down;
    const cv::Mat turned = ink.t();
    SolidRules(turned, height, kShortestCellSide, down);
    DashedRules(turned, height, kLongestDownDash, down);
    down = Transposed(std::move(down));
    // A short run down is a rule only as a cell's side, between two rules.
    const auto meetsAcross = [&](cv::Point end) {
        const cv::Rect near(end - cv::Point(kMeetingGap, kMeetingGap), cv::Size(2 * kMeetingGap + 1, 2 * kMeetingGap + 1));
        return std::any_of(lines.begin(), lines.end(), [&](const RulingLine& l) { return (l.box & near).area() > 0; });
    };
    std::erase_if(down, [&](const RulingLine& d) {
        const int centre = d.box.x + d.box.width / 2;
        return !d.dashed && d.box.height < kShortestDown * height &&
               !(meetsAcross({centre, d.box.y}) && meetsAcross({centre, d.box.br().y - 1}));
    });

    // Runs shorter than a rule across, for blanks with characters on them.
    std::vector<RulingLine> shortRuns;
    SolidRules(ink, height, kShortestUnderline, shortRuns);
    std::erase_if(shortRuns, [&](const RulingLine& r) { return r.box.width >= kShortestRule * height; });

    // A rule across the page that meets no rule down it, with ink beside an
    // end in its line's rows, carries on that line.
    std::vector<RulingLine> all = lines;
    all.insert(all.end(), down.begin(), down.end());
    cv::Mat besideInk = ink.clone();
    besideInk.setTo(0, Bands(ink.size(), all, Scaled(kBandPad, height)));
    const Beside beside = PiecesOf(besideInk);
    const cv::Rect page(0, 0, ink.cols, ink.rows);
    const int reach = Scaled(kBesideReach, height), least = std::max(1, int(kLeastBeside * height * height));
    std::vector<RulingLine> found;
    for (RulingLine& line : lines) {
        const cv::Rect& b = line.box;
        const bool meets = std::any_of(down.begin(), down.end(), [&](const RulingLine& d) {
            return ((d.box - cv::Point(2, 2) + cv::Size(4, 4)) & b).area() > 0;
        });
        if (!meets) {
            const int top = b.y - Scaled(kRowsAbove, height), bottom = b.br().y + Scaled(kRowsBelow, height);
            const cv::Rect left = cv::Rect(b.x - reach, top, reach, bottom - top) & page;
            const cv::Rect right = cv::Rect(b.br().x, top, reach, bottom - top) & page;
            const auto inkIn = [&](const cv::Rect& r) { return r.area() > 0 && cv::countNonZero(beside.ink(r)) >= least; };
            if (inkIn(left) || inkIn(right)) {
                // Marks after the value (a full stop) may lie over its free end.
                const bool free = FreeAtBothEnds(StandingColumns(line, beside, height, true, true, false), height);
                if (!CarriesCharacters(StandingColumns(line, beside, height), height) || !free)
                    continue;
                line.blank = true;
            }
        }
        found.push_back(std::move(line));
    }
    // A short run is a rule only under or through the feet of characters
    // of the line's print, nothing under it (a large title's stroke has its
    // character's ink under it or rises into a character too tall),
    // running on free beyond them, apart from any table.
    for (RulingLine& run : shortRuns) {
        const bool meets = std::any_of(all.begin(), all.end(), [&](const RulingLine& l) {
            return ((l.box - cv::Point(2, 2) + cv::Size(4, 4)) & run.box).area() > 0;
        });
        const std::vector<bool> standing = StandingColumns(run, beside, height);
        const bool inkUnder = CarriesCharacters(StandingColumns(run, beside, height, false, true), height);
        if (!meets && !inkUnder && CarriesCharacters(standing, height) && FreeAtBothEnds(standing, height) &&
            !OwnCharactersStroke(run, beside.ink, height)) {
            run.blank = true;
            found.push_back(std::move(run));
        }
    }
    found.insert(found.end(), down.begin(), down.end());
    return found;
}

void RemoveRulingLines(cv::Mat& mask, const std::vector<RulingLine>& lines, int textHeight)
{
    if (mask.empty() || lines.empty())
        return;
    const int height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    const int pad = Scaled(kBandPad, height), crossing = Scaled(kCrossing, height, kLeastCrossing);
    const cv::Mat bands = Bands(mask.size(), lines, pad);
    const cv::Mat ink = mask == 0;
    // Ink off every band: what runs on beyond a band is a character's.
    cv::Mat rest = ink.clone();
    rest.setTo(0, bands);
    const auto runsOn = [&](int r, int c, int dr, int dc) {
        for (int k = 1; k <= crossing; ++k) {
            const int y = r + k * dr, x = c + k * dc;
            if (y < 0 || x < 0 || y >= rest.rows || x >= rest.cols || !rest.at<uint8_t>(y, x))
                return false;
        }
        return true;
    };
    // The lines' own pixels go, but where a stroke crosses a line or lies
    // along it.
    const int thickest = Scaled(kThickestRule, height, kThinnestLimit);
    const int across = mask.rows, down = mask.cols;
    cv::Mat clear = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (const RulingLine& line : lines) {
        const int thickness = Thickness(line);
        const int withStroke =
            thickness <= thickest ? thickness + Scaled(kThickerByStroke, thickness, kLeastThickerByStroke) : INT_MAX;
        const int last = (line.vertical ? down : across) - 1;
        const int along = line.vertical ? line.box.y : line.box.x;
        const std::vector<cv::Vec2i> course = Course(line, Scaled(kCourseReach, height));
        ForEachBandSlice(mask.size(), line, 0, [&](int at, int from, int to) {
            const int bandFrom = std::max(0, from - pad), bandTo = std::min(last, to + pad);
            const bool crossed = line.vertical ? runsOn(at, bandFrom, 0, -1) && runsOn(at, bandTo, 0, 1)
                                               : runsOn(bandFrom, at, -1, 0) && runsOn(bandTo, at, 1, 0);
            const cv::Vec2i own = course[size_t(at - along)];
            if (!crossed && to - from + 1 < withStroke && own[0] <= own[1])
                Slice(clear, line, at, own[0], own[1]).setTo(255);
        });
    }
    // The pad either side: a rule's blur goes, ink of a character reaching
    // into it (a digit's foot on a blank) stays. Each piece of ink left off
    // the lines' pixels is kept in the pads when it runs on beyond them.
    cv::Mat off = ink.clone();
    off.setTo(0, clear);
    cv::Mat labels;
    const int n = cv::connectedComponents(off, labels, 8, CV_32S);
    std::vector<uint8_t> beyond(size_t(n), 0);
    for (int r = 0; r < labels.rows; ++r) {
        const int* label = labels.ptr<int>(r);
        const uint8_t* out = rest.ptr<uint8_t>(r);
        for (int c = 0; c < labels.cols; ++c)
            if (out[c])
                beyond[size_t(label[c])] = 1;
    }
    for (int r = 0; r < labels.rows; ++r) {
        const int* label = labels.ptr<int>(r);
        const uint8_t* band = bands.ptr<uint8_t>(r);
        uint8_t* cleared = clear.ptr<uint8_t>(r);
        for (int c = 0; c < labels.cols; ++c)
            if (band[c] && label[c] > 0 && !beyond[size_t(label[c])])
                cleared[c] = 255;
    }
    mask.setTo(255, clear);
}
