/*
 * Two saved pictures are read back, placed on a white canvas and written as one new file. The
 * public entry points differ only in the direction and in where the colour mode comes from: all
 * lead to one shared routine, which loads both sources before it allocates anything. That routine
 * picks the writer by colour mode, and the writers take the resolution from the job's settings.
 * Each failure ends in an empty path, so a caller needs to test nothing else.
 */
#include "imaging/ImageMerge.h"

#include <algorithm>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "foundation/SettingsRecord.h"
#include "imaging/CaptureJob.h"
#include "imaging/formats/JpegCodec.h"
#include "imaging/formats/PictureReader.h"
#include "imaging/formats/TiffWriter.h"
#include "platform/TextCodec.h"

namespace {

bool GreyMode(int colorMode) { return colorMode == 1 || colorMode == 2; }

// The picture in the merge's colour mode: grey for 1, Otsu black and white for 2.
cv::Mat InMode(const cv::Mat& image, int colorMode)
{
    if (!GreyMode(colorMode))
        return image;
    // The conversion takes three channels only, so the loaded pictures have to be blue-green-red
    // here. Otsu's method then picks a threshold from this picture's own histogram, so a dark and
    // a bright scan are each split at their own level.
    cv::Mat grey;
    cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    if (colorMode == 2)
        cv::threshold(grey, grey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    return grey;
}

std::wstring Merge(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                   const std::wstring& outputName, int gap, int colorMode, bool topBottom)
{
    if (!job || first.empty() || second.empty() || outputName.empty())
        return {};
    const cv::Mat a = LoadImageFileToMat(first);
    if (a.empty())
        return {};
    const cv::Mat b = LoadImageFileToMat(second);
    if (b.empty())
        return {};
    // A negative gap would make the second picture overlap the first and the canvas too small for
    // both.
    gap = std::max(gap, 0);

    cv::Mat canvas;
    try {
        // For 800 x 600 and 600 x 900 pictures with a gap of 20, stacking gives a canvas of 800 x
        // 1520 with the second picture at (0, 620); side by side gives 1420 x 900 with it at (820,
        // 0).
        const cv::Size size = topBottom ? cv::Size(std::max(a.cols, b.cols), a.rows + gap + b.rows)
                                        : cv::Size(a.cols + gap + b.cols, std::max(a.rows, b.rows));
        // The channel count must match what InMode returns, one for grey modes and three
        // otherwise, or the copies below would not land in the canvas.
        canvas.create(size, GreyMode(colorMode) ? CV_8UC1 : CV_8UC3);
        canvas.setTo(cv::Scalar::all(255));
        InMode(a, colorMode).copyTo(canvas(cv::Rect(0, 0, a.cols, a.rows)));
        const cv::Point at = topBottom ? cv::Point(0, a.rows + gap) : cv::Point(a.cols + gap, 0);
        InMode(b, colorMode).copyTo(canvas(cv::Rect(at.x, at.y, b.cols, b.rows)));
    } catch (const cv::Exception& e) {
        // Typically a canvas too large to allocate.
        std::fprintf(stderr, "merge: %s\n", e.what());
        return {};
    }
    return colorMode == 2 ? SaveMergedTiff(job, canvas, outputName) : SaveMergedJpeg(job, canvas, outputName);
}

} // namespace

std::wstring MergeImageFiles(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                             const std::wstring& outputName, int gap, bool topBottom)
{
    if (!job)
        return {};
    const int colorMode = job->Settings.COLOR;
    return topBottom ? MergeTopBottom(job, first, second, outputName, gap, colorMode)
                     : MergeSideBySide(job, first, second, outputName, gap, colorMode);
}

std::wstring MergeSideBySide(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                             const std::wstring& outputName, int gap, int colorMode)
{
    return Merge(job, first, second, outputName, gap, colorMode, false);
}

std::wstring MergeTopBottom(CCaptureJob* job, const std::wstring& first, const std::wstring& second,
                            const std::wstring& outputName, int gap, int colorMode)
{
    return Merge(job, first, second, outputName, gap, colorMode, true);
}

std::wstring SaveMergedJpeg(CCaptureJob* job, const cv::Mat& image, const std::wstring& outputName)
{
    if (!job || outputName.empty())
        return {};
    const SettingsRecord& s = job->Settings;
    std::string written;
    if (!SaveJpegWithDpi(image, outputName + L".jpg", EffectiveDpi(s.XDPI), EffectiveDpi(s.YDPI), s.JPGQuality,
                         &written))
        return {};
    // The path comes from the JPEG writer's own report in UTF-8, not from the name put together
    // above.
    return platform::Utf8ToWide(written);
}

std::wstring SaveMergedTiff(CCaptureJob* job, const cv::Mat& image, const std::wstring& outputName)
{
    if (!job || outputName.empty() || image.empty())
        return {};
    const SettingsRecord& s = job->Settings;
    const std::wstring path = outputName + L".tif";
    BilevelPageList list;
    // Both values count or neither does: 300 x 0 is tagged 96 x 96, not 300 x 96.
    const bool ownResolution = s.XDPI >= 1 && s.YDPI >= 1;
    list.xResolution = ownResolution ? s.XDPI : 96;
    list.yResolution = ownResolution ? s.YDPI : 96;
    if (!list.SetPath(path))
        return {};
    const int rc = WriteMultiPageTiff(image, list);
    list.Clear();
    return rc == 0 ? path : std::wstring();
}
