// ocrprobe --prepare IMAGE OUT.png
//   The page as the recogniser's pipeline reads it (light evened out,
//   characters scaled), written to OUT.png; prints the measured character
//   height in pixels and the scale.
#include <cstdio>
#include <stdexcept>

#include "ProbeCommands.h"
#include "imaging/formats/PictureReader.h"
#include "ocr/prepare/PagePreparation.h"

#include <QImage>

namespace {

int Prepare(const probe::Args& args)
{
    if (args.size() != 2)
        throw std::invalid_argument("expected IMAGE and OUT.png");
    std::string error;
    const cv::Mat image = ReadPictureFile(args[0], &error);
    if (image.empty()) {
        std::fprintf(stderr, "%s: %s\n", args[0].c_str(), error.c_str());
        return 2;
    }
    const PreparedPage page = PreparePage(image);
    const QImage out(page.grey.data, page.grey.cols, page.grey.rows, int(page.grey.step), QImage::Format_Grayscale8);
    if (!out.save(QString::fromStdString(args[1]), "PNG")) {
        std::fprintf(stderr, "%s: cannot be written\n", args[1].c_str());
        return 2;
    }
    std::printf("text height %d px, scale %.3f\n", page.textHeight, page.scale);
    return page.textHeight > 0 ? 0 : 1;
}

const probe::Register prepare("--prepare", "IMAGE OUT.png", Prepare);

} // namespace
