#include "imaging/Pipelines.h"

#include <cstdio>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "imaging/CaptureJob.h"
#include "imaging/GreyImage.h"
#include "imaging/cleanup/Binarize.h"
#include "imaging/cleanup/BorderCleanup.h"
#include "imaging/cleanup/ImageProcess.h"
#include "imaging/cleanup/SpeckRemoval.h"
#include "imaging/cleanup/Watermark.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeLines.h"
#include "imaging/detection/RotateCrop.h"

namespace {

// Detection arguments of the capture path.
constexpr int kMedianAperture = kCaptureDetection.medianAperture;
constexpr int kSobelAperture = kCaptureDetection.sobelAperture;
constexpr float kDetectScale = kCaptureDetection.scale;
constexpr float kMinAreaRatio = kCaptureDetection.minAreaRatio;
constexpr double kThresholdFactor = kCaptureDetection.thresholdFactor;

constexpr int kBackgroundSize = 301;
constexpr int kWindowSize = 21;
constexpr float kBorderBand = 0.05f;

// One detected document cut out of the cut source: straightened by its page
// edges when perspective correction is on, else the rotated rectangle turned
// upright. No pixels when the cut fails.
cv::Mat CutDocument(const cv::Mat& frame, const cv::Mat& cutSource, const cv::RotatedRect& rect,
                    const SettingsRecord& settings)
{
    try {
        if (!settings.DEFORMATION)
            return RotateCropImage(cutSource, rect);
        cv::Size size;
        const cv::Mat transform = FindEdgeLines(size, 0, rect, kMedianAperture, kSobelAperture, kDetectScale, frame,
                                                kThresholdFactor);
        if (transform.empty() || size.width < 1 || size.height < 1)
            return cv::Mat();
        cv::Mat cut;
        cv::warpPerspective(cutSource, cut, transform, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        return cut;
    } catch (const std::exception&) {
        return cv::Mat(); // a page too large to hold: the frame is kept instead
    }
}

void Trim(const cv::Mat& frame, const cv::Mat& cutSource, const SettingsRecord& settings,
          std::vector<cv::Mat>& images)
{
    switch (settings.CUTPAGETYPE) {
    case 1:
        if (!settings.ISMUTICUTPAGE) {
            cv::RotatedRect rect;
            cv::Mat cut;
            if (DetectDocument(rect, kMedianAperture, kSobelAperture, kDetectScale, kMinAreaRatio, frame,
                               kThresholdFactor))
                cut = CutDocument(frame, cutSource, rect, settings);
            images.push_back(cut.empty() ? frame : cut);
        } else {
            std::vector<cv::RotatedRect> rects;
            if (!DetectDocuments(rects, kMedianAperture, kSobelAperture, kDetectScale, kMinAreaRatio, frame,
                                 kThresholdFactor)) {
                images.push_back(frame);
                break;
            }
            for (const cv::RotatedRect& rect : rects) {
                cv::Mat cut = CutDocument(frame, cutSource, rect, settings);
                if (!cut.empty())
                    images.push_back(cut);
            }
        }
        break;
    case 2: {
        const SettingsRect& r = settings.CutRect;
        CropRect(cutSource, images, r.left, r.top, r.right - r.left, r.bottom - r.top);
        break;
    }
    default:
        images.push_back(cutSource);
        break;
    }
}

// The largest image alone; the first of equal ones.
void KeepLargest(std::vector<cv::Mat>& images)
{
    size_t best = 0;
    for (size_t i = 1; i < images.size(); ++i)
        if (images[i].total() > images[best].total())
            best = i;
    cv::Mat chosen = images[best];
    images.assign(1, chosen);
}

bool WatermarkWanted(const SettingsRecord& settings)
{
    return (settings.DateMark || settings.Custom || settings.Verification) && !settings.WaterMarkPreview;
}

// Prepares the job's watermark from the settings and stamps the image; when
// the settings are refused the image stays without a watermark.
void Stamp(cv::Mat& image, CCaptureJob& job)
{
    const SettingsRecord& s = job.Settings;
    if (job.PrepareWatermark(s.WaterMarkText.c_str(), s.WaterMarkTransparency, s.WaterMarkPosition, s.WaterMarkSize,
                             static_cast<std::uint32_t>(s.WaterMarkColor)))
        DrawWatermark(image, job.WaterMarkBlock);
}

void StampAll(std::vector<cv::Mat>& images, CCaptureJob& job)
{
    if (!WatermarkWanted(job.Settings))
        return;
    for (cv::Mat& image : images)
        Stamp(image, job);
}

// The black-and-white form: 0 ink, 255 paper, specks and edge shadows gone.
cv::Mat BlackAndWhite(const cv::Mat& image, double weight, int noiseSize)
{
    cv::Mat bw = BinarizeDocument(kBackgroundSize, kWindowSize, image, weight);
    if (noiseSize > 0)
        RemoveSpecks(bw, noiseSize);
    CleanBorder(bw, kBorderBand);
    return bw;
}

enum class Inversion { InPlace, NewImage };

// The image in the settings' colour mode: 1 grey, 2 black and white
// (binarised with `weight`), 3 inverted, else as it is.
cv::Mat InColourMode(const cv::Mat& image, const SettingsRecord& settings, double weight, Inversion inversion)
{
    switch (settings.COLOR) {
    case 1:
        return ToGrey(image);
    case 2:
        return BlackAndWhite(image, weight, settings.NoiseSize);
    case 3: {
        cv::Mat negative = inversion == Inversion::InPlace ? image : cv::Mat();
        cv::bitwise_not(image, negative);
        return negative;
    }
    default:
        return image;
    }
}

bool Processable(const cv::Mat& frame)
{
    return frame.depth() == CV_8U && (frame.channels() == 1 || frame.channels() == 3);
}

} // namespace

int ProcessDocumentImage(const cv::Mat& frame, std::vector<cv::Mat>& images, CCaptureJob* job, cv::Mat cutSource)
{
    if (!job || frame.empty())
        return 1;
    if (cutSource.empty())
        cutSource = frame;
    if (!Processable(frame) || !Processable(cutSource))
        return 1;
    const SettingsRecord& settings = job->Settings;

    // Work on a list of headers, so a failure leaves the caller's list as it was.
    std::vector<cv::Mat> list = images;
    try {
        Trim(frame, cutSource, settings, list);
        if (list.size() > 1 && !settings.ISMUTICUTPAGE)
            KeepLargest(list);

        // In black and white the text is stamped first, so it is binarised
        // with the page.
        if (settings.COLOR == 2)
            StampAll(list, *job);

        for (cv::Mat& image : list) {
            const cv::Size cut = image.size();
            image = InColourMode(image, settings, 0.5, Inversion::InPlace);
            if (image.empty()) {
                // Only black and white gives nothing: a cut too small to binarise.
                std::fprintf(stderr, "document pipeline: a %d x %d cut is too small to make black and white\n",
                             cut.width, cut.height);
                return 1;
            }
        }

        if (settings.SHADOW && (settings.COLOR == 0 || settings.COLOR == 1))
            for (cv::Mat& image : list)
                CImageProcess().RemoveShadow(image, image);

        if (settings.COLOR != 2)
            StampAll(list, *job);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "document pipeline: %s\n", e.what());
        return 1;
    }
    images.swap(list);
    return 0;
}

cv::Mat ProcessPictureImage(CCaptureJob* job, const cv::Mat& frame)
{
    if (!job || frame.empty() || !Processable(frame))
        return cv::Mat();
    const SettingsRecord& settings = job->Settings;
    try {
        cv::Mat work = InColourMode(frame, settings, 0.4, Inversion::NewImage);

        if (settings.SHADOW) {
            if (settings.COLOR == 0) {
                work = WhitenColorBackground(job, work);
            } else if (settings.COLOR == 1) {
                cv::Mat whitened;
                if (CImageProcess().WhitenBackground(work, whitened))
                    work = whitened;
            }
        }

        if (WatermarkWanted(settings))
            Stamp(work, *job);
        return work;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "picture pipeline: %s\n", e.what());
        return cv::Mat();
    }
}

cv::Mat WhitenColorBackground(CCaptureJob* job, const cv::Mat& image)
{
    cv::Mat result = image;
    if (!job || image.empty())
        return result;
    const cv::Mat paper = BlackAndWhite(image, 0.5, job->Settings.NoiseSize);
    if (paper.size() == result.size())
        result.setTo(cv::Scalar::all(255), paper);
    return result;
}
