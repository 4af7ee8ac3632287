#pragma once
// The multi-template classifier ("NEW"): several sub-templates, each with
// its own normaliser, extractor, distance, optional transform and labelled
// prototypes (a label may have several); recognition takes every
// sub-template's nearest prototypes and merges them by label, keeping each
// label's smallest distance.
//
// Records: "NEW" followed by three name records (normaliser, extractor,
// distance; all their bytes) starts a sub-template; then "TRS" and a type-5
// transform (the last wins), or a two-byte label and its type-5 prototype.
// Other tags are skipped, and so are labels and "TRS" before the first
// "NEW". A record that is no tag, or a missing or ill-typed record after a
// tag, ends the load with what was read; a record the reader refuses (cut
// short, forged) fails it, with the reason.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/OCRInterface.h"
#include "ocr/distances/DistanceMeasurers.h"
#include "ocr/features/FeatureExtractor.h"
#include "ocr/normalizers/ImageNormalizer.h"
#include "ocr/records/OcrRecord.h"

class COCRMultiTpl : public COCRInterface {
public:
    using PrototypeList = std::vector<RecordPtr>;
    using LabelList = std::vector<std::string>;

    COCRMultiTpl();
    ~COCRMultiTpl() override;  // Release

    // False when the file cannot be opened, a record is refused by the
    // reader, or a table cannot grow.
    bool Load(const char* path) override;
    void Release() override;
    // False for an image without ink (text untouched) or when no
    // sub-template answers (text empty). candidates below 1 counts as 1.
    bool Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                   double* distances) override;

    // The n = max(candidates, 1) nearest prototypes of one sub-template, as
    // labels in text (zero at text[2 x n]) and distances, nearest first; with
    // n = 1 the first of equally near prototypes. Prototypes of another shape
    // than the feature are passed over. False when a component is missing,
    // there is no prototype, or no feature or no fitting prototype.
    bool SearchSubTemplate(const uint8_t* image, int width, int height, char* text, int candidates,
                           double* distances, const PrototypeList& prototypes, const LabelList& labels,
                           const OcrRecord* transform, bool normalize, const CImageNormalizer* normalizer,
                           const CFeatureExtractor* extractor, const CDistanceMeasurer* measurer) const;

    int SubTemplateCount() const { return subTemplateCount; }
    // The names a sub-template's "NEW" gave: normaliser, extractor, distance.
    const std::vector<std::string>& Names(int subTemplate) const { return m_names[size_t(subTemplate)]; }
    const PrototypeList& Prototypes(int subTemplate) const { return *prototypeLists[size_t(subTemplate)]; }
    const OcrRecord* Transform(int subTemplate) const { return transforms[size_t(subTemplate)].get(); }

private:
    bool Fail(const std::string& reason);
    bool AddSubTemplate();

    // Parallel tables, one entry per sub-template.
    std::vector<std::unique_ptr<PrototypeList>> prototypeLists;
    std::vector<std::unique_ptr<LabelList>> labelLists;
    std::vector<bool> normalizeFeatures;
    int subTemplateCount = 0;
    std::vector<RecordPtr> transforms;
    std::vector<std::unique_ptr<CImageNormalizer>> normalizers;
    std::vector<std::unique_ptr<CFeatureExtractor>> featureExtractors;
    std::vector<std::unique_ptr<CDistanceMeasurer>> distanceMeasurers;
    std::vector<std::vector<std::string>> m_names;
};
