#include "ocr/layout/PageGroups.h"

#include <algorithm>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

#include "ocr/layout/StrokeGroups.h"

namespace {

// How far, in the line's heights, a lone mark may stand from the line it
// ends or opens.
constexpr double kMarkReach = 1.0;
// A mark alone on a line is at least this share of the line above it tall
// (a full stop about a third; specks of noise less); that line's pitch,
// when no line above it tells it, and the longest pitch believed, in the
// line's heights.
constexpr double kLoneMarkHeight = 0.2;
constexpr double kLonePitch = 1.5;
constexpr double kLongestPitch = 3.0;
// A bar alone on its row's stretch is a character (yi, a dash) from this
// share of the row's line height long to this one (of its grown group,
// kGrownWidth times the bar's width).
constexpr double kLoneBarLength = 0.3;
constexpr double kLoneBarLongest = 1.2;
// A lone character's strokes lie within this share of a character's height
// of its row's middle; its narrowest stroke before the row's text is this
// share of the line's height wide.
constexpr double kLoneStackReach = 0.6;
// A small letter or a ditto mark alone in a cell stands this share of its
// row's line height tall (x, o and 〃 about 0.45); a speck of noise on a
// line's row is smaller,
constexpr double kLoneSmallCharacter = 0.4;
// and stands at least this many of the line's heights clear of the lines
// on its row (its group grown sideways), as a cell's content does.
constexpr double kSmallAloneClear = 1.0;
constexpr double kThinnestCharacter = 0.1;
// A rule (a form's blank, an underscore) is at most a third of the line's
// height thick and a third of it long or longer (a speck is shorter; its
// group is grown to three times that), and starts in the line's lower half
// or at most a quarter of its height below it (some faces set the
// underscore under the characters' rows).
constexpr double kRuleFlatness = 3.0;
constexpr double kRuleLength = 1.0;
constexpr double kRuleDrop = 0.25;
// A line with this share of its box inside a larger line's box is part of it,
// and so is one with this share of its rows in a larger line's and columns
// in it as many as kSharedColumns of its height.
constexpr double kWithinLine = 0.8;
constexpr double kSharedColumns = 0.5;
// Two marks sharing columns whose tops lie within this many of a mark's
// height of each other stand one over the other as one mark's parts.
constexpr double kStackedMarks = 3.0;
// A line beside two parts of one line over each other (kStackedGap apart)
// is at least this share of the two together tall; the narrower part
// shares at least kStackedColumns of its columns with the wider.
constexpr double kExtentOfBeside = 0.9;
constexpr double kStackedColumns = 0.9;

// The columns between two boxes side by side; negative where they overlap.
int SidewaysGap(const cv::Rect& a, const cv::Rect& b)
{
    return std::max(a.x - b.br().x, b.x - a.br().x);
}

// Whether a mark's centre lies in the rows and the mark within reach of
// them sideways (kMarkReach of their height).
bool WithinReach(const cv::Rect& mark, const cv::Rect& rows)
{
    const int centre = mark.y + mark.height / 2;
    return centre >= rows.y && centre < rows.br().y && SidewaysGap(mark, rows) <= rows.height * kMarkReach;
}

// Whether a rule underlines the rows: flat against them, at their foot or
// just under them, within reach sideways (kMarkReach of their height).
bool Underlines(const cv::Rect& rule, const cv::Rect& rows)
{
    return rule.height * kRuleFlatness <= rows.height && rule.width >= kRuleLength * rows.height &&
           rule.y >= rows.y + rows.height / 2 && rule.y <= rows.br().y + kRuleDrop * rows.height &&
           SidewaysGap(rule, rows) <= rows.height * kMarkReach;
}

} // namespace

PageGroups::PageGroups(const std::vector<std::vector<cv::Point>>& groups, cv::Size size)
    : page(size), members(groups.size()), joined(groups.size(), false), lone(groups.size(), false),
      bridges(groups.size()), loneRows(groups.size())
{
    for (size_t i = 0; i < groups.size(); ++i) {
        bounds.push_back(cv::boundingRect(groups[i]));
        (bounds[i].area() < kMinRegionArea ? marks : lines).push_back(i);
    }
    regionsOf = lines;
}

// The line nearest the box sideways of those that pass, or -1.
template <class Passes>
int PageGroups::NearestLine(const cv::Rect& box, Passes passes) const
{
    int best = -1, bestGap = 0;
    for (const size_t l : lines) {
        if (!passes(l))
            continue;
        const int gap = SidewaysGap(box, bounds[l]);
        if (best < 0 || gap < bestGap) {
            best = int(l);
            bestGap = gap;
        }
    }
    return best;
}

// A rule under a line's characters (a form's blank after a label),
// long enough for a region of its own, joins the line it underlines:
// alone it holds no character's height to be read by.
void PageGroups::JoinRulesToLines()
{
    for (const size_t r : lines) {
        // A line a rule has joined is no rule.
        if (!members[r].empty())
            continue;
        const int best = NearestLine(bounds[r], [&](size_t l) {
            return l != r && !joined[l] && Underlines(bounds[r], bounds[l]);
        });
        if (best >= 0) {
            members[size_t(best)].push_back(r);
            joined[r] = true;
        }
    }
    KeepUnjoinedLines();
}

// A line whose box lies inside a larger line's is part of that line's
// characters: a title's character as tall as two body lines can come
// apart into a group of its upper strokes and one of the rest. So is
// one whose box shares its rows and half a character's width of columns
// or more: a heavy title's strokes give the stroke mask only their
// edges, and a character whose pieces do not reach each other can end
// one group and begin the next, the two boxes overlapping sideways. (A
// mark's few columns, a closing quote's, join nothing.)
void PageGroups::JoinLinesWithin()
{
    const auto within = [&](const cv::Rect& host, const cv::Rect& r) {
        const cv::Rect shared = host & r;
        return shared.area() >= kWithinLine * r.area() ||
               (shared.height >= kWithinLine * r.height && shared.width >= kSharedColumns * r.height);
    };
    std::vector<size_t> bySize = lines;
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](size_t a, size_t b) { return bounds[a].area() > bounds[b].area(); });
    for (size_t k = 1; k < bySize.size(); ++k) {
        const size_t r = bySize[k];
        for (size_t h = 0; h < k; ++h) {
            const size_t host = bySize[h];
            if (joined[host] || bounds[host].area() <= bounds[r].area() || !within(bounds[host], bounds[r]))
                continue;
            members[host].push_back(r);
            members[host].insert(members[host].end(), members[r].begin(), members[r].end());
            joined[r] = true;
            break;
        }
    }
    KeepUnjoinedLines();
}

// Two lines one right over the other (at most kStackedGap of the
// smaller's height apart), the narrower's columns within the wider's
// all but a few (kStackedColumns: a bold 7's bar reaches past its
// stem), together no taller than a line beside them in their rows, are one
// line's parts: a heavy title's characters whose upper strokes the
// stroke mask, which keeps only a heavy stroke's edges, leaves apart
// from the rest. Two lines of a paragraph stand further apart, and
// nothing beside them is as tall as both.
void PageGroups::JoinStackedParts()
{
    for (const size_t upper : lines) {
        for (const size_t lower : lines) {
            const cv::Rect& u = bounds[upper];
            const cv::Rect& l = bounds[lower];
            if (upper == lower || joined[upper] || joined[lower] || l.y < u.br().y ||
                l.y - u.br().y > kStackedGap * std::min(u.height, l.height))
                continue;
            const cv::Rect& narrow = u.width <= l.width ? u : l;
            const cv::Rect& wide = u.width <= l.width ? l : u;
            if ((narrow & cv::Rect(wide.x, narrow.y, wide.width, narrow.height)).width <
                kStackedColumns * narrow.width)
                continue;
            const cv::Rect both = u | l;
            const bool besideAsTall = std::any_of(lines.begin(), lines.end(), [&](size_t o) {
                const cv::Rect& r = bounds[o];
                return o != upper && o != lower && !joined[o] && r.height >= kExtentOfBeside * both.height &&
                       std::abs((r.y + r.height / 2) - (both.y + both.height / 2)) * 4 <= both.height;
            });
            if (!besideAsTall)
                continue;
            const size_t host = u.width <= l.width ? lower : upper, part = host == lower ? upper : lower;
            members[host].push_back(part);
            members[host].insert(members[host].end(), members[part].begin(), members[part].end());
            // The rows between them, where the strokes that join the
            // parts run, are the line's too.
            bridges[host].push_back(cv::Rect(narrow.x, u.br().y - 1, narrow.width, l.y - u.br().y + 2));
            bridges[host].insert(bridges[host].end(), bridges[part].begin(), bridges[part].end());
            bounds[host] = both;
            joined[part] = true;
        }
    }
    KeepUnjoinedLines();
}

// The lines no other line has taken in, as the regions so far.
void PageGroups::KeepUnjoinedLines()
{
    std::erase_if(lines, [&](size_t l) { return joined[l]; });
    regionsOf = lines;
}

// A mark that ends or opens a line (an exclamation mark after a
// character whose last stroke is narrow, a closing quote after a full
// stop) stands further off than the growing reaches and alone is too
// small for a region: it joins the nearest line beside it whose rows
// hold its centre, within a character's height; an underscore joins
// the line it underlines.
void PageGroups::JoinMarksToLines()
{
    for (const size_t m : marks) {
        // Marks one over the other in the same columns (a colon's or
        // a semicolon's two dots) are one mark: its box picks the line,
        // so that the two do not go to the lines either side of it.
        cv::Rect b = bounds[m];
        for (const size_t other : marks) {
            const cv::Rect& o = bounds[other];
            if (other != m && o.x < b.br().x && b.x < o.br().x && std::abs(o.y - b.y) < kStackedMarks * o.height)
                b |= o;
        }
        const int best = NearestLine(b, [&](size_t l) {
            const cv::Rect& line = bounds[l];
            return b.height <= line.height && (WithinReach(b, line) || Underlines(b, line));
        });
        if (best >= 0) {
            members[size_t(best)].push_back(m);
            joined[m] = true;
        }
    }
}

// A mark left alone on a line of its own (a full stop or closing quote
// wrapped past the last character) is read in the rows that line has,
// one line pitch below the line over it; the tallest of such marks
// gathers the others of its row within reach (the dot of an exclamation
// mark, the other stroke of a quote).
void PageGroups::GatherLoneMarks()
{
    std::vector<size_t> lone;
    for (const size_t m : marks)
        if (!joined[m] && !(loneRows[m] = LoneMarkRows(bounds[m])).empty())
            lone.push_back(m);
    std::stable_sort(lone.begin(), lone.end(),
                     [&](size_t a, size_t b) { return bounds[a].height > bounds[b].height; });
    for (const size_t m : lone) {
        if (joined[m])
            continue;
        for (const size_t other : marks)
            if (other != m && !joined[other] && WithinReach(bounds[other], loneRows[m])) {
                members[m].push_back(other);
                joined[other] = true;
            }
        joined[m] = true;
        regionsOf.push_back(m);
    }
}

// A character alone in its row's stretch (a number alone in its column,
// a serial number in its cell, a dash standing for nothing) is too small
// for a line, far from the rest of its row: a group whose centre a line of
// the row holds is a region of its own when it stands as tall as a
// character or a small letter (kLoneSmallCharacter of the line's height to
// a character's) or is a bar of a character's width across the line's
// middle; its other strokes over and under it in its columns come with it,
// and it is read in a character's rows. Specks of that size seldom sit on a
// line's row; one centred beyond the columns the page's lines take (before
// the first that starts clear of the frame's edge, after every line's end)
// is the frame's edge.
void PageGroups::KeepLoneCharacters()
{
    if (lines.empty())
        return;
    const TextColumns columns = ColumnsOfText();
    for (const size_t m : marks) {
        // By its centre, which stands where its ink does (a group is grown
        // sideways): a digit set right in a column reaches past its
        // heading's end.
        const int centre = bounds[m].x + bounds[m].width / 2;
        if (joined[m] || centre < columns.start || centre > columns.end)
            continue;
        const int my = bounds[m].y + bounds[m].height / 2;
        const auto row = std::find_if(lines.begin(), lines.end(), [&](size_t l) {
            return SidewaysGap(bounds[m], bounds[l]) >= 0 && my >= bounds[l].y && my < bounds[l].br().y;
        });
        if (row != lines.end())
            KeepIfLoneCharacter(m, bounds[*row], columns.typical);
    }
}

PageGroups::TextColumns PageGroups::ColumnsOfText() const
{
    TextColumns columns;
    columns.start = page.width;
    std::vector<int> heights;
    for (const size_t l : lines) {
        if (bounds[l].x > 1)
            columns.start = std::min(columns.start, bounds[l].x);
        columns.end = std::max(columns.end, bounds[l].br().x);
        heights.push_back(bounds[l].height);
    }
    // A row of digits alone is shorter than a Chinese character in it:
    // the page's own lines tell how tall one stands.
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    columns.typical = heights[heights.size() / 2];
    return columns;
}

void PageGroups::KeepIfLoneCharacter(size_t m, const cv::Rect& line, int typical)
{
    // A Chinese character stands about as tall as it is wide.
    int tall = std::max({line.height, typical, int(bounds[m].width / kGrownWidth)});
    const int middle = line.y + line.height / 2;
    // The character's other strokes over or under it in its columns
    // (the bars of two, three) come with it.
    std::vector<size_t> parts;
    cv::Rect b = bounds[m];
    for (const size_t other : marks) {
        const cv::Rect& o = bounds[other];
        const int oy = o.y + o.height / 2;
        if (other != m && !joined[other] && o.x < bounds[m].br().x && bounds[m].x < o.br().x &&
            std::abs(oy - middle) <= kLoneStackReach * tall) {
            parts.push_back(other);
            b |= o;
        }
    }
    tall = std::max(tall, int(b.width / kGrownWidth));
    const int cy = b.y + b.height / 2;
    // Before the row's text, a hair's width is what a logo or a border
    // left (a one is as wide as a hyphen is thick or wider).
    const bool before = b.br().x <= line.x;
    const bool character = b.height >= kLoneSmallCharacter * line.height && b.height <= tall &&
                           (!before || b.width >= kThinnestCharacter * kGrownWidth * line.height);
    const bool bar = b.height * kRuleFlatness <= line.height && b.width >= kLoneBarLength * kGrownWidth * line.height &&
                     b.width <= kLoneBarLongest * kGrownWidth * tall && 4 * std::abs(cy - middle) <= line.height;
    // One shorter than a digit is a piece of a character beside it (the
    // foot stroke of 止 set apart) unless it stands clear of its row's lines.
    if (character && b.height < kLoneCharacterHeight * line.height)
        for (const size_t l : lines) {
            const cv::Rect& r = bounds[l];
            if (r.y < b.br().y && b.y < r.br().y && SidewaysGap(b, r) < kSmallAloneClear * line.height)
                return;
        }
    if (!character && !bar)
        return;
    // Read in a character's rows: a flat character alone (one, two)
    // holds no height to be read by.
    loneRows[m] = cv::Rect(b.x, middle - tall / 2, b.width, tall) & cv::Rect(1, 1, page.width - 2, page.height - 2);
    for (const size_t p : parts) {
        members[m].push_back(p);
        joined[p] = true;
    }
    joined[m] = true;
    lone[m] = true;
    regionsOf.push_back(m);
}

// The region's rectangle: its group's, its rows' and its members',
// grown by one pixel on every side.
cv::Rect PageGroups::RegionRect(size_t i) const
{
    cv::Rect b = bounds[i] | loneRows[i];
    for (const size_t m : members[i])
        b |= bounds[m];
    return cv::Rect(b.x - 1, b.y - 1, b.width + 2, b.height + 2);
}

// The rows of the line a mark stands alone on: the closest line above
// whose columns hold it, shifted down by that line's pitch (from the
// line above it, else kLonePitch of its height); empty when the mark is
// too small to be one (kLoneMarkHeight of the line), lies off that row
// or shares it with another line.
cv::Rect PageGroups::LoneMarkRows(const cv::Rect& mark) const
{
    const int cx = mark.x + mark.width / 2, cy = mark.y + mark.height / 2;
    const auto above = [&](const cv::Rect& lower) {
        const cv::Rect* best = nullptr;
        for (const size_t l : lines) {
            const cv::Rect& r = bounds[l];
            if (r.br().y <= lower.y + lower.height / 2 && cx >= r.x && cx < r.br().x &&
                (!best || r.br().y > best->br().y))
                best = &r;
        }
        return best;
    };
    const cv::Rect* line = above(mark);
    if (!line || mark.height < kLoneMarkHeight * line->height)
        return cv::Rect();
    const cv::Rect* before = above(*line);
    int pitch = int(kLonePitch * line->height);
    if (before && line->y - before->y < kLongestPitch * line->height)
        pitch = line->y - before->y;
    // Inside the page's frame, which the growing keeps clear.
    const cv::Rect rows = cv::Rect(mark.x, line->y + pitch, mark.width, line->height) &
                          cv::Rect(1, 1, page.width - 2, page.height - 2);
    if (cy < rows.y || cy >= rows.br().y)
        return cv::Rect();
    for (const size_t l : lines) {
        const cv::Rect& r = bounds[l];
        if (r.y < rows.br().y && r.br().y > rows.y)
            return cv::Rect();
    }
    return rows;
}
