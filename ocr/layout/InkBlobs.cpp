#include "ocr/layout/InkBlobs.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/Size.h"
#include "ocr/frontend/ComponentBox.h"

namespace {

// The hull grows by this share of the character height.
constexpr double kHullGrowth = 0.2;
// A QR code's block need not be one piece: its squares, each within
// kSquareGap of the next, make kLeastSquares pieces or more, a square
// block (no more than kSquareElongation longer one way) of a blob's size
// that they fill to kLeastSquareFill at least. Lines of print are long,
// and apart by more than the gap.
constexpr double kSquareGap = 0.25;
constexpr size_t kLeastSquares = 2;
constexpr double kSquareElongation = 1.5;
constexpr double kLeastSquareFill = 0.3;

bool BlobSized(const cv::Rect& box, double height, double elongation)
{
    const int longer = std::max(box.width, box.height), shorter = std::min(box.width, box.height);
    return longer >= kLeastBlobSide * height && longer <= kLargestBlobSide * height && shorter >= kThinnestBlob * height &&
           longer <= elongation * shorter;
}

// The union-find root of k.
int Root(std::vector<int>& parent, int k)
{
    while (parent[size_t(k)] != k)
        k = parent[size_t(k)] = parent[size_t(parent[size_t(k)])];
    return k;
}

} // namespace

std::vector<InkBlob> FindInkBlobs(const cv::Mat& textMask, int textHeight)
{
    std::vector<InkBlob> blobs;
    if (textMask.empty())
        return blobs;
    const double height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    const cv::Mat ink = textMask == 0;
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const auto boxOf = [&](int i) { return ComponentBox(stats, i); };
    const int grow = std::max(1, int(std::lround(kHullGrowth * height)));
    // Pieces of one block: each piece with those within the gap of it.
    std::vector<int> parent(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        parent[size_t(k)] = k;
    const int gap = std::max(1, int(std::lround(kSquareGap * height)));
    std::vector<int> order;
    for (int k = 1; k < n; ++k)
        order.push_back(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxOf(a).x < boxOf(b).x; });
    for (size_t a = 0; a < order.size(); ++a) {
        const cv::Rect near = boxOf(order[a]) - cv::Point(gap, gap) + cv::Size(2 * gap, 2 * gap);
        for (size_t b = a + 1; b < order.size() && boxOf(order[b]).x <= near.br().x; ++b)
            if ((boxOf(order[b]) & near).area() > 0)
                parent[size_t(Root(parent, order[b]))] = Root(parent, order[a]);
    }
    std::vector<cv::Rect> groupBox(static_cast<size_t>(n));
    std::vector<size_t> groupPieces(static_cast<size_t>(n), 0);
    std::vector<long> groupInk(static_cast<size_t>(n), 0);
    for (int k = 1; k < n; ++k) {
        const int r = Root(parent, k);
        groupBox[size_t(r)] = groupPieces[size_t(r)] ? (groupBox[size_t(r)] | boxOf(k)) : boxOf(k);
        ++groupPieces[size_t(r)];
        groupInk[size_t(r)] += stats.at<int>(k, cv::CC_STAT_AREA);
    }
    const auto block = [&](int root) {
        return groupPieces[size_t(root)] >= kLeastSquares && BlobSized(groupBox[size_t(root)], height, kSquareElongation) &&
               groupInk[size_t(root)] >= kLeastSquareFill * groupBox[size_t(root)].area();
    };
    std::vector<int> blobsOf;  // a block's root, or a piece alone
    std::vector<bool> alone(static_cast<size_t>(n), false);
    for (int k = 1; k < n; ++k) {
        const int root = Root(parent, k);
        if (root == k && block(k)) {
            blobsOf.push_back(k);
        } else if (!block(root) && BlobSized(boxOf(k), height, kBlobElongation)) {
            blobsOf.push_back(k);
            alone[size_t(k)] = true;
        }
    }
    for (const int i : blobsOf) {
        const cv::Rect box = alone[size_t(i)] ? boxOf(i) : groupBox[size_t(i)];
        // With every piece that lies wholly within its box: a logo's letter
        // inside its ring, a QR code's squares that do not touch the rest.
        const cv::Rect reach = box - cv::Point(grow, grow) + cv::Size(2 * grow, 2 * grow);
        const cv::Rect within = reach & cv::Rect(0, 0, ink.cols, ink.rows);
        std::vector<bool> member(size_t(n), false);
        for (int k = 1; k < n; ++k)
            member[size_t(k)] = k == i || (boxOf(k) & reach) == boxOf(k) || (!alone[size_t(i)] && Root(parent, k) == i);
        std::vector<cv::Point> points;
        for (int r = within.y; r < within.br().y; ++r) {
            const int* row = labels.ptr<int>(r);
            for (int c = within.x; c < within.br().x; ++c)
                if (row[c] > 0 && member[size_t(row[c])])
                    points.emplace_back(c, r);
        }
        InkBlob blob;
        blob.box = box;
        cv::convexHull(points, blob.hull);
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

void RemoveInkBlobs(cv::Mat& mask, const std::vector<InkBlob>& blobs, int textHeight)
{
    if (mask.empty() || blobs.empty())
        return;
    const double height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    cv::Mat out = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (const InkBlob& blob : blobs)
        cv::fillConvexPoly(out, blob.hull, cv::Scalar(255));
    const int grow = std::max(1, int(std::lround(kHullGrowth * height)));
    cv::dilate(out, out, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * grow + 1, 2 * grow + 1)));
    mask.setTo(255, out);
}
