// docprobe detect [--multi] IMAGE [OUT.png]
// Runs the document detection with the capture pipeline's arguments and prints
// one line "cx cy width height angle" per document found; exit 1 when none is.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Command.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/PictureReader.h"
#include "platform/TextCodec.h"

namespace {

int Detect(const docprobe::Args& input)
{
    docprobe::Args args = input;
    const bool multi = docprobe::TakeFlag(args, "--multi");
    if (args.empty() || args.size() > 2)
        throw std::invalid_argument("expected IMAGE [OUT.png]");
    const cv::Mat image = LoadImageFileToMat(platform::Utf8ToWide(args[0]));
    if (image.empty()) {
        std::fprintf(stderr, "docprobe detect: cannot read %s\n", args[0].c_str());
        return 2;
    }

    const DetectionArguments& d = kCaptureDetection;
    std::vector<cv::RotatedRect> documents;
    if (multi) {
        DetectDocuments(documents, d.medianAperture, d.sobelAperture, d.scale, d.minAreaRatio, image,
                        d.thresholdFactor);
    } else {
        cv::RotatedRect document;
        if (DetectDocument(document, d.medianAperture, d.sobelAperture, d.scale, d.minAreaRatio, image,
                           d.thresholdFactor))
            documents.push_back(document);
    }
    for (const cv::RotatedRect& r : documents)
        std::printf("%.2f %.2f %.2f %.2f %.2f\n", r.center.x, r.center.y, r.size.width, r.size.height, r.angle);

    if (args.size() == 2) {
        cv::Mat drawn = image.clone();
        const int thickness = std::max(2, std::max(image.cols, image.rows) / 400);
        for (const cv::RotatedRect& r : documents)
            cv::polylines(drawn, RectCorners(r), false, cv::Scalar(0, 255, 0), thickness, cv::LINE_AA);
        if (!SaveByExtension(platform::Utf8ToWide(args[1]), drawn)) {
            std::fprintf(stderr, "docprobe detect: cannot write %s\n", args[1].c_str());
            return 2;
        }
    }
    return documents.empty() ? 1 : 0;
}

const docprobe::Register reg("detect", "[--multi] IMAGE [OUT.png]", Detect);

} // namespace
