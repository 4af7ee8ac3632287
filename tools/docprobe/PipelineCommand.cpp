// docprobe pipeline [--picture] --ini SYS.INI IMAGE OUTDIR
// Runs a photograph through the capture pipelines with the settings of a
// "Sys.ini", as the program does for the document camera (or, with
// --picture, for the portrait and additional cameras), and writes each result
// as OUTDIR/result_NN.png, printing the paths. The INI file is read from a
// private copy, since loading writes every key back.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "Command.h"
#include "ProbeSettings.h"
#include "foundation/CaptureNames.h"
#include "imaging/CaptureJob.h"
#include "imaging/Pipelines.h"
#include "imaging/formats/ImageWriters.h"
#include "imaging/formats/PictureReader.h"
#include "platform/TextCodec.h"

namespace fs = std::filesystem;

namespace {

int Pipeline(docprobe::Args args)
{
    const bool picture = docprobe::TakeFlag(args, "--picture");
    std::vector<std::string> values;
    if (!docprobe::TakeOption(args, "--ini", 1, values))
        throw std::invalid_argument("needs --ini SYS.INI");
    const std::string iniPath = values[0];
    if (args.size() != 2)
        throw std::invalid_argument("needs IMAGE and OUTDIR");
    const std::string imagePath = args[0];
    const fs::path outDir = args[1];

    SettingsRecord settings;
    if (!docprobe::LoadSettingsCopy("pipeline", iniPath, settings))
        return 1;
    // Before each capture the program composes the watermark text.
    PrepareWaterMarkText(settings);

    const cv::Mat frame = LoadImageFileToMat(platform::Utf8ToWide(imagePath));
    if (frame.empty()) {
        std::fprintf(stderr, "docprobe pipeline: cannot read %s\n", imagePath.c_str());
        return 1;
    }

    // The watermark's fonts need the GUI application object; no screen is used.
    const docprobe::OffscreenGui gui;

    CCaptureJob job(settings.Language);
    job.Settings = settings;
    std::vector<cv::Mat> results;
    if (picture) {
        cv::Mat image = ProcessPictureImage(&job, frame);
        if (!image.empty())
            results.push_back(image);
    } else if (ProcessDocumentImage(frame, results, &job) != 0) {
        std::fprintf(stderr, "docprobe pipeline: the image could not be processed\n");
        return 1;
    }
    if (results.empty()) {
        std::fprintf(stderr, "docprobe pipeline: no images came out%s\n",
                     settings.CUTPAGETYPE == 2 ? " (trim type 2 cuts the live selection, empty here)" : "");
        return 1;
    }

    std::error_code ec;
    fs::create_directories(outDir, ec);
    for (size_t i = 0; i < results.size(); ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "result_%02zu.png", i + 1);
        const std::string out = fs::absolute(outDir / file).lexically_normal().string();
        if (!SaveByExtension(platform::Utf8ToWide(out), results[i])) {
            std::fprintf(stderr, "docprobe pipeline: cannot write %s\n", out.c_str());
            return 1;
        }
        std::printf("%s\n", out.c_str());
    }
    return 0;
}

docprobe::Register r("pipeline", "[--picture] --ini SYS.INI IMAGE OUTDIR",
                     [](const docprobe::Args& args) { return Pipeline(args); });

} // namespace
