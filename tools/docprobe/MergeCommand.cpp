// docprobe merge [--top-bottom] [--mode COLOR] A B OUT: merges the two image
// files side by side (or one above the other) in colour mode COLOR (default 0)
// and prints the file written: OUT.tif for mode 2, OUT.jpg otherwise.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "imaging/CaptureJob.h"
#include "imaging/ImageMerge.h"
#include "platform/TextCodec.h"

namespace {

int Merge(docprobe::Args args)
{
    const bool topBottom = docprobe::TakeFlag(args, "--top-bottom");
    int mode = 0;
    std::vector<std::string> values;
    if (docprobe::TakeOption(args, "--mode", 1, values)) {
        size_t used = 0;
        mode = std::stoi(values[0], &used);
        if (used != values[0].size())
            throw std::invalid_argument("not a number: " + values[0]);
    }
    if (args.size() != 3)
        throw std::invalid_argument("needs A, B and OUT");

    CCaptureJob job(0);
    job.Settings.COLOR = mode;
    const std::string out = std::filesystem::absolute(args[2]).lexically_normal().string();
    const std::wstring written = MergeImageFiles(&job, platform::Utf8ToWide(args[0]), platform::Utf8ToWide(args[1]),
                                                 platform::Utf8ToWide(out), 0, topBottom);
    if (written.empty()) {
        std::fprintf(stderr, "docprobe merge: nothing written\n");
        return 1;
    }
    std::printf("%s\n", platform::WideToUtf8(written).c_str());
    return 0;
}

docprobe::Register r("merge", "[--top-bottom] [--mode COLOR] A B OUT",
                     [](const docprobe::Args& args) { return Merge(args); });

} // namespace
