// Character candidates: the column profile, its segments, cuts and partings
// of glyphs, and every run of segments read as a box.
#include "ocr/recognise/CharacterCandidates.h"

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/OpenCvAdapters.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/recognise/OpenReadings.h"

namespace {

// The usual widest candidate, in character heights. A wider box, up to
// kWidestPerHeight (a wide character whose last part stands apart, a dot
// or a stroke beside it) or in a region holding a character or two alone as
// wide as its ink, stands when it reads no further off than kSureWideBox.
constexpr double kMaxWidthPerHeight = 1.2;
constexpr double kWidestPerHeight = 1.35;
// A full-width wave (the tilde) is an em wide: in a line of digits alone,
// whose height is about 0.7 of an em, over 1.4 of the line's height. A box
// no higher than kFlatBox of the line may be this wide.
constexpr double kWidestWave = 1.6;
constexpr double kFlatBox = 0.5;
// A box read this near or nearer reads surely as one character: wider than
// the usual width, or over two bars.
constexpr double kSureWideBox = 0.1;
// Ink this share of a box's darkest, across a gap, is a stroke.
constexpr double kFaintBridge = 0.2;
// The contour height taken as the character height: index count / this.
constexpr size_t kHeightRankDivisor = 8;
// Answers asked of the classifier per candidate, whatever the caller's count,
// so that answers the box cannot hold can give way.
constexpr int kAnswersForTheBox = 20;
// The character height by contour rank reads a short line low: its few
// Chinese characters break into small contours (dots, radicals), and a
// point then measures as a round letter. Look-alikes are measured against
// at least this share of the line's ink extent.
constexpr double kExtentShare = 0.9;
// A region whose ink spans less than this share of its rows holds a mark
// alone on its line, measured by the region's rows.
constexpr double kLoneMarkShare = 0.6;
// Glyphs that touch (two narrow glyphs blurred together) make one segment
// that reads as nothing. Such a segment at least this share of the
// character height wide is cut in two; a lone letter narrower is never cut,
// and the whole stays a candidate.
constexpr double kCutWidth = 0.6;
// A segment that wide read no nearer than this may be glyphs that touch
// (bold letters blurred together): cut where both pieces read nearer than
// kSurePiece, the whole staying a candidate.
constexpr double kWeakRead = 0.2;
constexpr double kSurePiece = 0.1;
// Glyphs that stand apart may share this share of the character height in
// columns (at least kMostShared columns), one's arm over the other's end.
constexpr double kSharedShare = 0.1;
constexpr int kMostShared = 2;
// A box of fewer pixels than this share of a character's square is a
// speck (a camera's grain, a pixel or two left of a band), read as nothing
// however near a bar or a mark reads: the smallest point runs about three
// pixels square at 22 px, a share of 0.02; a sliver a pixel wide (a
// stroke's end broken off) about 0.006.
constexpr double kSpeckArea = 0.008;
// A mark beside a glyph (a point, a comma, a quote) is lower than this share
// of the line's height and lies in its top or bottom kMarkRows.
constexpr double kMarkPiece = 0.42;
constexpr double kMarkRows = 0.25;
// A mark stands an empty column or more from its glyph; ink in the next
// column, sharing no row, is a hairline faded out of the mask (a serif's).
constexpr int kMarkGap = 1;

struct Segments {
    std::vector<int> starts, ends;
};

Segments ListSegments(const std::vector<int>& profile)
{
    Segments s;
    const int n = int(profile.size());
    for (int c = 0; c < n;) {
        if (profile[size_t(c)] == 0) {
            ++c;
            continue;
        }
        const int start = c;
        while (c < n && profile[size_t(c)] != 0)
            ++c;
        s.starts.push_back(start);
        s.ends.push_back(c - 1);
    }
    return s;
}

// Rows of ink per column pair (c, c + 1); the last column 0.
std::vector<int> ColumnProfile(const cv::Mat& mask)
{
    std::vector<int> profile(size_t(mask.cols), 0);
    for (int r = 0; r < mask.rows; ++r) {
        const uint8_t* row = mask.ptr<uint8_t>(r);
        for (int c = 0; c + 1 < mask.cols; ++c)
            if (row[c] && row[c + 1])
                ++profile[size_t(c)];
    }
    return profile;
}

// Clears the weakest column of every segment at least maxW wide until none is.
void SplitWideSegments(std::vector<int>& profile, int maxW)
{
    while (true) {
        const Segments s = ListSegments(profile);
        bool split = false;
        for (size_t i = 0; i < s.starts.size(); ++i) {
            if (s.ends[i] - s.starts[i] + 1 < maxW)
                continue;
            // Of equally weak columns the one nearest the middle: a rule
            // or a bar as strong everywhere is halved, not eaten from its
            // left end a column at a time.
            const int middle = (s.starts[i] + s.ends[i]) / 2;
            int cut = s.starts[i];
            for (int c = s.starts[i]; c <= s.ends[i]; ++c)
                if (profile[size_t(c)] < profile[size_t(cut)] ||
                    (profile[size_t(c)] == profile[size_t(cut)] && std::abs(c - middle) < std::abs(cut - middle)))
                    cut = c;
            profile[size_t(cut)] = 0;
            split = true;
        }
        if (!split)
            return;
    }
}

// The box of the mask's ink in columns [x, x + width); empty without ink.
cv::Rect InkInColumns(const cv::Mat& mask, int x, int width)
{
    int top = -1, bottom = -1;
    for (int r = 0; r < mask.rows; ++r) {
        const uint8_t* row = mask.ptr<uint8_t>(r) + x;
        if (std::any_of(row, row + width, [](uint8_t v) { return v != 0; })) {
            if (top < 0)
                top = r;
            bottom = r;
        }
    }
    return top < 0 ? cv::Rect() : cv::Rect(x, top, width, bottom - top + 1);
}

// Whether the ink of columns [first, last] stands in pieces side by side,
// an empty column between (gaps: the column profile before splitting), one
// of them a mark's: lower than kMarkPiece of the line's height and in the
// top or bottom kMarkRows of its rows (a stroke and a point, a letter and a
// quote), kMarkGap empty columns or more from its neighbour. Two tall
// pieces, a short one in the middle rows, or one in the next column, may be
// one letter broken where a hairline faded (a bold serif face's).
bool MarkApart(const cv::Mat& mask, const std::vector<int>& gaps, int first, int last, const LineMetrics& line)
{
    const int rows = std::max(1, line.bottom - line.top);
    // The pieces' boxes, split where no row's ink pairs with the next column.
    std::vector<cv::Rect> pieces;
    int from = first;
    for (int x = first; x <= last; ++x) {
        if (x < last && gaps[size_t(x)] != 0)
            continue;
        if (from == first && x == last)
            return false;  // one piece
        cv::Mat ink;
        cv::findNonZero(mask(cv::Range::all(), cv::Range(from, x + 1)), ink);
        if (!ink.empty())
            pieces.push_back(cv::boundingRect(ink) + cv::Point(from, 0));
        from = x + 1;
    }
    for (size_t k = 0; k < pieces.size() && pieces.size() > 1; ++k) {
        const cv::Rect& piece = pieces[k];
        const double centre = (piece.y + piece.height / 2.0 - line.top) / rows;
        const int gap = std::min(k > 0 ? piece.x - pieces[k - 1].br().x : INT_MAX,
                                 k + 1 < pieces.size() ? pieces[k + 1].x - piece.br().x : INT_MAX);
        if (piece.height < kMarkPiece * line.charHeight && (centre < kMarkRows || centre > 1.0 - kMarkRows) &&
            gap >= kMarkGap)
            return true;
    }
    return false;
}

// The largest extent (width or height) of a connected piece of the mask.
int LargestPiece(const cv::Mat& mask)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int i = 1; i < n; ++i)
        largest = std::max({largest, stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)});
    return largest;
}

bool IsBarAnswer(const OcrAnswers& answers)
{
    return !answers.empty() && IsStrokeShape(answers[0].label);
}

// Whether faint ink crosses every column between two segments: a stroke too
// light for the mask, not paper between two characters.
bool FaintInkBridges(const cv::Mat& regionInk, const cv::Rect& box, int from, int to)
{
    if (regionInk.empty() || to <= from)
        return false;
    double strongest = 0.0;
    cv::minMaxLoc(regionInk(box), nullptr, &strongest);
    for (int x = from; x < to; ++x) {
        double column = 0.0;
        cv::minMaxLoc(regionInk(cv::Rect(x, box.y, 1, box.height)), nullptr, &column);
        if (column < kFaintBridge * strongest)
            return false;
    }
    return true;
}

// Two bars side by side, faint ink between them, whose box reads surely as
// one letter are its strokes (a letter whose thin bar fell out of the mask,
// read as two bars): the bars alone leave the lattice. The boxes from
// first on are the region's, each with its first and last segment and its
// answers.
void DropBarsOfALetter(std::vector<OcrCandidateBox>& boxes, size_t first,
                       const std::vector<std::array<size_t, 2>>& spans, std::vector<OcrAnswers>& read,
                       const cv::Mat& regionInk)
{
    std::vector<bool> drop(spans.size(), false);
    const auto single = [&](size_t segment) {
        for (size_t k = 0; k < spans.size(); ++k)
            if (spans[k][0] == segment && spans[k][1] == segment)
                return k;
        return spans.size();
    };
    for (size_t b = 0; b < spans.size(); ++b) {
        if (spans[b][1] != spans[b][0] + 1 || read[b].empty() || !read[b][0].fits ||
            read[b][0].distance > kSureWideBox || IsBarAnswer(read[b]) ||
            ScriptOf(read[b][0].label) != Script::Latin)
            continue;
        const size_t left = single(spans[b][0]), right = single(spans[b][1]);
        if (left == spans.size() || right == spans.size() || !IsBarAnswer(read[left]) || !IsBarAnswer(read[right]))
            continue;
        const OcrCandidateBox& l = boxes[first + left];
        const OcrCandidateBox& r = boxes[first + right];
        const OcrCandidateBox& whole = boxes[first + b];
        if (!FaintInkBridges(regionInk, cv::Rect(whole.x, whole.y, whole.width, whole.height), l.x + l.width, r.x))
            continue;
        drop[left] = drop[right] = true;
    }
    for (size_t k = spans.size(); k-- > 0;)
        if (drop[k]) {
            boxes.erase(boxes.begin() + std::ptrdiff_t(first + k));
            read.erase(read.begin() + std::ptrdiff_t(k));
        }
}

// The line's rows and character height, from the region's mask before
// candidates change it and its rank height: look-alikes are told apart by
// their boxes against them. inkWidth: the width of the region's ink.
LineMetrics MeasureLine(const cv::Mat& regionMask, int height, int& inkWidth)
{
    LineMetrics line;
    line.charHeight = height;
    std::vector<cv::Point> ink;
    cv::findNonZero(regionMask, ink);
    const cv::Rect extent = cv::boundingRect(ink);
    line.top = extent.y;
    line.bottom = extent.y + extent.height - 1;
    line.charHeight = std::max(height, int(kExtentShare * extent.height));
    // A region much taller than its ink holds a mark alone on its line,
    // its rows those of the line.
    const int rows = regionMask.rows - 2;
    if (extent.height < kLoneMarkShare * rows) {
        line.top = 1;
        line.bottom = rows;
        line.charHeight = std::max(height, int(kExtentShare * rows));
    }
    inkWidth = extent.width;
    return line;
}

// The widths a candidate box may take in a line, in columns.
struct BoxWidths {
    int usual = 0;   // wider stands only when read surely
    int widest = 0;  // wider only a flat wave
    int wave = 0;    // the widest wave
};

// Widths by the line's height, not the rank height alone: a short line's
// would keep a character with a left radical from ever being one box.
// oneBoxWidth: the ink's width in a region of a character or two alone,
// else 0.
BoxWidths WidthsFor(const LineMetrics& line, int oneBoxWidth)
{
    BoxWidths w;
    w.usual = int(line.charHeight * kMaxWidthPerHeight);
    w.widest = std::max(int(line.charHeight * kWidestPerHeight), oneBoxWidth);
    w.wave = int(line.charHeight * kWidestWave);
    return w;
}

// The pieces of one segment's ink that are no specks, found on its columns
// alone: labels and stats by column from the segment's first.
struct SegmentPieces {
    cv::Mat labels, stats;
    int count = 0;            // labels, the paper's included
    std::vector<int> pieces;  // their labels, by their left column
    int Left(int k) const { return stats.at<int>(k, cv::CC_STAT_LEFT); }
    int Right(int k) const { return Left(k) + stats.at<int>(k, cv::CC_STAT_WIDTH) - 1; }
};

SegmentPieces PiecesOf(const cv::Mat& segmentMask, const LineMetrics& line)
{
    SegmentPieces p;
    cv::Mat centroids;
    p.count = cv::connectedComponentsWithStats(segmentMask, p.labels, p.stats, centroids, 8, CV_32S);
    for (int k = 1; k < p.count; ++k)
        if (p.stats.at<int>(k, cv::CC_STAT_AREA) >= kSpeckArea * line.charHeight * line.charHeight)
            p.pieces.push_back(k);
    std::sort(p.pieces.begin(), p.pieces.end(), [&](int a, int b) { return p.Left(a) < p.Left(b); });
    return p;
}

// The columns of the pieces before split and of the rest, by column from
// the segment's first: {left start, left end, right start, right end}.
std::array<int, 4> SidesAt(const SegmentPieces& p, size_t split, int width)
{
    int leftEnd = 0, rightStart = width, leftStart = width, rightEnd = 0;
    for (size_t k = 0; k < p.pieces.size(); ++k) {
        if (k < split) {
            leftEnd = std::max(leftEnd, p.Right(p.pieces[k]));
            leftStart = std::min(leftStart, p.Left(p.pieces[k]));
        } else {
            rightStart = std::min(rightStart, p.Left(p.pieces[k]));
            rightEnd = std::max(rightEnd, p.Right(p.pieces[k]));
        }
    }
    return {leftStart, leftEnd, rightStart, rightEnd};
}

// A copy of the region's mask without the giving side's ink in segment
// columns [from, to]; the segment starts at column start.
cv::Mat WithoutSharedColumns(const cv::Mat& regionMask, const SegmentPieces& p, size_t split, bool leftGives,
                             int start, int from, int to)
{
    std::vector<bool> gives(size_t(p.count), false);  // by label
    for (size_t k = 0; k < p.pieces.size(); ++k)
        gives[size_t(p.pieces[k])] = (k < split) == leftGives;
    cv::Mat trial = regionMask.clone();
    for (int r = 0; r < p.labels.rows; ++r)
        for (int x = from; x <= to; ++x)
            if (gives[size_t(p.labels.at<int>(r, x))])
                trial.at<uint8_t>(r, start + x) = 0;
    return trial;
}

} // namespace

CharacterCandidates::CharacterCandidates(COCREngine* engine, double acceptThreshold, int candidateCount)
    : m_engine(engine), m_acceptThreshold(acceptThreshold), m_candidateCount(candidateCount)
{
}

bool CharacterCandidates::EstimateCharHeight(cv::Mat mask, int& height)
{
    height = 0;
    if (mask.empty())
        return false;
    std::vector<std::vector<cv::Point>> contours;
    FindContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    if (contours.empty())
        return false;
    std::vector<int> heights;
    for (const auto& c : contours)
        heights.push_back(cv::boundingRect(c).height);
    std::sort(heights.begin(), heights.end(), std::greater<int>());
    height = heights[heights.size() / kHeightRankDivisor];
    return true;
}

cv::Mat CharacterCandidates::PrepareCharacterImage(cv::Mat maskCrop, cv::Mat inkCrop)
{
    if (maskCrop.empty() || inkCrop.empty())
        return cv::Mat();
    if (maskCrop.channels() > 1)
        cv::cvtColor(maskCrop, maskCrop, cv::COLOR_RGB2GRAY);
    if (inkCrop.channels() > 1)
        cv::cvtColor(inkCrop, inkCrop, cv::COLOR_RGB2GRAY);
    // In place on the window: without BORDER_ISOLATED the dilation reads the
    // region pixels just outside it; beyond the region the border is 0.
    cv::dilate(maskCrop, maskCrop, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)), cv::Point(-1, -1), 1,
               cv::BORDER_CONSTANT, cv::Scalar(0));
    cv::bitwise_and(maskCrop, inkCrop, maskCrop);
    return maskCrop;
}

bool CharacterCandidates::RecognizeCharacter(const cv::Mat& image, int candidates, std::string& labels,
                                             std::vector<double>& distances)
{
    return RecognizeWithEngine(m_engine, image, candidates, labels, distances);
}

OcrAnswers CharacterCandidates::ReadBox(cv::Mat regionMask, cv::Mat regionInk, const cv::Rect& rect,
                                        const LineMetrics& line, bool apart)
{
    // Read with the column right of the box: a segment ends at the last
    // column whose ink pairs with the next one, so that next column, the
    // right edge of the box's last stroke, lies outside it; the template's
    // samples hold their whole ink. The box itself, for every measure of
    // it, stays as the segments give it.
    const cv::Rect read = rect.br().x < regionMask.cols ? InkInColumns(regionMask, rect.x, rect.width + 1) : rect;
    // Prepared on a copy of its own window (and the pixels just around,
    // which the dilation reads), as the template's samples were: dilated
    // once. Prepared in place, the mask would grow with every box read
    // before, and later boxes would be read fatter and measured taller.
    BoxReading fresh;
    BoxReading& reading =
        m_boxReadings ? (*m_boxReadings)[{read.x, read.y, read.width, read.height}] : fresh;
    if (!reading.read) {
        const cv::Rect around =
            (read - cv::Point(1, 1) + cv::Size(2, 2)) & cv::Rect(0, 0, regionMask.cols, regionMask.rows);
        cv::Mat window = regionMask(around).clone();
        const cv::Mat image = PrepareCharacterImage(window(read - around.tl()), regionInk(read));
        // A few more answers than asked, so that one the box cannot be (a
        // Chinese character for a digit's narrow box) gives way to the next.
        const int asked = std::max(m_candidateCount, kAnswersForTheBox);
        if (!RecognizeCharacter(image, asked, reading.labels, reading.distances))
            reading.distances.clear();
        reading.read = true;
    }
    const std::string& labels = reading.labels;
    const std::vector<double>& distances = reading.distances;
    if (distances.empty())
        return {};
    const int piece = LargestPiece(regionMask(rect));
    OcrAnswers answers, unfit;
    for (size_t k = 0; k < distances.size() && labels.size() >= 2 * k + 2; ++k) {
        const std::string label = labels.substr(2 * k, 2);
        const std::string inBox = AnswerInBox(label, rect, line);
        const bool fits = BoxCanHold(inBox, rect, line, piece, apart, distances[k]);
        // Weighed on its class's scale: a class that holds a mark and a
        // letter of one shape has distances that are not a letter's.
        (fits ? answers : unfit).push_back({inBox, CalibratedDistance(label, distances[k], rect, line), fits});
    }
    std::stable_sort(answers.begin(), answers.end(),
                     [](const OcrAnswer& a, const OcrAnswer& b) { return a.distance < b.distance; });
    answers.insert(answers.end(), unfit.begin(), unfit.end());
    return answers;
}

void CharacterCandidates::ForWeakWideSegments(const cv::Mat& regionMask, const cv::Mat& regionInk,
                                              const LineMetrics& line, const std::vector<int>& profile,
                                              const std::function<void(int, int, const OcrAnswers&)>& each)
{
    const Segments s = ListSegments(profile);
    for (size_t i = 0; i < s.starts.size(); ++i) {
        const int w = s.ends[i] - s.starts[i] + 1;
        if (w < kCutWidth * line.charHeight)
            continue;
        const cv::Rect rect = InkInColumns(regionMask, s.starts[i], w);
        if (rect.empty())
            continue;
        const OcrAnswers answers = ReadBox(regionMask, regionInk, rect, line);
        if (answers.empty() || (answers[0].distance >= kWeakRead && !SmallMarkStands(answers[0].label, rect, line)))
            each(s.starts[i], s.ends[i], answers);
    }
}

void CharacterCandidates::CutTouchingGlyphs(const cv::Mat& regionMask, const cv::Mat& regionInk,
                                            const LineMetrics& line, std::vector<int>& profile)
{
    ForWeakWideSegments(regionMask, regionInk, line, profile, [&](int start, int end, const OcrAnswers& answers) {
        const int w = end - start + 1;
        // The weakest column of its middle half, where two touching glyphs
        // meet; a blot as strong everywhere is one thing.
        const auto first = profile.begin() + start + w / 4, last = profile.begin() + end + 1 - w / 4;
        const int strongest = *std::max_element(profile.begin() + start, profile.begin() + end + 1);
        if (first >= last)
            return;
        const auto weakest = std::min_element(first, last);
        if (*weakest * 2 >= strongest)
            return;
        const bool read = !answers.empty() && answers[0].distance < m_acceptThreshold;
        if (read) {
            // Read, if weakly: cut only where both pieces are sure glyphs of
            // their own (two bold letters that touch, read as one Chinese
            // character); a Chinese character's parts (a light stroke and
            // the frame beside it) are not both.
            const int cut = int(weakest - profile.begin());
            const cv::Rect left = InkInColumns(regionMask, start, cut - start);
            const cv::Rect right = InkInColumns(regionMask, cut + 1, end - cut);
            if (left.empty() || right.empty())
                return;
            const auto sure = [&](const cv::Rect& piece) {
                const auto a = ReadBox(regionMask, regionInk, piece, line);
                return !a.empty() && a[0].fits && a[0].distance < kSurePiece;
            };
            if (!sure(left) || !sure(right))
                return;
        }
        *weakest = 0;
    });
}

bool CharacterCandidates::PartsReadSurely(const cv::Mat& trial, const cv::Mat& regionInk, const LineMetrics& line,
                                          int start, const std::array<int, 4>& sides)
{
    // Read on the trial mask apart from the region's memo, which holds
    // readings of the mask as it is.
    auto* const memo = m_boxReadings;
    m_boxReadings = nullptr;
    const auto sure = [&](int x0, int x1) {
        const cv::Rect piece = InkInColumns(trial, start + x0, x1 - x0 + 1);
        if (piece.empty())
            return false;
        const auto a = ReadBox(trial, regionInk, piece, line);
        return !a.empty() && a[0].fits && a[0].distance < kSurePiece;
    };
    const bool parted = sure(sides[0], sides[1]) && sure(sides[2], sides[3]);
    m_boxReadings = memo;
    return parted;
}

void CharacterCandidates::SeparateOverlappingGlyphs(cv::Mat& regionMask, const cv::Mat& regionInk,
                                                    const LineMetrics& line, std::vector<int>& profile)
{
    ForWeakWideSegments(regionMask, regionInk, line, profile, [&](int start, int end, const OcrAnswers&) {
        const int w = end - start + 1;
        const SegmentPieces p = PiecesOf(regionMask(cv::Rect(start, 0, w, regionMask.rows)), line);
        if (p.pieces.size() < 2)
            return;
        const int most = std::max(kMostShared, int(kSharedShare * line.charHeight));
        for (size_t split = 1; split < p.pieces.size(); ++split) {
            const auto [leftStart, leftEnd, rightStart, rightEnd] = SidesAt(p, split, w);
            const int shared = leftEnd - rightStart + 1;
            if (shared < 1 || shared > most)
                continue;
            // The wider side gives up its ink in the shared columns and the
            // one beside them, so that an empty column parts the two.
            const bool leftGives = leftEnd - leftStart >= rightEnd - rightStart;
            const int from = leftGives ? rightStart - 1 : rightStart, to = leftGives ? leftEnd : leftEnd + 1;
            if (from <= leftStart || to >= rightEnd)
                continue;
            const cv::Mat trial = WithoutSharedColumns(regionMask, p, split, leftGives, start, from, to);
            const std::array<int, 4> sides = leftGives ? std::array<int, 4>{leftStart, from - 1, from + 1, rightEnd}
                                                       : std::array<int, 4>{leftStart, to - 1, to + 1, rightEnd};
            if (!PartsReadSurely(trial, regionInk, line, start, sides))
                continue;
            regionMask = trial;
            const std::vector<int> fresh = ColumnProfile(regionMask);
            std::copy(fresh.begin() + start, fresh.begin() + end + 1, profile.begin() + start);
            break;
        }
    });
}

void CharacterCandidates::AddReadings(const OcrAnswers& answers, bool speck, const cv::Rect& rect,
                                      const LineMetrics& line, OcrCandidateBox& box) const
{
    if (speck) {
        box.alternatives.Insert(0, {OcrString(" "), std::max(0.0, 1.0 - m_acceptThreshold)});
    } else if (answers[0].distance < m_acceptThreshold) {
        for (int k = 0; k < m_candidateCount && size_t(k) < answers.size(); ++k) {
            const std::string picked = PickLookAlike(answers[size_t(k)].label, rect, line);
            box.alternatives.Insert(box.alternatives.count,
                                    {OcrString(picked.c_str()), std::max(0.0, 1.0 - answers[size_t(k)].distance)});
        }
        // The line's script chooses where the classifier cannot.
        const size_t other = OtherScriptAnswer(answers);
        if (other >= size_t(m_candidateCount)) {
            const std::string picked = PickLookAlike(answers[other].label, rect, line);
            box.alternatives.Insert(box.alternatives.count,
                                    {OcrString(picked.c_str()), std::max(0.0, 1.0 - answers[other].distance)});
        }
    } else if (SmallMarkStands(answers[0].label, rect, line)) {
        // Weighed as the placeholder would be: only the text changes.
        const std::string picked = PickLookAlike(answers[0].label, rect, line);
        box.alternatives.Insert(0, {OcrString(picked.c_str()), std::max(0.0, 1.0 - m_acceptThreshold)});
    } else {
        box.alternatives.Insert(0, {OcrString(" "), std::max(0.0, 1.0 - m_acceptThreshold)});
    }
}

bool CharacterCandidates::ReadCandidate(const cv::Mat& regionMask, const cv::Mat& regionInk,
                                        const std::vector<int>& gaps, int first, int last, const LineMetrics& line,
                                        int oneBoxWidth, OcrCandidateBox& box, OcrAnswers& answers)
{
    const BoxWidths widths = WidthsFor(line, oneBoxWidth);
    const int w = last - first + 1;
    const cv::Rect rect = InkInColumns(regionMask, first, w);
    if (rect.empty())
        return false;
    const bool flat = rect.height <= kFlatBox * line.charHeight;
    if (w > widths.widest && !flat)
        return false;
    const bool apart = MarkApart(regionMask, gaps, first, last, line);
    const bool speck = double(rect.area()) < kSpeckArea * line.charHeight * line.charHeight;
    answers = speck ? OcrAnswers() : ReadBox(regionMask, regionInk, rect, line, apart);
    if (answers.empty() && !speck)
        return false;
    // A box wider than the line's height allows stands for one character
    // only when it reads as one surely; two characters read as one rare
    // wide one far off. A flat box read as the tilde stands when it reads
    // no further off than weakly, and only it may be wider still: a thin
    // wave's ends fade out of the mask, and no pair of characters reads as
    // it.
    const bool wave = flat && !answers.empty() && answers[0].label == "~ ";
    if (w > widths.widest && !wave)
        return false;
    if (w > widths.usual && (answers.empty() || answers[0].distance > (wave ? kWeakRead : kSureWideBox)))
        return false;
    AddReadings(answers, speck, rect, line, box);
    box.x = rect.x;
    box.y = rect.y;
    box.height = rect.height;
    box.width = rect.width;
    return true;
}

void CharacterCandidates::BuildCandidates(cv::Mat regionMask, std::vector<OcrCandidateBox>& boxes,
                                          cv::Mat regionInk, std::vector<OcrAnswers>* boxAnswers,
                                          LineMetrics* metrics, bool alone)
{
    if (regionMask.empty() || !m_engine)
        return;
    int height = 0;
    if (!EstimateCharHeight(regionMask, height))
        return;
    // The region's mask and ink stay as they are until its candidates are
    // built: a window's reading holds for every box read from it.
    std::map<std::array<int, 4>, BoxReading> readings;
    m_boxReadings = &readings;
    struct Forget {
        std::map<std::array<int, 4>, BoxReading>*& memo;
        ~Forget() { memo = nullptr; }
    } forget{m_boxReadings};
    int inkWidth = 0;
    const LineMetrics line = MeasureLine(regionMask, height, inkWidth);
    const int oneBoxWidth = alone ? inkWidth : 0;
    if (metrics)
        *metrics = line;
    // Wide segments are split by the usual width, so that a region's
    // characters each stay candidates.
    const BoxWidths widths = WidthsFor(line, oneBoxWidth);
    std::vector<int> profile = ColumnProfile(regionMask);
    // Where the ink itself leaves a gap, before segments are split.
    const std::vector<int> gaps = profile;
    SplitWideSegments(profile, widths.usual);
    SeparateOverlappingGlyphs(regionMask, regionInk, line, profile);
    CutTouchingGlyphs(regionMask, regionInk, line, profile);
    const Segments s = ListSegments(profile);
    const size_t n = s.starts.size();
    const size_t first = boxes.size();
    std::vector<std::array<size_t, 2>> spans;  // each new box's first and last segment
    std::vector<OcrAnswers> read;               // and its answers
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i; j < n; ++j) {
            if (s.ends[j] - s.starts[i] + 1 > std::max(widths.widest, widths.wave))
                break;
            OcrCandidateBox box;
            OcrAnswers answers;
            if (!ReadCandidate(regionMask, regionInk, gaps, s.starts[i], s.ends[j], line, oneBoxWidth, box, answers))
                continue;
            boxes.push_back(box);
            spans.push_back({i, j});
            read.push_back(answers);
        }
    }
    DropBarsOfALetter(boxes, first, spans, read, regionInk);
    if (boxAnswers)
        boxAnswers->insert(boxAnswers->end(), read.begin(), read.end());
}
