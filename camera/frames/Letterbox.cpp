#include "camera/frames/Letterbox.h"

#include <algorithm>
#include <cstdint>

#include <opencv2/imgproc.hpp>

cv::Rect LetterboxRect(cv::Size picture, cv::Size frame)
{
    const int64_t across = int64_t{picture.width} * frame.height;
    const int64_t down = int64_t{picture.height} * frame.width;
    if (across == down)
        return cv::Rect(0, 0, frame.width, frame.height);
    // The nearer side is the frame's own; the other is rounded from whole
    // numbers, so the picture never falls a pixel short of its side.
    const auto scaled = [](int length, int to, int from) {
        return static_cast<int>((int64_t{length} * to + from / 2) / from);
    };
    const bool heightNearer = across < down;
    const int w = heightNearer ? std::clamp(scaled(picture.width, frame.height, picture.height), 1, frame.width)
                               : frame.width;
    const int h = heightNearer ? frame.height
                               : std::clamp(scaled(picture.height, frame.width, picture.width), 1, frame.height);
    return cv::Rect((frame.width - w) / 2, (frame.height - h) / 2, w, h);
}

void Letterbox(const cv::Mat& picture, cv::Mat& canvas, int interpolation)
{
    cv::Mat bgr = picture;
    if (picture.channels() == 1)
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    const cv::Rect place = LetterboxRect(bgr.size(), canvas.size());
    // Same shape: no bar, not even one a rounding would leave.
    if (place.size() == canvas.size()) {
        if (bgr.size() == canvas.size())
            bgr.copyTo(canvas);
        else
            cv::resize(bgr, canvas, canvas.size(), 0, 0, interpolation);
        return;
    }
    canvas.setTo(cv::Scalar::all(0));
    cv::Mat inside = canvas(place);
    cv::resize(bgr, inside, place.size(), 0, 0, interpolation);
}
