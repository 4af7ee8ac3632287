// ocrpages cer TRUTH READ [READ...]
//   Character errors of each reading against the truth, all UTF-8 files:
//   "EDITS LENGTH CER%", a line each. Both sides are folded to NFKC (full-width and ASCII
//   forms alike), curly quotes to straight ones and the ideographic full
//   stop to the period, as a reader of either kind of print may give either;
//   whitespace is left out; every other character counts.
#include <QFile>
#include <QString>

#include <cstdio>
#include <stdexcept>

#include "ProbeCommands.h"
#include "tools/probe/EditDistance.h"

namespace {

char32_t FoldMark(char32_t c)
{
    switch (c) {
    case U'\u201C': // “
    case U'\u201D': // ”
        return U'"';
    case U'\u2018': // ‘
    case U'\u2019': // ’
        return U'\'';
    case U'\u3002': // 。
        return U'.';
    default:
        return c;
    }
}

std::u32string Folded(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(path + ": cannot be read");
    const QString text = QString::fromUtf8(f.readAll()).normalized(QString::NormalizationForm_KC);
    std::u32string out;
    for (const char32_t c : text.toStdU32String())
        if (!QChar::isSpace(c))
            out.push_back(FoldMark(c));
    return out;
}

int CountErrors(const probe::Args& args)
{
    if (args.size() < 2)
        throw std::invalid_argument("TRUTH and READ are needed");
    const std::u32string truth = Folded(args[0]);
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t edits = probe::EditDistance(truth, Folded(args[i]));
        std::printf("%zu %zu %.2f\n", edits, truth.size(),
                    truth.empty() ? 0.0 : 100.0 * double(edits) / double(truth.size()));
    }
    return 0;
}

const probe::Register cer("cer", "TRUTH READ [READ...]", CountErrors);

} // namespace
