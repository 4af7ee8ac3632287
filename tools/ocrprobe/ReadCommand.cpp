// ocrprobe IMAGE [--template FILE] [--binary]
//   The page's text as UTF-8 on standard output; each work cap the page
//   met, and what it left out, a line on standard error.
// ocrprobe --orientation IMAGE [--template FILE] [--binary]
//   The counterclockwise turn (0, 90, 180, 270) that makes the text upright,
//   read as the orientation thread reads a frame; exit 1, nothing printed,
//   when no character answers.
// Both read the template beside the probe unless one is named, and print the
// load (wall and CPU) and recognition times in ms on standard error; an unreadable image or
// template is exit 2 with the reason.
#include <chrono>
#include <ctime>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "ProbeCommands.h"
#include "foundation/StringAndFilePro.h"
#include "imaging/formats/PictureReader.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/prepare/TextOrientationDetector.h"
#include "platform/Folders.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// The process's CPU time in ms: on a busy machine wall time says little.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Inputs {
    cv::Mat image;
    std::string templatePath;
    bool binary = false;
};

// The picture and template the words name; false after printing why the
// picture cannot be read.
bool TakeInputs(probe::Args args, Inputs& in)
{
    in.binary = probe::TakeFlag(args, "--binary");
    std::vector<std::string> values;
    in.templatePath = probe::TakeOption(args, "--template", 1, values) ? values[0]
                                                                        : platform::ExecutableFolder() +
                                                                              "/OCR_RLDA_LN_Gra.tpl";
    if (args.size() != 1)
        throw std::invalid_argument("expected one IMAGE");
    std::string error;
    in.image = ReadPictureFile(args[0], &error);
    if (in.image.empty())
        std::fprintf(stderr, "%s: %s\n", args[0].c_str(), error.c_str());
    return !in.image.empty();
}

int Text(const probe::Args& args)
{
    Inputs in;
    if (!TakeInputs(args, in))
        return 2;
    CDocOCR ocr;  // the recognition worker's values
    auto start = Clock::now();
    const double cpu = CpuMs();
    if (!ocr.Initialize(in.templatePath.c_str()))
        return 2;
    std::fprintf(stderr, "load %.1f ms (CPU %.1f ms)\n", Ms(start), CpuMs() - cpu);
    start = Clock::now();
    std::string gbk;
    const bool found = ocr.Recognize(in.image, nullptr, in.binary, gbk);
    std::fprintf(stderr, "recognition %.1f ms\n", Ms(start));
    std::vector<char> utf8(gbk.size() * 3 / 2 + 16);
    if (!CStringAndFilePro::GBK2UTF8(gbk.c_str(), utf8.data(), int(utf8.size())))
        utf8[0] = '\0';
    std::printf("%s\n", utf8.data());
    return found ? 0 : 1;
}

int Orientation(const probe::Args& args)
{
    Inputs in;
    if (!TakeInputs(args, in))
        return 2;
    CTextOrientationDetector detector;
    detector.thresholdC = kOrientationThresholdC;
    detector.minBoxArea = kOrientationMinBoxArea;
    detector.minSideRatio = kOrientationMinSideRatio;
    auto start = Clock::now();
    const double cpu = CpuMs();
    if (!detector.Initialize(in.templatePath.c_str()))
        return 2;
    std::fprintf(stderr, "load %.1f ms (CPU %.1f ms)\n", Ms(start), CpuMs() - cpu);
    start = Clock::now();
    int angle = 0;
    const bool found = in.binary ? detector.Detect(in.image, angle, true)
                                 : DetectCameraOrientation(detector, in.image, angle);
    std::fprintf(stderr, "recognition %.1f ms\n", Ms(start));
    detector.Release();
    if (!found)
        return 1;
    std::printf("%d\n", angle);
    return 0;
}

const probe::Register text("--text", "IMAGE [--template FILE] [--binary]  (also: ocrprobe IMAGE ...)", Text);
const probe::Register orientation("--orientation", "IMAGE [--template FILE] [--binary]", Orientation);

} // namespace
