#pragma once
// Two saved captures combined into one picture, side by side or one above the
// other, in the capture job's colour mode: a black-and-white single-page TIFF
// for colour mode 2, a JPEG otherwise.
#include <string>

#include <opencv2/core/mat.hpp>

class CCaptureJob;

// The path written (output name plus ".tif" or ".jpg"), or an empty text when
// nothing was written: a missing argument, an unreadable source, a failed
// write. gap: white pixels between the two pictures (negative counts as 0).
std::wstring MergeImageFiles(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                             const std::wstring& outputName, int gap, bool topBottom);

// The first picture at the left, the second gap pixels to its right, both at
// the top; the canvas is as high as the higher one and white elsewhere. Colour
// mode 1 merges in grey, 2 in black and white (Otsu's threshold per picture),
// any other in colour (mode 3 does not invert).
std::wstring MergeSideBySide(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                             const std::wstring& outputName, int gap, int colorMode);
// The first picture at the top, the second gap pixels below it, both at the
// left; the canvas is as wide as the wider one.
std::wstring MergeTopBottom(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                            const std::wstring& outputName, int gap, int colorMode);

// Output name + ".jpg" with the job's resolution (96 when below 1) and JPEG
// quality; the path written, or an empty text.
std::wstring SaveMergedJpeg(CCaptureJob* job, const cv::Mat& image, const std::wstring& outputName);
// Output name + ".tif" as one CCITT Group 4 page (dark below 125), tagged with
// the job's resolution when both values are at least 1, else 96 x 96; the
// path written, or an empty text.
std::wstring SaveMergedTiff(CCaptureJob* job, const cv::Mat& image, const std::wstring& outputName);
