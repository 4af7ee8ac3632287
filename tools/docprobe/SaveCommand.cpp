// docprobe save IMAGE OUT [--mode COLOR] [--dpi X Y] [--quality Q]
// Loads IMAGE and writes it as OUT's extension asks, through the program's own
// writers, with the capture defaults (colour, 96 dpi, quality 80). A failure
// prints the writer's status and, where known, its cause in words:
// "status -9997: disk full (No space left on device)".
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/PictureReader.h"
#include "platform/TextCodec.h"
#include "platform/WriteFailure.h"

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
    std::string unread;
    const cv::Mat image = LoadImageFileToMat(platform::Utf8ToWide(args[0]), &unread);
    if (image.empty())
        std::fprintf(stderr, "docprobe save: cannot read %s\n", unread.c_str());
    platform::WriteFailure why;
    const int rc = SaveImageFile(image, platform::Utf8ToWide(out), mode, xDpi, yDpi, quality, &why);
    if (rc != 0) {
        const std::string cause = platform::DescribeFailure(why);
        std::fprintf(stderr, "docprobe save: status %d%s%s\n", rc, cause.empty() ? "" : ": ", cause.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

docprobe::Register r("save", "IMAGE OUT [--mode COLOR] [--dpi X Y] [--quality Q]",
                     [](const docprobe::Args& args) { return Save(args); });

} // namespace
