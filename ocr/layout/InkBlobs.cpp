#include "ocr/layout/InkBlobs.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/frontend/PagePreparation.h"

namespace {

// The hull grows by this share of the character height.
constexpr double kHullGrowth = 0.2;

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
    const auto boxOf = [&](int i) {
        return cv::Rect(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                        stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    };
    const int grow = std::max(1, int(std::lround(kHullGrowth * height)));
    for (int i = 1; i < n; ++i) {
        const cv::Rect box = boxOf(i);
        const int longer = std::max(box.width, box.height), shorter = std::min(box.width, box.height);
        if (longer < kLeastBlobSide * height || longer > kLargestBlobSide * height || shorter < kThinnestBlob * height ||
            longer > kBlobElongation * shorter)
            continue;
        // With every piece that lies wholly within its box: a logo's letter
        // inside its ring, a QR code's squares that do not touch the rest.
        const cv::Rect reach = box - cv::Point(grow, grow) + cv::Size(2 * grow, 2 * grow);
        const cv::Rect within = reach & cv::Rect(0, 0, ink.cols, ink.rows);
        std::vector<bool> member(size_t(n), false);
        for (int k = 1; k < n; ++k)
            member[size_t(k)] = k == i || (boxOf(k) & reach) == boxOf(k);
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
