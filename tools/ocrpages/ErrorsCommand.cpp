// ocrpages cer TRUTH READ [READ...]
//   Character errors of each reading against the truth, all UTF-8 files,
//   the truth a benchmark text (its markup gives what is printed as text,
//   PageMarkup.h). A line each:
//     EDITS LENGTH CER% STRICT_EDITS STRICT_CER% INSERTED
//   The first count folds both sides to NFKC (full-width and ASCII forms
//   alike), curly quotes to straight ones and the ideographic full stop to
//   the period, as a reader of either kind of print may give either. The
//   strict count folds letters and digits alone (full-width ＡＢ１ is AB1)
//   and compares every other mark as printed: a curly quote read for a
//   straight one, an ASCII comma for a full-width one or 。 for . is an
//   error. INSERTED is the reading's characters the strict alignment pairs
//   with none of the truth's. Whitespace is left out of both; every other
//   character counts.
//
// ocrpages fields FIELDS READ [READ...]
//   The errors on the values typed on underlines: FIELDS is a page's truth
//   with each value in its braces ("ocrpages elements" writes it as
//   NAME.fields.txt). From the folded count's alignment, a line each:
//     EDITS VALUE_CHARACTERS FIELD_CER%
//   EDITS the value characters substituted or left out and the characters
//   inserted between two characters of one value.
#include <QChar>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "PageMarkup.h"
#include "PagePrint.h"
#include "ProbeCommands.h"

namespace {

using namespace ocrpages;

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

std::u32string Folded(const QString& text)
{
    std::u32string out;
    for (const char32_t c : text.normalized(QString::NormalizationForm_KC).toStdU32String())
        if (!QChar::isSpace(c))
            out.push_back(FoldMark(c));
    return out;
}

// Each character alone: as NFKC makes it where that is letters and digits
// only, else as printed.
std::u32string Strict(const QString& text)
{
    std::u32string out;
    for (const char32_t c : text.toStdU32String()) {
        if (QChar::isSpace(c))
            continue;
        const std::u32string folded = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KC).toStdU32String();
        const bool word = !folded.empty() &&
                          std::all_of(folded.begin(), folded.end(), [](char32_t f) { return QChar::isLetterOrNumber(f); });
        if (word)
            out += folded;
        else
            out.push_back(c);
    }
    return out;
}

struct Alignment {
    size_t edits = 0;    // insertions, deletions and substitutions, fewest
    size_t inserted = 0; // of them, insertions: fewest among the fewest edits
    size_t onValues = 0; // of them, those on a value's characters (fields given)
};

// The reading aligned to the truth: the fewest edits that turn one into the
// other and, of the alignments with that many, the one inserting least, so
// that a substitution is never counted as a deletion and an insertion.
// fields, when given, holds for each truth character the value it belongs
// to (0 none): the edits on values are counted along the same alignment.
Alignment Align(const std::u32string& truth, const std::u32string& reading, const std::vector<int>* fields = nullptr)
{
    const auto less = [](const Alignment& a, const Alignment& b) {
        return a.edits != b.edits ? a.edits < b.edits : a.inserted < b.inserted;
    };
    const auto value = [&](size_t i) { return fields ? (*fields)[i] : 0; };
    std::vector<Alignment> previous(reading.size() + 1), current(reading.size() + 1);
    for (size_t j = 0; j <= reading.size(); ++j)
        previous[j] = {j, j, 0};
    for (size_t i = 1; i <= truth.size(); ++i) {
        const bool onValue = value(i - 1) != 0;
        // An insertion after this character lies inside a value when the
        // next one belongs to the same value.
        const bool insideValue = onValue && i < truth.size() && value(i) == value(i - 1);
        current[0] = {i, 0, previous[0].onValues + onValue};
        for (size_t j = 1; j <= reading.size(); ++j) {
            const Alignment deleted{previous[j].edits + 1, previous[j].inserted, previous[j].onValues + onValue};
            const Alignment inserted{current[j - 1].edits + 1, current[j - 1].inserted + 1,
                                     current[j - 1].onValues + insideValue};
            const bool differ = truth[i - 1] != reading[j - 1];
            const Alignment paired{previous[j - 1].edits + differ, previous[j - 1].inserted,
                                   previous[j - 1].onValues + (differ && onValue)};
            current[j] = std::min({deleted, inserted, paired}, less);
        }
        std::swap(previous, current);
    }
    return previous[reading.size()];
}

double Percent(size_t part, size_t whole)
{
    return whole ? 100.0 * double(part) / double(whole) : 0.0;
}

int CountErrors(const probe::Args& args)
{
    if (args.size() < 2)
        throw std::invalid_argument("TRUTH and READ are needed");
    QString truthText;
    try {
        truthText = Truth(ReadText(args[0]));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(args[0] + ": " + e.what());
    }
    const std::u32string truth = Folded(truthText), strictTruth = Strict(truthText);
    for (size_t i = 1; i < args.size(); ++i) {
        const QString reading = ReadText(args[i]);
        const size_t edits = Align(truth, Folded(reading)).edits;
        const Alignment strict = Align(strictTruth, Strict(reading));
        std::printf("%zu %zu %.2f %zu %.2f %zu\n", edits, truth.size(), Percent(edits, truth.size()), strict.edits,
                    Percent(strict.edits, strictTruth.size()), strict.inserted);
    }
    return 0;
}

const probe::Register cer("cer", "TRUTH READ [READ...]", CountErrors);

// The folded truth of a page's fields text, and for each of its characters
// the value it belongs to (from 1; 0 outside every value). Each character
// is folded alone, as Folded folds the whole.
std::u32string FoldedFields(const QString& marked, std::vector<int>& fields)
{
    std::u32string out;
    int field = 0, count = 0;
    for (const char32_t c : marked.toStdU32String()) {
        if (c == U'{' && field == 0) {
            field = ++count;
            continue;
        }
        if (c == U'}' && field != 0) {
            field = 0;
            continue;
        }
        for (const char32_t f : Folded(QString::fromUcs4(&c, 1))) {
            out.push_back(f);
            fields.push_back(field);
        }
    }
    return out;
}

int CountFieldErrors(const probe::Args& args)
{
    if (args.size() < 2)
        throw std::invalid_argument("FIELDS and READ are needed");
    std::vector<int> fields;
    const std::u32string truth = FoldedFields(ReadText(args[0]), fields);
    const auto values = size_t(std::count_if(fields.begin(), fields.end(), [](int f) { return f != 0; }));
    for (size_t i = 1; i < args.size(); ++i) {
        const size_t edits = Align(truth, Folded(ReadText(args[i])), &fields).onValues;
        std::printf("%zu %zu %.2f\n", edits, values, Percent(edits, values));
    }
    return 0;
}

const probe::Register fieldErrors("fields", "FIELDS READ [READ...]", CountFieldErrors);

} // namespace
