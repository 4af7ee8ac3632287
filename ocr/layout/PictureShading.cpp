#include "ocr/layout/PictureShading.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ocr/prepare/Size.h"

namespace {

// Pixels whose window holds more than kShadedWindow of grey between ink
// and clean paper, or less than kLeastPaperInWindow of clean paper (a
// dark picture, a hand in shadow; the boldest print's strokes are thinner
// than the window): 255, else 0.
cv::Mat ShadedWindows(const cv::Mat& grey, int height)
{
    // Clean paper within kPaperTolerance of the page's paper (the grey at
    // its kPaperRank), however light the preparation left it.
    int histogram[256] = {};
    for (int y = 0; y < grey.rows; ++y) {
        const uint8_t* row = grey.ptr<uint8_t>(y);
        for (int x = 0; x < grey.cols; ++x)
            ++histogram[row[x]];
    }
    const double below = kPaperRank * double(grey.total());
    int paperGrey = 0;
    for (double seen = 0; paperGrey < 255 && (seen += histogram[paperGrey]) < below;)
        ++paperGrey;
    const int cleanPaper = std::max(kInkGrey + 1, paperGrey - kPaperTolerance);
    const int side = std::max(3, int(std::lround(kShadingWindow * height)));
    const cv::Size window(side, side);
    cv::Mat between, betweenShare, paper, paperShare;
    cv::inRange(grey, cv::Scalar(kInkGrey), cv::Scalar(cleanPaper - 1), between);
    cv::blur(between, betweenShare, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
    cv::threshold(grey, paper, cleanPaper - 1, 255, cv::THRESH_BINARY);
    cv::blur(paper, paperShare, window, cv::Point(-1, -1), cv::BORDER_REPLICATE);
    // Far from clean paper: no stroke of print is that wide.
    const int reach = std::max(1, int(std::lround(kPaperReach * height)));
    cv::Mat lightest;
    cv::dilate(grey, lightest, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * reach + 1, 2 * reach + 1)));
    return (betweenShare > kShadedWindow * 255.0) | (paperShare < kLeastPaperInWindow * 255.0) |
           (lightest < cleanPaper);
}

// Each area of a mask (255) grown to its convex hull.
cv::Mat Hulls(const cv::Mat& mask)
{
    std::vector<std::vector<cv::Point>> areas;
    cv::findContours(mask, areas, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    cv::Mat hulls = cv::Mat::zeros(mask.size(), CV_8UC1);
    for (const std::vector<cv::Point>& area : areas) {
        std::vector<cv::Point> hull;
        cv::convexHull(area, hull);
        cv::fillConvexPoly(hulls, hull, cv::Scalar(255));
    }
    return hulls;
}

} // namespace

cv::Mat PictureMask(const cv::Mat& grey, int textHeight, const cv::Mat& colourAreas)
{
    if (grey.empty())
        return {};
    const int height = textHeight > 0 ? textHeight : kPreparedTextHeight;
    cv::Mat shaded = ShadedWindows(grey, height);
    if (colourAreas.size() == grey.size())
        shaded |= colourAreas;
    // Solid areas only: a line of blurred print shades a strip no taller
    // than itself, and lines apart stay apart.
    const int solid = std::max(1, int(std::lround(kSolidShading * height)));
    cv::morphologyEx(shaded, shaded, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * solid + 1, 2 * solid + 1)));
    const int join = std::max(1, int(std::lround(kShadingJoin * height)));
    cv::morphologyEx(shaded, shaded, cv::MORPH_CLOSE,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * join + 1, 2 * join + 1)));
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(shaded, labels, stats, centroids, 8, CV_32S);
    const double leastSide = kLeastPictureSide * height;
    std::vector<uint8_t> picture(size_t(n), 0);
    bool any = false;
    for (int i = 1; i < n; ++i)
        if (stats.at<int>(i, cv::CC_STAT_WIDTH) >= leastSide && stats.at<int>(i, cv::CC_STAT_HEIGHT) >= leastSide) {
            picture[size_t(i)] = 255;
            any = true;
        }
    cv::Mat pictures = cv::Mat::zeros(grey.size(), CV_8UC1);
    if (!any)
        return pictures;
    for (int y = 0; y < labels.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        uint8_t* out = pictures.ptr<uint8_t>(y);
        for (int x = 0; x < labels.cols; ++x)
            out[x] = picture[size_t(label[x])];
    }
    // A picture's edge fades over a few pixels, and a hand's outline is
    // darker than the skin within it: the margin round it is the picture's.
    const int margin = std::max(1, int(std::lround(kPictureMargin * height)));
    cv::dilate(Hulls(pictures), pictures,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * margin + 1, 2 * margin + 1)));
    return pictures;
}

double PictureShare(const cv::Mat& pictures, const cv::Rect& rect)
{
    const cv::Rect inside = rect & cv::Rect(0, 0, pictures.cols, pictures.rows);
    if (inside.area() <= 0)
        return 0.0;
    return double(cv::countNonZero(pictures(inside))) / double(inside.area());
}

bool ClearPiecesInPictures(cv::Mat& mask, const cv::Rect& rect, const cv::Mat& pictures)
{
    const cv::Rect inside = rect & cv::Rect(0, 0, pictures.cols, pictures.rows);
    if (mask.empty() || inside.area() <= 0 || mask.size() != rect.size() ||
        cv::countNonZero(pictures(inside)) == 0)
        return false;
    cv::Mat labels;
    const int n = cv::connectedComponents(mask, labels, 8, CV_32S);
    std::vector<int> pixels(size_t(n), 0), inPicture(size_t(n), 0);
    for (int y = 0; y < mask.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        const int py = rect.y + y;
        const uint8_t* picture = py >= 0 && py < pictures.rows ? pictures.ptr<uint8_t>(py) : nullptr;
        for (int x = 0; x < mask.cols; ++x) {
            if (label[x] == 0)
                continue;
            ++pixels[size_t(label[x])];
            const int px = rect.x + x;
            if (picture && px >= 0 && px < pictures.cols && picture[px])
                ++inPicture[size_t(label[x])];
        }
    }
    std::vector<uint8_t> clear(size_t(n), 0);
    bool any = false;
    for (int i = 1; i < n; ++i)
        if (inPicture[size_t(i)] >= kInPicture * pixels[size_t(i)]) {
            clear[size_t(i)] = 1;
            any = true;
        }
    if (!any)
        return false;
    for (int y = 0; y < mask.rows; ++y) {
        const int* label = labels.ptr<int>(y);
        uint8_t* m = mask.ptr<uint8_t>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (clear[size_t(label[x])])
                m[x] = 0;
    }
    return true;
}
