// docprobe pdf OUT.pdf IMAGE...
// Writes one PDF page per image, in the order given.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "imaging/formats/PdfWriter.h"

namespace {

int Pdf(const docprobe::Args& args)
{
    if (args.size() < 2)
        throw std::invalid_argument("needs OUT.pdf and at least one IMAGE");
    if (MakePdfFromImages(args[0], std::vector<std::string>(args.begin() + 1, args.end())) != 0) {
        std::fprintf(stderr, "docprobe pdf: %s not written\n", args[0].c_str());
        return 1;
    }
    std::printf("%s\n", args[0].c_str());
    return 0;
}

docprobe::Register r("pdf", "OUT.pdf IMAGE...", Pdf);

} // namespace
