#include "ocr/frontend/DocOCR.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/OpenCvAdapters.h"
#include "ocr/frontend/ComponentBox.h"
#include "ocr/layout/InkBlobs.h"
#include "ocr/layout/RulingLines.h"
#include "ocr/prepare/CropContrast.h"
#include "ocr/prepare/GreyLevels.h"
#include "ocr/prepare/PagePreparation.h"
#include "ocr/prepare/Size.h"
#include "ocr/prepare/TextHeight.h"
#include "ocr/recognise/CharacterCandidates.h"
#include "ocr/recognise/LatticeDecoder.h"
#include "ocr/recognise/OpenReadings.h"

namespace {

// Block sizes of the text and stroke thresholds, the stroke filter's width,
// and the smallest line region in pixels before growing.
constexpr int kTextBlock = 51;
constexpr int kStrokeBlock = 11;
constexpr int kStrokeWidth = 7;
// A thin stroke at least this much darker than both its sides is ink, how
// dark its surround may be.
constexpr int kThinStrokeContrast = 50;
constexpr int kMinRegionArea = 1024;
// How far, in the line's heights, a lone mark may stand from the line it
// ends or opens.
constexpr double kMarkReach = 1.0;
// A mark alone on a line is at least this share of the line above it tall
// (a full stop about a third; specks of noise less); that line's pitch,
// when no line above it tells it, and the longest pitch believed.
constexpr double kLoneMarkHeight = 0.2;
constexpr double kLonePitch = 1.5;
constexpr double kLongestPitch = 3.0;
// A character alone on its row's stretch is at least this share of the
// row's line tall (a digit of a Chinese line about 0.7).
constexpr double kLoneCharacterHeight = 0.55;
// A region at most this many of the print's heights wide holds a character
// or two alone.
constexpr double kShortRegion = 2.0;
// A bar alone on its row's stretch is a character (yi, a dash) from this
// share of the row's line height long to this one; its group is grown to
// kGrownWidth times the bar's width (JoinStrokeBoxes).
constexpr double kLoneBarLength = 0.3;
constexpr double kLoneBarLongest = 1.2;
constexpr double kGrownWidth = 3.0;
// A lone character's strokes lie within this share of a character's height
// of its row's middle.
constexpr double kLoneStackReach = 0.6;
constexpr double kThinnestCharacter = 0.1;
// A rule (a form's blank, an underscore) is at most a third of the line's
// height thick and a third of it long or longer (a speck is shorter; its
// group is grown to three times that), and starts in the line's lower half
// or at most a quarter of its height below it (some faces set the
// underscore under the characters' rows).
constexpr double kRuleFlatness = 3.0;
constexpr double kRuleLength = 1.0;
constexpr double kRuleDrop = 0.25;
// Share of the progress that the preparation takes.
constexpr double kPreparedFraction = 0.05;
// Regions of one line are joined by this, lines by "\r\n".
constexpr const char* kRegionGap = "      ";
// A gap between two characters wider than this share of the line's
// character height is a word space (letters of a word stand closer).
constexpr double kWordGap = 0.4;
// A region at least this many character heights wide is a line; a line
// whose best reading holds more than (kMostlyNoise - 1) / kMostlyNoise
// rejects and marks is no text.
constexpr double kShortestLine = 2.0;
// A region less tall than this share of the page's text height is no line.
constexpr double kFlattestLine = 0.3;
constexpr size_t kMostlyNoise = 3;
// A line with this share of its box inside a larger line's box is part of it,
// and so is one with this share of its rows in a larger line's and columns
// in it as many as kSharedColumns of its height.
constexpr double kWithinLine = 0.8;
constexpr double kSharedColumns = 0.5;
// Pieces of one mark stacked: each at least kStackedPieceLeast and at most
// kStackedPiece of its row's height across, at most kStackedPieceGap of it
// apart, the stack's rows within its row's (kStackedRows).
constexpr double kStackedPiece = 0.5;
constexpr double kStackedPieceGap = 0.5;
constexpr double kStackedPieceLeast = 0.08;
constexpr double kStackedRows = 0.75;
// Two marks sharing columns whose tops lie within this many of a mark's
// height of each other stand one over the other as one mark's parts.
constexpr double kStackedMarks = 3.0;
// Parts of one line over each other stand at most this share of the
// smaller's height apart, and a line beside them is at least this share of
// the two together tall; the narrower shares at least kStackedColumns of its
// columns with the wider.
constexpr double kStackedGap = 0.2;
constexpr double kExtentOfBeside = 0.9;
constexpr double kStackedColumns = 0.9;
// A region on a line's row this many of its heights away or nearer is its
// neighbour.
constexpr double kNeighbourReach = 2.0;

// A mark: no Chinese character (GB2312 level 1 and the character yi's row),
// letter, ligature or digit.
bool IsMark(const std::string& label)
{
    if (label.size() == 2 && label[1] == ' ')
        return !std::isalnum(static_cast<unsigned char>(label[0]));
    return label.size() == 2 && uint8_t(label[0]) < 0xB0 && !IsLigatureLabel(label);
}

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

// The rows of a labelled piece.
cv::Range RowsOf(const cv::Mat& stats, int label)
{
    const cv::Rect box = ComponentBox(stats, label);
    return cv::Range(box.y, box.br().y);
}

// A mark's small pieces stacked in its columns (a semicolon's dot and
// comma, a colon's dots) that growing has left in two groups of one row are
// bridged: grown sideways by its own width, the dot can join the word
// before and the comma the character after, and the mark is then read half
// in each region. The stack's rows lie in both groups' (kStackedRows of the
// shorter of the two), which a full stop and a dot of the line below do
// not; its pieces are no specks (kStackedPieceLeast).
void BridgeStackedPieces(cv::Mat grown, std::vector<cv::Rect> pieces)
{
    cv::Mat labels, stats, centres;
    cv::connectedComponentsWithStats(grown, labels, stats, centres, 8, CV_32S);
    const auto groupOf = [&](const cv::Rect& piece) { return labels.at<int>(piece.y, piece.x); };
    std::sort(pieces.begin(), pieces.end(), [](const cv::Rect& a, const cv::Rect& b) { return a.x < b.x; });
    for (size_t i = 0; i < pieces.size(); ++i) {
        const cv::Rect& a = pieces[i];
        for (size_t j = i + 1; j < pieces.size() && pieces[j].x < a.br().x; ++j) {
            const cv::Rect& b = pieces[j];
            const int ga = groupOf(a), gb = groupOf(b);
            if (ga == gb)
                continue;
            const cv::Range ra = RowsOf(stats, ga), rb = RowsOf(stats, gb);
            const cv::Rect stack = a | b;
            const auto within = [&](const cv::Range& rows) {
                const int shared = std::min(rows.end, stack.br().y) - std::max(rows.start, stack.y);
                return shared >= kStackedRows * std::min(rows.size(), stack.height);
            };
            const int taller = std::max(ra.size(), rb.size());
            const int sharedColumns = std::min(a.br().x, b.br().x) - b.x;
            const int gap = std::max(a.y, b.y) - std::min(a.br().y, b.br().y);
            const int least = std::min({a.width, a.height, b.width, b.height});
            if (within(ra) && within(rb) && 2 * sharedColumns >= std::min(a.width, b.width) &&
                least >= kStackedPieceLeast * taller && std::max(a.height, b.height) <= kStackedPiece * taller &&
                gap >= 0 && gap <= kStackedPieceGap * taller)
                cv::rectangle(grown, stack, cv::Scalar(255), cv::FILLED);
        }
    }
}

// A bold character is one piece of ink to the text mask, while the stroke
// mask keeps only the corners of its heavy strokes, and those grown
// sideways by their own few columns can fall into two groups: the ink's
// box joins them, when it is no taller than the taller of the groups it
// spans (ink reaching into the line above or below is no character's).
void JoinSplitInk(cv::Mat grown, const cv::Mat& text)
{
    cv::Mat groups, groupStats, inks, inkStats, centres;
    cv::connectedComponentsWithStats(grown, groups, groupStats, centres, 8, CV_32S);
    cv::connectedComponentsWithStats(text, inks, inkStats, centres, 8, CV_32S);
    // Per ink: the first group it meets, and the tallest it spans once it
    // meets a second; or, when the two stand one right over the other
    // (kStackedGap), both together: a character alone on a title's second
    // line whose heavy strokes part it into an upper and a lower group.
    std::vector<int> firstGroup(size_t(inkStats.rows), 0), tallest(size_t(inkStats.rows), 0);
    const auto spanned = [&](int a, int b) {
        const cv::Range ra = RowsOf(groupStats, a), rb = RowsOf(groupStats, b);
        const int gap = std::max(ra.start, rb.start) - std::min(ra.end, rb.end);
        if (gap >= 0 && gap <= kStackedGap * std::min(ra.size(), rb.size()))
            return std::max(ra.end, rb.end) - std::min(ra.start, rb.start);
        return std::max(ra.size(), rb.size());
    };
    for (int y = 0; y < grown.rows; ++y) {
        const int* g = groups.ptr<int>(y);
        const int* k = inks.ptr<int>(y);
        for (int x = 0; x < grown.cols; ++x) {
            if (!k[x] || !g[x])
                continue;
            int& first = firstGroup[size_t(k[x])];
            if (!first)
                first = g[x];
            else if (first != g[x])
                tallest[size_t(k[x])] = std::max(tallest[size_t(k[x])], spanned(first, g[x]));
        }
    }
    for (int k = 1; k < inkStats.rows; ++k) {
        const cv::Rect ink = ComponentBox(inkStats, k);
        if (tallest[size_t(k)] > 0 && ink.height <= tallest[size_t(k)])
            cv::rectangle(grown, ink, cv::Scalar(255), cv::FILLED);
    }
}

// The stroke mask's boxes (strokes white), each grown to three times its
// width, one width to either side, so that a line's strokes join: the
// outlines of the joined groups, with the text mask's pieces of ink
// (white) that they split joined.
std::vector<std::vector<cv::Point>> JoinStrokeBoxes(cv::Mat strokes, const cv::Mat& text)
{
    std::vector<std::vector<cv::Point>> contours;
    FindContours(strokes, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    std::vector<cv::Rect> pieces;
    for (const auto& contour : contours) {
        const cv::Rect b = cv::boundingRect(contour);
        pieces.push_back(b);
        cv::rectangle(strokes, cv::Point(b.x - b.width, b.y), cv::Point(b.x + 2 * b.width, b.y + b.height),
                      cv::Scalar(255), cv::FILLED);
    }
    BridgeStackedPieces(strokes, std::move(pieces));
    JoinSplitInk(strokes, text);
    contours.clear();
    FindContours(strokes, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    return contours;
}

// A heavy stroke's inside is no stroke to the stroke mask, which leaves of
// a bold title little more than its corners, and groups grown only
// sideways miss the rows between them: each column of a region's mask is
// filled from its first row to its last.
void FillColumns(cv::Mat mask)
{
    std::vector<int> first(size_t(mask.cols), -1), last(size_t(mask.cols), -1);
    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* row = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (row[x]) {
                if (first[size_t(x)] < 0)
                    first[size_t(x)] = y;
                last[size_t(x)] = y;
            }
    }
    for (int y = 0; y < mask.rows; ++y) {
        uint8_t* row = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (y > first[size_t(x)] && y < last[size_t(x)])
                row[x] = 255;
    }
}

// The joined groups of a page: lines (kMinRegionArea or more) and the marks
// too small for a region of their own, which join the region they belong to.
struct PageGroups {
    PageGroups(const std::vector<std::vector<cv::Point>>& groups, cv::Size size)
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
    int NearestLine(const cv::Rect& box, Passes passes) const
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
    void JoinRulesToLines()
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
    void JoinLinesWithin()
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
    void JoinStackedParts()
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
    void KeepUnjoinedLines()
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
    void JoinMarksToLines()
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
    void GatherLoneMarks()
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

    // A character alone in its row's stretch (a receipt's quantity, a lone
    // digit in a column of numbers, a table's serial number or its "—" for
    // nothing) is too small for a line, far from the rest of its row: a
    // group whose centre a line of the row holds is a region of its own
    // when it stands as tall as a character (kLoneCharacterHeight of the
    // line's height to a character's) or is a bar of a character's width
    // across the line's middle; its other strokes over and under it in its
    // columns come with it, and it is read in a character's rows. Specks of
    // that size seldom sit on a line's row; one centred beyond the columns
    // the page's lines take (before the first that starts clear of the
    // frame's edge, after every line's end) is the frame's edge.
    void KeepLoneCharacters()
    {
        if (lines.empty())
            return;
        int textStart = page.width, textEnd = 0;
        std::vector<int> heights;
        for (const size_t l : lines) {
            if (bounds[l].x > 1)
                textStart = std::min(textStart, bounds[l].x);
            textEnd = std::max(textEnd, bounds[l].br().x);
            heights.push_back(bounds[l].height);
        }
        // A row of digits alone is shorter than a Chinese character in it:
        // the page's own lines tell how tall one stands.
        std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
        const int typical = heights[heights.size() / 2];
        for (const size_t m : marks) {
            // By its centre, which stands where its ink does (a group is grown
            // sideways): a digit set right in a table's last column reaches
            // past its heading's end.
            const int centre = bounds[m].x + bounds[m].width / 2;
            if (joined[m] || centre < textStart || centre > textEnd)
                continue;
            const int my = bounds[m].y + bounds[m].height / 2;
            const auto row = std::find_if(lines.begin(), lines.end(), [&](size_t l) {
                return SidewaysGap(bounds[m], bounds[l]) >= 0 && my >= bounds[l].y && my < bounds[l].br().y;
            });
            if (row == lines.end())
                continue;
            const cv::Rect& line = bounds[*row];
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
            const bool character = b.height >= kLoneCharacterHeight * line.height && b.height <= tall &&
                                   (!before || b.width >= kThinnestCharacter * kGrownWidth * line.height);
            const bool bar = b.height * kRuleFlatness <= line.height &&
                             b.width >= kLoneBarLength * kGrownWidth * line.height &&
                             b.width <= kLoneBarLongest * kGrownWidth * tall &&
                             4 * std::abs(cy - middle) <= line.height;
            if (!character && !bar)
                continue;
            // Read in a character's rows: a flat character alone (one, two)
            // holds no height to be read by.
            loneRows[m] =
                cv::Rect(b.x, middle - tall / 2, b.width, tall) & cv::Rect(1, 1, page.width - 2, page.height - 2);
            for (const size_t p : parts) {
                members[m].push_back(p);
                joined[p] = true;
            }
            joined[m] = true;
            lone[m] = true;
            regionsOf.push_back(m);
        }
    }

    // The region's rectangle: its group's, its rows' and its members',
    // grown by one pixel on every side.
    cv::Rect RegionRect(size_t i) const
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
    cv::Rect LoneMarkRows(const cv::Rect& mark) const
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

    cv::Size page;
    std::vector<cv::Rect> bounds;
    std::vector<size_t> lines, marks;
    std::vector<std::vector<size_t>> members;  // of each region's group
    std::vector<bool> joined;
    std::vector<bool> lone;  // a character alone in its row's stretch
    std::vector<std::vector<cv::Rect>> bridges;  // rows between a line's stacked parts
    std::vector<cv::Rect> loneRows;  // a lone mark's line rows
    std::vector<size_t> regionsOf;   // the groups that make regions, in order
};

// The letters or digits nearest line k in the regions just before and just
// after it on its row (within kNeighbourReach of its height), as
// ChooseReadingsByNeighbours takes them: 0 for a Chinese character, or no
// such region. A comma that ends a region before a word space often stands
// between words of the next region and the last.
std::pair<char, char> LettersBeside(const std::vector<LineOfCharacters>& lines, const std::vector<cv::Rect>& places,
                                    size_t k)
{
    const cv::Rect& r = places[k];
    const int centre = r.y + r.height / 2;
    const auto letter = [](const CharacterReading& c) -> char {
        const std::string& l = c.label;
        return l.size() == 2 && l[1] == ' ' && std::isalnum(static_cast<unsigned char>(l[0])) ? l[0] : 0;
    };
    int bestLeft = -1, bestRight = -1;
    for (size_t i = 0; i < places.size(); ++i) {
        const cv::Rect& o = places[i];
        if (i == k || lines[i].characters.empty() || centre < o.y || centre >= o.br().y)
            continue;
        if (o.br().x <= r.x && r.x - o.br().x <= kNeighbourReach * r.height &&
            (bestLeft < 0 || o.br().x > places[size_t(bestLeft)].br().x))
            bestLeft = int(i);
        if (o.x >= r.br().x && o.x - r.br().x <= kNeighbourReach * r.height &&
            (bestRight < 0 || o.x < places[size_t(bestRight)].x))
            bestRight = int(i);
    }
    const char before = bestLeft < 0 ? 0 : letter(lines[size_t(bestLeft)].characters.back());
    const char after = bestRight < 0 ? 0 : letter(lines[size_t(bestRight)].characters.front());
    return {before, after};
}

bool Report(OcrProgressCallback callback, double fraction, const char* message)
{
    return callback && callback(fraction, message) != 0;
}

} // namespace

COCREngine* LoadEngine(const char* templatePath)
{
    auto engine = std::make_unique<COCREngine>();
    if (engine->Init(templatePath ? templatePath : ""))
        return engine.release();
    std::printf("%s\n%s\n", kTemplateFailureLine, engine->LastError().c_str());
    std::fflush(stdout);
    return nullptr;
}

bool RecognizeWithEngine(COCREngine* engine, const cv::Mat& image, int candidates, std::string& labels,
                         std::vector<double>& distances)
{
    if (!engine || image.empty() || image.type() != CV_8UC1)
        return false;
    const int n = std::max(candidates, 1);
    const cv::Mat packed = NormalizeCropContrast(image);
    std::vector<char> text(size_t(2 * n + 1), 0);
    std::vector<double> found(size_t(n), 0.0);
    if (!engine->Recognize(packed.ptr<uint8_t>(), packed.cols, packed.rows, text.data(), candidates,
                           found.data()))
        return false;
    labels.assign(text.data());
    distances.insert(distances.end(), found.begin(), found.begin() + std::max(candidates, 0));
    return true;
}

namespace {

// Whether b's centre row lies in a's rows, its bottom included.
bool CentreInRows(const OcrTextBlock& a, const OcrTextBlock& b)
{
    const int cy = b.y + b.height / 2;
    return cy >= a.y && cy <= a.y + a.height;
}

// Rows: blocks side by side each of whose centre rows lies in the other's
// chain into one row, which is read where its first block stands, left to
// right. A line a photograph leaves tilted, found as several regions, has
// ends a line's height apart: pair by pair its blocks stand in one row, yet
// its higher end would sort before its lower start.
void KeepRowsTogether(std::vector<OcrTextBlock>& order)
{
    std::vector<size_t> row(order.size());
    std::iota(row.begin(), row.end(), size_t(0));
    const auto rowOf = [&](size_t i) {
        while (row[i] != i)
            i = row[i] = row[row[i]];
        return i;
    };
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j) {
            const OcrTextBlock& a = order[i];
            const OcrTextBlock& b = order[j];
            if (CentreInRows(a, b) && CentreInRows(b, a)) {
                const size_t ra = rowOf(i), rb = rowOf(j);
                row[std::max(ra, rb)] = std::min(ra, rb);
            }
        }
    std::vector<size_t> index(order.size());
    std::iota(index.begin(), index.end(), size_t(0));
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        const size_t ra = rowOf(a), rb = rowOf(b);
        if (ra != rb)
            return ra < rb;
        return order[a].x + order[a].width / 2 < order[b].x + order[b].width / 2;
    });
    std::vector<OcrTextBlock> sorted;
    for (const size_t i : index)
        sorted.push_back(std::move(order[i]));
    order = std::move(sorted);
}

} // namespace

bool CompareReadingOrder(const OcrTextBlock& a, const OcrTextBlock& b)
{
    // Either centre in the other's rows makes one row: a price set a little
    // higher than its label (a photograph's keystone), the label's centre
    // just under the price's bottom, is still read after the label.
    if (CentreInRows(b, a) || CentreInRows(a, b))
        return a.x + a.width / 2 <= b.x + b.width / 2;
    return a.y + a.height / 2 < b.y;
}

CDocOCR::~CDocOCR()
{
    Release();
}

bool CDocOCR::Initialize(const char* templatePath)
{
    Release();
    engine = LoadEngine(templatePath);
    return engine != nullptr;
}

void CDocOCR::Release()
{
    if (!engine)
        return;
    engine->Release();
    delete engine;
    engine = nullptr;
}

std::string JoinTextBlocks(const std::vector<OcrTextBlock>& blocks)
{
    OcrList<OcrTextBlock> list;
    for (const OcrTextBlock& b : blocks)
        list.Insert(list.count, b);
    list.Sort(CompareReadingOrder);
    std::vector<OcrTextBlock> order;
    for (const auto* n = list.head; n; n = n->next)
        order.push_back(n->value);
    KeepRowsTogether(order);
    std::string text;
    const OcrTextBlock* previous = nullptr;
    for (const OcrTextBlock& block : order) {
        if (previous)
            text += block.y + block.height / 2 < previous->y + previous->height || CentreInRows(block, *previous)
                        ? kRegionGap
                        : "\r\n";
        text += block.text;
        previous = &block;
    }
    return text;
}

bool CDocOCR::Recognize(cv::Mat image, OcrProgressCallback callback, bool binary, std::string& text)
{
    if (!engine)
        return false;
    // Joined in the prepared page's level lines: a turned page's regions,
    // boxed on the picture, overlap their neighbours' rows.
    PreparedPage page;
    std::vector<OcrTextBlock> blocks;
    if (!ReadPage(image, callback, binary, page, blocks))
        return false;
    text = JoinTextBlocks(blocks);
    return !blocks.empty();
}

bool CDocOCR::RecognizeBlocks(cv::Mat image, OcrProgressCallback callback, std::vector<OcrTextBlock>& blocks,
                              bool binary)
{
    PreparedPage page;
    if (!ReadPage(image, callback, binary, page, blocks))
        return false;
    for (OcrTextBlock& block : blocks) {
        const cv::Rect r = ToPageRect(cv::Rect(block.x, block.y, block.width, block.height), page);
        block.x = r.x;
        block.y = r.y;
        block.width = r.width;
        block.height = r.height;
    }
    return true;
}

bool CDocOCR::ReadPage(const cv::Mat& image, OcrProgressCallback callback, bool binary, PreparedPage& page,
                       std::vector<OcrTextBlock>& blocks)
{
    if (image.empty() || !engine)
        return false;
    if (Report(callback, 0.0, "图像预处理"))
        return false;
    // A picture already black on white is read as it is; any other is
    // prepared once (paper found, levelled, evened out, scaled, grey).
    if (binary) {
        page = PreparedPage();
        page.grey = GreyPage(image);
        page.size = image.size();
    } else {
        page = PreparePage(image);
    }
    std::vector<cv::Mat> regions;
    std::vector<cv::Rect> rects;
    std::vector<bool> alone;
    const int textHeight = binary ? EstimateTextHeight(page.grey) : int(std::lround(page.textHeight * page.scale));
    FindPageRegions(page.grey, binary, regions, rects, textHeight, &alone);
    if (Report(callback, kPreparedFraction, "完成图像预处理，开始字符识别"))
        return false;
    blocks.clear();
    std::vector<LineOfCharacters> lines;
    std::vector<cv::Rect> places;
    const size_t n = regions.size();
    for (size_t i = 0; i < n; ++i) {
        RegionReading read = ReadRegion(regions[i], 255 - page.grey(rects[i]), alone[i]);
        if (read.isText) {
            lines.push_back(std::move(read.line));
            places.push_back(rects[i]);
        }
        if (callback) {
            const double p = kPreparedFraction + (1.0 - kPreparedFraction) * double(i + 1) / double(n);
            char message[256];
            std::snprintf(message, sizeof message, "字符识别中，识别处理已经完成%.3f%%", p * 100.0);
            if (Report(callback, p, message))
                return false;
        }
    }
    ChooseOnPage(lines, places);
    for (size_t k = 0; k < lines.size(); ++k) {
        const auto [before, after] = LettersBeside(lines, places, k);
        blocks.push_back({ChooseReadingsByNeighbours(lines[k].characters, lines[k].metrics, before, after),
                          places[k].x, places[k].y, places[k].width, places[k].height});
    }
    return true;
}

void CDocOCR::FindPageRegions(const cv::Mat& grey, bool binary, std::vector<cv::Mat>& regions,
                              std::vector<cv::Rect>& rects, int textHeight, std::vector<bool>* alone) const
{
    cv::Mat textMask, strokeMask;
    if (binary) {
        textMask = strokeMask = grey;
    } else {
        cv::Mat strokes;
        textMask = TextMask(grey, thresholdC, &strokes);
        cv::adaptiveThreshold(strokes, strokeMask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY,
                              kStrokeBlock, thresholdC);
    }
    // Ruling lines, then the blobs they no longer join (a logo, a QR
    // code), are no text: out of both masks before regions are found.
    const auto takeOut = [&](const auto& things, auto remove) {
        if (things.empty())
            return;
        if (binary && textMask.data == grey.data) {
            textMask = grey.clone();
            strokeMask = textMask;
        }
        remove(textMask, things, textHeight);
        if (!binary)
            remove(strokeMask, things, textHeight);
    };
    takeOut(FindRulingLines(textMask, textHeight), RemoveRulingLines);
    takeOut(FindInkBlobs(textMask, textHeight), RemoveInkBlobs);
    regions.clear();
    rects.clear();
    FindTextRegions(strokeMask, textMask, regions, rects, alone);
    // A region far flatter than the page's print (a sliver of a band's edge
    // left along the frame, a rule's remnant) holds no line of text, however
    // many boxes its specks make.
    const int height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    for (size_t i = regions.size(); i-- > 0;) {
        if (rects[i].height >= kFlattestLine * height)
            continue;
        regions.erase(regions.begin() + std::ptrdiff_t(i));
        rects.erase(rects.begin() + std::ptrdiff_t(i));
        if (alone)
            alone->erase(alone->begin() + std::ptrdiff_t(i));
    }
    // A region no wider than two characters of the print and about as tall
    // holds a character or two alone, wherever it was found (a table's
    // cell, a paragraph's last characters on a line of their own): a Kai
    // four there is wider than its own height allows one box.
    if (!alone)
        return;
    for (size_t i = 0; i < regions.size(); ++i) {
        const cv::Rect extent = cv::boundingRect(regions[i]);
        if (extent.width <= kShortRegion * height && extent.height >= kLoneCharacterHeight * height)
            (*alone)[i] = true;
    }
}

cv::Mat CDocOCR::TextMask(const cv::Mat& grey, int32_t thresholdC, cv::Mat* strokes)
{
    cv::Mat mask;
    if (grey.empty())
        return mask;
    const cv::Mat page = GreyPage(grey);
    cv::adaptiveThreshold(page, mask, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kTextBlock, thresholdC);
    const cv::Mat thin = EnhanceStrokes(page, kStrokeWidth);
    mask.setTo(0, thin < 255 - kThinStrokeContrast);
    if (strokes)
        *strokes = thin;
    return mask;
}

cv::Mat CDocOCR::EnhanceStrokes(cv::Mat grey, int strokeWidth)
{
    if (grey.empty())
        return cv::Mat();
    const cv::Mat ink = 255 - GreyPage(grey);
    const int w = std::max(strokeWidth, 1);
    // Pixels beyond the image read as 255, which drops their pair from the
    // minimum just as skipping it would.
    cv::Mat padded;
    cv::copyMakeBorder(ink, padded, w, w, w, w, cv::BORDER_CONSTANT, cv::Scalar(255));
    const cv::Rect inside(w, w, ink.cols, ink.rows);
    const auto shifted = [&](int s, cv::Point d) { return padded(inside + cv::Point(s * d.x, s * d.y)); };
    cv::Mat response = cv::Mat::zeros(ink.size(), CV_8UC1), m, pair, r;
    for (const cv::Point d : {cv::Point(1, 0), cv::Point(1, -1), cv::Point(0, -1), cv::Point(-1, -1)}) {
        m = cv::Mat(ink.size(), CV_8UC1, cv::Scalar(255));
        for (int k = 0; k < w; ++k) {
            cv::max(shifted(k + 1 - w, d), shifted(k + 1, d), pair);
            cv::min(m, pair, m);
        }
        cv::subtract(ink, m, r);  // saturates: only positive responses stay
        cv::max(response, r, response);
    }
    // The outer frame is not filtered.
    response.row(0).setTo(0);
    response.row(response.rows - 1).setTo(0);
    response.col(0).setTo(0);
    response.col(response.cols - 1).setTo(0);
    return 255 - response;
}

void CDocOCR::FindTextRegions(cv::Mat strokeMask, cv::Mat textMask, std::vector<cv::Mat>& regions,
                              std::vector<cv::Rect>& rects, std::vector<bool>* alone)
{
    if (alone)
        alone->clear();
    if (strokeMask.empty())
        return;
    regions.clear();
    const cv::Mat text = 255 - textMask;
    const std::vector<std::vector<cv::Point>> groups = JoinStrokeBoxes(255 - strokeMask, text);
    PageGroups page(groups, text.size());
    page.JoinRulesToLines();
    page.JoinStackedParts();
    page.JoinLinesWithin();
    page.JoinMarksToLines();
    page.GatherLoneMarks();
    page.KeepLoneCharacters();
    for (const size_t i : page.regionsOf) {
        const cv::Rect grown = page.RegionRect(i);
        cv::Mat mask = cv::Mat::zeros(grown.size(), CV_8UC1);
        const auto fill = [&](size_t k) {
            cv::drawContours(mask, groups, int(k), cv::Scalar(255), cv::FILLED, cv::LINE_8, cv::noArray(), INT_MAX,
                             -grown.tl());
        };
        fill(i);
        for (const size_t m : page.members[i])
            fill(m);
        for (const cv::Rect& bridge : page.bridges[i])
            cv::rectangle(mask, bridge - grown.tl(), cv::Scalar(255), cv::FILLED);
        FillColumns(mask);
        cv::Mat region;
        cv::bitwise_and(text(grown), mask, region);
        regions.push_back(region);
        rects.push_back(grown);
        if (alone)
            alone->push_back(page.lone[i]);
    }
}

bool CDocOCR::RecognizeRegion(cv::Mat regionMask, std::string& text, cv::Mat regionInk)
{
    if (regionMask.empty() || !engine)
        return false;
    RegionReading read = ReadRegion(regionMask, regionInk);
    if (!read.found)
        return false;
    std::vector<LineOfCharacters> lines{std::move(read.line)};
    ChooseOnPage(lines, {});
    text = ChooseReadingsByNeighbours(lines[0].characters, lines[0].metrics);
    return true;
}

CDocOCR::RegionReading CDocOCR::ReadRegion(cv::Mat regionMask, cv::Mat regionInk, bool alone)
{
    RegionReading read;
    if (regionMask.empty() || !engine)
        return read;
    std::vector<OcrCandidateBox> boxes;
    std::vector<OcrAnswers> answers;
    LineMetrics& line = read.line.metrics;
    CharacterCandidates candidates(engine, acceptThreshold, candidateCount);
    candidates.BuildCandidates(regionMask, boxes, regionInk, &answers, &line, alone);
    if (boxes.empty())
        return read;
    read.found = true;
    std::vector<CharacterReading>& characters = read.line.characters;
    std::vector<size_t> readBoxes;
    size_t rejected = 0, marks = 0;
    int right = -1;
    for (const PathStep& step : DecodeBestPath(boxes)) {
        const OcrCandidateBox& b = boxes[step.box];
        if (step.text == " ") {
            ++rejected;
            continue;
        }
        CharacterReading c;
        c.label = step.text;
        c.box = cv::Rect(b.x, b.y, b.width, b.height);
        c.spaceBefore = right >= 0 && b.x - right > kWordGap * line.charHeight;
        c.alike = AlikeReadings(answers[step.box], c.box, line);
        c.tied = TiedReadings(answers[step.box], c.box, line);
        c.chinese = ChineseOfALetter(answers[step.box], c.box, line);
        right = b.x + b.width;
        marks += IsMark(c.label);
        characters.push_back(std::move(c));
        readBoxes.push_back(step.box);
    }
    // A C's box joined with the box before it, after a digit: a face's
    // degree Celsius sign drawn narrow is read as a ring and a C
    // (DegreeSignsAfterDigits). Such a box may be wider than any candidate.
    for (size_t k = 1; k + 1 < readBoxes.size(); ++k) {
        if (std::toupper(Ascii0(characters[k + 1].label)) != 'C' ||
            !std::isdigit(static_cast<unsigned char>(Ascii0(characters[k - 1].label))))
            continue;
        const OcrCandidateBox& a = boxes[readBoxes[k]];
        const OcrCandidateBox& b = boxes[readBoxes[k + 1]];
        const cv::Rect joined = cv::Rect(a.x, a.y, a.width, a.height) | cv::Rect(b.x, b.y, b.width, b.height);
        const OcrAnswers both = candidates.ReadBox(regionMask, regionInk, joined, line);
        if (!both.empty() && both[0].fits)
            characters[k].withNext = both[0].label;
    }
    // A line's width of rejects and marks alone (a desk's grain, a border,
    // the speckle of a shadow) is no text; a mark alone on its line is.
    const bool wide = regionMask.cols >= kShortestLine * line.charHeight;
    read.isText = !wide || (rejected + marks) * kMostlyNoise <= (characters.size() + rejected) * (kMostlyNoise - 1);
    return read;
}
