// docprobe pdf OUT.pdf IMAGE...
// Writes one PDF page per image, in the order given. A failure says why where
// the cause is known: "OUT.pdf not written: disk full (No space left on device)".
#include <cstdio>
#include <stdexcept>
#include <string>

#include "Command.h"
#include "imaging/formats/PdfWriter.h"
#include "platform/WriteFailure.h"

namespace {

int Pdf(const docprobe::Args& args)
{
    if (args.size() < 2)
        throw std::invalid_argument("needs OUT.pdf and at least one IMAGE");
    platform::WriteFailure why;
    if (MakePdfFromImages(args[0], std::vector<std::string>(args.begin() + 1, args.end()), &why) != 0) {
        const std::string cause = platform::DescribeFailure(why);
        std::fprintf(stderr, "docprobe pdf: %s not written%s%s\n", args[0].c_str(), cause.empty() ? "" : ": ",
                     cause.c_str());
        return 1;
    }
    std::printf("%s\n", args[0].c_str());
    return 0;
}

docprobe::Register r("pdf", "OUT.pdf IMAGE...", Pdf);

} // namespace
