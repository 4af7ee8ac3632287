#include "imaging/detection/PrintKept.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "imaging/GreyImage.h"

namespace {

// A mark of print is darker than what closes over it within this many pixels
// by this many levels: strokes of text a document camera sees, not the
// gradual shading of a page or a desk.
constexpr int kMarkSize = 9;
constexpr double kInkContrast = 40;
// A dark piece as long as this share of the image's longer side is a page's
// edge, a band of desk or a rule, not print.
constexpr double kLongest = 0.1;
// Print below this share of the frame's pixels is no text to keep.
constexpr double kLeastPrint = 0.0005;

double PrintOf(const cv::Mat& image)
{
    const cv::Mat grey = ToGrey(image);
    cv::Mat hat;
    cv::morphologyEx(grey, hat, cv::MORPH_BLACKHAT,
                     cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(kMarkSize, kMarkSize)));
    const cv::Mat ink = hat >= kInkContrast;
    cv::Mat labels, stats, centroids;
    const int pieces = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    const double longest = kLongest * std::max(image.cols, image.rows);
    double print = 0;
    for (int i = 1; i < pieces; ++i)
        if (std::max(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT)) < longest)
            print += stats.at<int>(i, cv::CC_STAT_AREA);
    return print;
}

bool Usable(const cv::Mat& image)
{
    return !image.empty() && image.dims == 2 && image.depth() == CV_8U &&
           (image.channels() == 1 || image.channels() == 3 || image.channels() == 4);
}

} // namespace

double PrintKept(const cv::Mat& frame, const cv::Mat& cut)
{
    if (!Usable(frame) || !Usable(cut))
        return 1;
    const double whole = PrintOf(frame);
    if (whole < kLeastPrint * double(frame.total()))
        return 1;
    return std::min(1.0, PrintOf(cut) / whole);
}
