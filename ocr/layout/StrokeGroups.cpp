#include "ocr/layout/StrokeGroups.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/OpenCvAdapters.h"
#include "ocr/frontend/ComponentBox.h"

namespace {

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

} // namespace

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
