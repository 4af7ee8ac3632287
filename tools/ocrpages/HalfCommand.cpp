// ocrpages half NAME...
//   The half of the page-element benchmark each text belongs to, by the rule
//   in bench/fixtures/ocr-elements/README.md. A line each: NAME HALF, HALF
//   dev or held-out; a folder before the name is left out of the rule.
#include <cstdio>
#include <stdexcept>

#include "ProbeCommands.h"
#include "TextHalf.h"

namespace {

int PrintHalves(const probe::Args& args)
{
    if (args.empty())
        throw std::invalid_argument("at least one NAME is needed");
    for (const std::string& name : args)
        std::printf("%s %s\n", name.c_str(), ocrpages::HalfName(ocrpages::HalfOf(QString::fromStdString(name))));
    return 0;
}

const probe::Register half("half", "NAME...", PrintHalves);

} // namespace
