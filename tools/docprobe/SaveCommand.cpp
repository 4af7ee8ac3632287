// docprobe save IMAGE OUT [--mode COLOR] [--dpi X Y] [--quality Q]
// Loads IMAGE and writes it as OUT's extension asks, through the program's own
// writers, with the capture defaults (colour, 96 dpi, quality 80).
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/PictureReader.h"
#include "platform/TextCodec.h"

namespace {

int ToInt(const std::string& text)
{
    size_t used = 0;
    int value = std::stoi(text, &used);
    if (used != text.size())
        throw std::invalid_argument("not a number: " + text);
    return value;
}

int Save(docprobe::Args args)
{
    int mode = 0;
    int xDpi = 96;
    int yDpi = 96;
    int quality = 80;
    std::vector<std::string> values;
    if (docprobe::TakeOption(args, "--mode", 1, values))
        mode = ToInt(values[0]);
    if (docprobe::TakeOption(args, "--dpi", 2, values)) {
        xDpi = ToInt(values[0]);
        yDpi = ToInt(values[1]);
    }
    if (docprobe::TakeOption(args, "--quality", 1, values))
        quality = ToInt(values[0]);
    if (args.size() != 2)
        throw std::invalid_argument("needs IMAGE and OUT");

    // The writers take the type from a path with a folder.
    const std::string out = std::filesystem::absolute(args[1]).lexically_normal().string();
    std::string why;
    const cv::Mat image = LoadImageFileToMat(platform::Utf8ToWide(args[0]), &why);
    if (image.empty())
        std::fprintf(stderr, "docprobe save: cannot read %s\n", why.c_str());
    const int rc = SaveImageFile(image, platform::Utf8ToWide(out), mode, xDpi, yDpi, quality);
    if (rc != 0) {
        std::fprintf(stderr, "docprobe save: status %d\n", rc);
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

docprobe::Register r("save", "IMAGE OUT [--mode COLOR] [--dpi X Y] [--quality Q]",
                     [](const docprobe::Args& args) { return Save(args); });

} // namespace
