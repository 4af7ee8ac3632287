// docprobe straighten [--deform] IMAGE OUT.png
// Detects the document and writes it straightened: cut out along the detected
// rectangle, or with --deform warped by the page's own edges.
#include <cstdio>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "Command.h"
#include "imaging/detection/DocumentDetection.h"
#include "imaging/detection/EdgeLines.h"
#include "imaging/detection/RotateCrop.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/PictureReader.h"
#include "platform/TextCodec.h"

namespace {

int Straighten(const docprobe::Args& input)
{
    docprobe::Args args = input;
    const bool deform = docprobe::TakeFlag(args, "--deform");
    if (args.size() != 2)
        throw std::invalid_argument("expected IMAGE OUT.png");
    const cv::Mat image = LoadImageFileToMat(platform::Utf8ToWide(args[0]));
    if (image.empty()) {
        std::fprintf(stderr, "docprobe straighten: cannot read %s\n", args[0].c_str());
        return 2;
    }
    const DetectionArguments& d = kCaptureDetection;
    cv::RotatedRect document;
    if (!DetectDocument(document, d.medianAperture, d.sobelAperture, d.scale, d.minAreaRatio, image,
                        d.thresholdFactor)) {
        std::fprintf(stderr, "docprobe straighten: no document found\n");
        return 1;
    }

    cv::Mat page;
    if (deform) {
        cv::Size size;
        const cv::Mat transform = FindEdgeLines(size, 0, document, d.medianAperture, d.sobelAperture, d.scale, image,
                                                d.thresholdFactor);
        if (!transform.empty())
            cv::warpPerspective(image, page, transform, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    } else {
        page = RotateCropImage(image, document);
    }
    if (page.empty()) {
        std::fprintf(stderr, "docprobe straighten: the document could not be cut out\n");
        return 1;
    }
    if (!SaveByExtension(platform::Utf8ToWide(args[1]), page)) {
        std::fprintf(stderr, "docprobe straighten: cannot write %s\n", args[1].c_str());
        return 2;
    }
    return 0;
}

const docprobe::Register reg("straighten", "[--deform] IMAGE OUT.png", Straighten);

} // namespace
