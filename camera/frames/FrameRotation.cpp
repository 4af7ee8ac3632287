/*
 * Turns pictures in quarter steps, with both public paths ending in Turn. RotateBGR24 wraps the
 * caller's raw buffers in matrix headers, so nothing is allocated for the result, while
 * RotateStillImage lets OpenCV allocate a new picture. The raw path reduces larger angles first;
 * the still path takes just the four exact values.
 */
#include "camera/frames/FrameRotation.h"

#include <opencv2/core.hpp>

namespace {

// cv::rotate transposes and flips, which moves whole pixels.
void Turn(const cv::Mat& source, cv::Mat& destination, int turn)
{
    switch (turn) {
    case 90:
        cv::rotate(source, destination, cv::ROTATE_90_CLOCKWISE);
        break;
    case 180:
        cv::rotate(source, destination, cv::ROTATE_180);
        break;
    case 270:
        cv::rotate(source, destination, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        source.copyTo(destination);
        break;
    }
}

} // namespace

int NormalizedTurn(int angle)
{
    if (angle % 90 != 0)
        return -1;
    const int turn = angle % 360;
    // The remainder keeps the angle's sign: 450 gives 90 and -360 gives 0, but -90 stays negative
    // and is refused.
    return turn < 0 ? -1 : turn;
}

bool RotateBGR24(unsigned char* destination, const unsigned char* source, int width, int height, int angle)
{
    const int turn = NormalizedTurn(angle);
    if (!destination || !source || width < 0 || height < 0 || turn < 0)
        return false;
    if (width == 0 || height == 0)
        return true;
    const cv::Mat in(height, width, CV_8UC3, const_cast<unsigned char*>(source));
    // A quarter turn swaps the sides: 1920 x 1080 becomes 1080 wide and 1920 high.
    const bool quarter = turn == 90 || turn == 270;
    // A header of exactly the result's size, so OpenCV writes into it.
    cv::Mat out(quarter ? width : height, quarter ? height : width, CV_8UC3, destination);
    Turn(in, out, turn);
    return true;
}

void RotateBGR24HalfTurn(const unsigned char* source, unsigned char* destination, int width, int height)
{
    RotateBGR24(destination, source, width, height, 180);
}

cv::Mat RotateStillImage(int angle, const cv::Mat& image)
{
    if (image.empty() || (angle != 0 && angle != 90 && angle != 180 && angle != 270))
        return {};
    cv::Mat turned;
    Turn(image, turned, angle);
    return turned;
}
