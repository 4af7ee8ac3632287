#pragma once
// A picture with a square and a circle, and their proportions measured again
// in a decoded frame: a recording that stretches a picture shows it in the
// ratio of each shape's width to its height.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace testsupport {

// A white square and a white circle as high as a third of the picture, side
// by side on mid grey, with the picture's own turn drawn in: size is the
// picture before it is turned clockwise by turn (0, 90, 180 or 270).
inline cv::Mat SquareAndCircle(cv::Size size, int turn)
{
    cv::Mat picture(size, CV_8UC3, cv::Scalar::all(100));
    const int side = size.height / 3;
    const cv::Point square(size.width / 4 - side / 2, size.height / 2 - side / 2);
    cv::rectangle(picture, cv::Rect(square, cv::Size(side, side)), cv::Scalar::all(255), cv::FILLED);
    cv::circle(picture, cv::Point(size.width * 3 / 4, size.height / 2), side / 2, cv::Scalar::all(255), cv::FILLED,
               cv::LINE_AA);
    if (turn == 90)
        cv::rotate(picture, picture, cv::ROTATE_90_CLOCKWISE);
    else if (turn == 180)
        cv::rotate(picture, picture, cv::ROTATE_180);
    else if (turn == 270)
        cv::rotate(picture, picture, cv::ROTATE_90_COUNTERCLOCKWISE);
    return picture;
}

struct ShapeProportions {
    bool found = false;     // both shapes were found
    double square = 0;      // the square's width over its height
    double circle = 0;      // the circle's
    cv::Size squareSize;    // in the frame's pixels
    cv::Size circleSize;
};

// The two largest bright shapes of an 8-bit grey frame, told apart by how
// much of their box they fill (a square all of it, a circle about pi / 4).
inline ShapeProportions MeasureShapes(const cv::Mat& grey)
{
    cv::Mat bright;
    cv::threshold(grey, bright, 180, 255, cv::THRESH_BINARY);
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(bright, labels, stats, centroids, 8);
    int first = 0, second = 0;  // labels of the largest two; 0 is the background
    for (int i = 1; i < n; ++i) {
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        if (first == 0 || area > stats.at<int>(first, cv::CC_STAT_AREA)) {
            second = first;
            first = i;
        } else if (second == 0 || area > stats.at<int>(second, cv::CC_STAT_AREA)) {
            second = i;
        }
    }
    ShapeProportions p;
    if (first == 0 || second == 0)
        return p;
    const auto fill = [&](int i) {
        return stats.at<int>(i, cv::CC_STAT_AREA) /
               double(stats.at<int>(i, cv::CC_STAT_WIDTH) * stats.at<int>(i, cv::CC_STAT_HEIGHT));
    };
    const int square = fill(first) > fill(second) ? first : second;
    const int circle = square == first ? second : first;
    const auto size = [&](int i) {
        return cv::Size(stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
    };
    p.found = true;
    p.squareSize = size(square);
    p.circleSize = size(circle);
    p.square = p.squareSize.width / double(p.squareSize.height);
    p.circle = p.circleSize.width / double(p.circleSize.height);
    return p;
}

} // namespace testsupport
