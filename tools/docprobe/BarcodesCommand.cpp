// docprobe barcodes IMAGE: prints every code the capture saver would read in
// IMAGE, one "type<TAB>data" line each.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "imaging/CaptureSaver.h"
#include "imaging/formats/PictureReader.h"
#include "platform/TextCodec.h"

namespace {

int Barcodes(const docprobe::Args& args)
{
    if (args.size() != 1)
        throw std::invalid_argument("one image expected");
    const cv::Mat image = LoadImageFileToMat(platform::Utf8ToWide(args[0]));
    if (image.empty()) {
        std::fprintf(stderr, "docprobe barcodes: cannot read %s\n", args[0].c_str());
        return 1;
    }
    const BarcodeList codes = ReadCaptureBarcodes(image, false);
    for (size_t i = 0; i + 1 < codes.size(); i += 2)
        std::printf("%s\t%s\n", codes[i].c_str(), codes[i + 1].c_str());
    return 0;
}

docprobe::Register r("barcodes", "IMAGE", Barcodes);

} // namespace
