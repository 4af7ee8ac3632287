// docprobe capture --ini SYS.INI IMAGE: one capture of IMAGE as the program
// makes it with the settings of SYS.INI: the document pipeline, then the saver
// with the configured folder, naming and format. A typed-name prompt answers
// Cancel. Prints every path saved; the exit status is the saver's code, and a
// failure's cause, where known, is printed in words beside it.
#include <cstdio>
#include <cwchar>
#include <stdexcept>

#include "Command.h"
#include "ProbeSettings.h"
#include "foundation/CaptureNames.h"
#include "imaging/CaptureJob.h"
#include "imaging/CaptureSaver.h"
#include "imaging/Pipelines.h"
#include "imaging/formats/PictureReader.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "platform/WriteFailure.h"

namespace {

// Where the program saves today's captures.
std::wstring CaptureFolder(const SettingsRecord& s)
{
    if (!s.DATEFOLDER)
        return s.FOLDPATH;
    const platform::LocalTime t = platform::GetClock().Now();
    wchar_t date[16];
    std::swprintf(date, 16, L"%04d%02d%02d", t.year, t.month, t.day);
    return s.FOLDPATH + L"/" + date;
}

int Capture(docprobe::Args args)
{
    std::vector<std::string> ini;
    if (!docprobe::TakeOption(args, "--ini", 1, ini))
        throw std::invalid_argument("--ini SYS.INI is required");
    if (args.size() != 1)
        throw std::invalid_argument("one image expected");

    SettingsRecord settings;
    if (!docprobe::LoadSettingsCopy("capture", ini[0], settings))
        return 1;
    settings.CurrentFolder = CaptureFolder(settings);
    const cv::Mat frame = LoadImageFileToMat(platform::Utf8ToWide(args[0]));
    if (frame.empty()) {
        std::fprintf(stderr, "docprobe capture: cannot read %s\n", args[0].c_str());
        return 1;
    }

    // Before each capture the program composes the watermark text, whose
    // drawing needs the GUI application object (no screen is used).
    PrepareWaterMarkText(settings);
    const docprobe::OffscreenGui gui;
    CCaptureJob job(settings.Language);
    job.Settings = settings;
    std::vector<cv::Mat> images;
    if (ProcessDocumentImage(frame, images, &job, cv::Mat()) != 0) {
        std::fprintf(stderr, "docprobe capture: the image could not be processed\n");
        return 1;
    }

    const std::wstring name = MakeCaptureFileName(settings);
    if (name.empty()) {
        std::fprintf(stderr, "docprobe capture: no capture name (typed name cancelled or unknown naming type)\n");
        return 1;
    }
    std::vector<std::wstring> names;
    platform::WriteFailure why;
    const int rc = SaveCapturedImages(&job, images, name, names, &why);
    for (const std::wstring& saved : names)
        std::printf("%s\n", platform::WideToUtf8(saved).c_str());
    if (rc != 0) {
        const std::string cause = platform::DescribeFailure(why);
        std::fprintf(stderr, "docprobe capture: status %d%s%s\n", rc, cause.empty() ? "" : ": ", cause.c_str());
    }
    return rc;
}

docprobe::Register r("capture", "--ini SYS.INI IMAGE", [](const docprobe::Args& args) { return Capture(args); });

} // namespace
