// ocrpages cer TRUTH READ
//   Character errors of a reading against the truth, both UTF-8 files:
//   "EDITS LENGTH CER%". Both sides are folded to NFKC (full-width and ASCII
//   forms alike) and whitespace is left out; every other character counts.
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "ProbeCommands.h"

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
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(previous, current);
    }
    const size_t edits = previous[b.size()];
    std::printf("%zu %zu %.2f\n", edits, a.size(), a.empty() ? 0.0 : 100.0 * double(edits) / double(a.size()));
    return 0;
}

const probe::Register cer("cer", "TRUTH READ", CountErrors);

} // namespace
