/*
 * Scales a quality step by the picture's pixels per second, so that larger or faster recordings
 * get proportionally more bits.
 */
#include "app/RecordingBitRate.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// The picture the steps were chosen for.
constexpr double kStepPixelsPerSecond = 640.0 * 480.0 * 15.0;
constexpr int kFallbackFps = 20;

} // namespace

int RecordingBitRate(int qualityStep, int width, int height, int fps)
{
    if (qualityStep <= 0 || width < 1 || height < 1)
        return qualityStep;
    const double pixelsPerSecond = double(width) * double(height) * double(fps < 1 ? kFallbackFps : fps);
    // Step 115200 at 1920 x 1080 and 30 fps: 62208000 / 4608000 is 13.5, which gives 1555200.
    const double rate = std::round(double(qualityStep) * pixelsPerSecond / kStepPixelsPerSecond);
    // Clamped while still a double, since converting a value beyond int's range would be
    // undefined.
    return static_cast<int>(std::clamp(rate, 1.0, double(INT_MAX)));
}
