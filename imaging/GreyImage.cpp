/*
 * Turns an 8-bit image into one grey channel, and on request into one unbroken block of memory,
 * with an empty image standing for anything it cannot convert.
 */
#include "imaging/GreyImage.h"

#include <opencv2/imgproc.hpp>

cv::Mat ToGrey(const cv::Mat& image)
{
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U)
        return {};
    try {
        cv::Mat grey;
        switch (image.channels()) {
        case 1:
            return image;
        case 3:
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
            return grey;
        case 4:
            cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
            return grey;
        default:
            return {};
        }
    } catch (const cv::Exception&) {
        return {};  // out of memory
    }
}

cv::Mat ToContinuousGrey(const cv::Mat& image)
{
    cv::Mat grey = ToGrey(image);
    // An empty result counts as not continuous, and cloning it stays empty.
    return grey.isContinuous() ? grey : grey.clone();
}
