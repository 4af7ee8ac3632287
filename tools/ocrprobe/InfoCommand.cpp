// ocrprobe --info TEMPLATE
// Loads a template as the program does and prints its classifier, component
// names, class count and shapes; a template that is refused prints the
// reason (exit 2).
#include <cstdio>
#include <stdexcept>

#include "ProbeCommands.h"
#include "ocr/OCREngine.h"
#include "ocr/classifiers/OCRMQDF.h"
#include "ocr/classifiers/OCRMultiTpl.h"

namespace {

// Reports on one template: Info loads it into an engine, asks for the concrete type of the
// engine's classifier and hands it to the matching printer, which writes aligned lines to standard
// output. Both printers describe matrices through Shape, which gives rows before columns, so 128
// rows of 512 read "128x512", and "none" for a null record.
std::string Shape(const OcrRecord* record)
{
    return record ? std::to_string(record->rows) + "x" + std::to_string(record->cols) : "none";
}

void PrintMqdf(const COCRMQDF& mqdf)
{
    std::printf("classifier  MQDF\n");
    std::printf("normaliser  %s\n", mqdf.ComponentName('N').c_str());
    std::printf("extractor   %s\n", mqdf.ComponentName('F').c_str());
    std::printf("distance    %s%s\n", mqdf.ComponentName('S').c_str(),
                mqdf.NormalizesFeatures() ? " (features scaled to unit length)" : "");
    std::printf("transform   %s\n", Shape(mqdf.Transform()).c_str());
    const auto* models = mqdf.Models();
    std::printf("classes     %zu\n", models ? models->size() : size_t{0});
    // Guards front() and the range below: with no models, kMin would still hold SIZE_MAX.
    if (models && !models->empty()) {
        size_t kMin = SIZE_MAX, kMax = 0;
        // Classes may keep different numbers of eigenvectors, so the range is printed: rows of 10,
        // 8 and 10 give 8..10. The mean's shape and the row length are taken from the first model
        // alone.
        for (const OcrClassModel& m : *models) {
            kMin = std::min(kMin, size_t(m.eigenvectors->rows));
            kMax = std::max(kMax, size_t(m.eigenvectors->rows));
        }
        std::printf("mean        %s\n", Shape(models->front().mean.get()).c_str());
        std::printf("eigenvectors %zu..%zu per class, rows of %d\n", kMin, kMax, models->front().eigenvectors->cols);
    }
}

void PrintMulti(const COCRMultiTpl& multi)
{
    std::printf("classifier  multi-template\n");
    std::printf("sub-templates %d\n", multi.SubTemplateCount());
    for (int s = 0; s < multi.SubTemplateCount(); ++s) {
        const std::vector<std::string>& names = multi.Names(s);
        const auto& prototypes = multi.Prototypes(s);
        // Sub-templates are numbered from 1 here but indexed from 0. Names go by position
        // (normaliser, extractor, distance), and a list that is too short shows "?" for the rest.
        std::printf("  %d: normaliser %s, extractor %s, distance %s, transform %s, %zu prototypes of %s\n", s + 1,
                    names.size() > 0 ? names[0].c_str() : "?", names.size() > 1 ? names[1].c_str() : "?",
                    names.size() > 2 ? names[2].c_str() : "?", Shape(multi.Transform(s)).c_str(), prototypes.size(),
                    prototypes.empty() ? "-" : Shape(prototypes.front().get()).c_str());
    }
}

int Info(const probe::Args& args)
{
    if (args.size() != 1)
        throw std::invalid_argument("expected TEMPLATE");
    COCREngine engine;
    if (!engine.Init(args[0].c_str())) {
        std::printf("refused: %s\n", engine.LastError().c_str());
        return 2;
    }
    if (const auto* mqdf = dynamic_cast<const COCRMQDF*>(engine.Classifier()))
        PrintMqdf(*mqdf);
    else if (const auto* multi = dynamic_cast<const COCRMultiTpl*>(engine.Classifier()))
        PrintMulti(*multi);
    return 0;
}

// Built during static initialisation, so main reaches Info through probe::Dispatch without naming
// it.
const probe::Register reg("--info", "TEMPLATE", Info);

} // namespace
