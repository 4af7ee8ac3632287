/*
 * Compares a picture's area, not its separate sides, with the shared cap.
 */
#include "imaging/formats/PictureCap.h"

bool FitsPictureCap(const char* format, long long width, long long height, std::string* error)
{
    // The long long product cannot overflow for int sides; exactly the cap, such as 10000 x 10000,
    // passes.
    if (width * height <= kMaxPicturePixels)
        return true;
    if (error)
        *error = std::string(format) + ": " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels is more than the " + std::to_string(kMaxPicturePixels) + " accepted";
    return false;
}
