/*
 * Turns a card's pixel size into one dpi figure, refusing sizes whose two sides disagree.
 */
#include "app/DpiCalibration.h"

#include <algorithm>
#include <cmath>

float DpiFromCard(int width, int height)
{
    const float a = static_cast<float>(std::max(width, height) / kCardLongInches);
    const float b = static_cast<float>(std::min(width, height) / kCardShortInches);
    if (a <= 0.0f || b <= 0.0f)
        return -1.0f;
    // For 700 x 425 pixels a is about 207.7 and b 199.9, 3.9% apart, so the result is -1.
    if (std::fabs(a - b) / std::min(a, b) > kCardSquareTolerance)
        return -1.0f;
    return std::sqrt(a * b);
}
