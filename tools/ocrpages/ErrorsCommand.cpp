// ocrpages cer TRUTH READ
//   Character errors of a reading against the truth, both UTF-8 files:
//   "EDITS LENGTH CER%". Both sides are folded to NFKC (full-width and ASCII
//   forms alike) and whitespace is left out; every other character counts.
#include <QFile>
#include <QString>

#include <cstdio>
#include <stdexcept>

#include "ProbeCommands.h"
#include "tools/probe/EditDistance.h"

namespace {

std::u32string Folded(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(path + ": cannot be read");
    const QString text = QString::fromUtf8(f.readAll()).normalized(QString::NormalizationForm_KC);
    std::u32string out;
    for (const char32_t c : text.toStdU32String())
        if (!QChar::isSpace(c))
            out.push_back(c);
    return out;
}

int CountErrors(const probe::Args& args)
{
    if (args.size() != 2)
        throw std::invalid_argument("TRUTH and READ are needed");
    const std::u32string a = Folded(args[0]), b = Folded(args[1]);
    const size_t edits = probe::EditDistance(a, b);
    std::printf("%zu %zu %.2f\n", edits, a.size(), a.empty() ? 0.0 : 100.0 * double(edits) / double(a.size()));
    return 0;
}

const probe::Register cer("cer", "TRUTH READ", CountErrors);

} // namespace
