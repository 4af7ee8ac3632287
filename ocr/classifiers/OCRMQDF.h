#pragma once
// The MQDF classifier ("NEW:MQDF", "NEW:RLDA_PLUS_MQDF"): the classes whose
// means lie nearest to the feature under the template's distance (at least
// 20 of them) are ranked by their modified quadratic discriminant; the
// smaller the better.
//
// Template records after the start tag, in any order: "-F", "-N", "-S"
// (second character in either case) each followed by a type-1 name record
// (extractor, normaliser, distance; "Cos" turns feature normalisation on);
// "-TRS" followed by the type-5 transform (m x D); "+" and a two-byte label
// followed by five type-5 records: mean, eigenvectors (k x m), weights (at
// least k values), delta and constant. Other tags are skipped.
//
// Load refuses, with the reason and the record's place, a record cut short
// or refused by the reader, a tag where none may stand, a label before the
// start tag, a missing or ill-typed record after a tag, and a model that
// does not fit: means of different shapes (m x 1 under a transform of m
// rows), eigenvector rows not as long as a mean's rows, fewer weights than
// eigenvectors, delta not above 0, values that are not finite, labels not
// of two non-zero bytes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ocr/OCRInterface.h"
#include "ocr/distances/DistanceMeasurers.h"
#include "ocr/features/FeatureExtractor.h"
#include "ocr/normalizers/ImageNormalizer.h"
#include "ocr/records/OcrRecord.h"

struct OcrClassModel {
    RecordPtr mean;          // type 5, the shape of the final feature
    RecordPtr eigenvectors;  // type 5, k rows of m values
    RecordPtr weights;       // type 5, at least k values
    double delta = 0.0;
    double constant = 0.0;
};

class COCRMQDF : public COCRInterface {
public:
    COCRMQDF();
    ~COCRMQDF() override;  // Release

    bool Load(const char* path) override;
    void Release() override;
    // False, buffers untouched, when a component or the models are missing,
    // the image has no ink, or its feature does not fit the models. On true,
    // at most max(candidates, 1) labels and a zero at text[2 x n].
    bool Recognize(const uint8_t* image, int width, int height, char* text, int candidates,
                   double* distances) override;

    // For probes and tests.
    const std::vector<OcrClassModel>* Models() const { return models.get(); }
    const std::vector<std::string>* Labels() const { return labels.get(); }
    const OcrRecord* Transform() const { return transform.get(); }
    const std::string& ComponentName(char kind) const;  // 'F', 'N' or 'S'
    bool NormalizesFeatures() const { return normalizeFeatures; }

private:
    bool Fail(const std::string& reason);
    bool ReadModel(class TemplateReader& reader, const std::string& tag);
    bool CheckModels();

    RecordPtr transform;
    std::unique_ptr<CImageNormalizer> normalizer;
    std::unique_ptr<CFeatureExtractor> featureExtractor;
    std::unique_ptr<CDistanceMeasurer> distanceMeasurer;
    std::unique_ptr<std::vector<OcrClassModel>> models;
    std::unique_ptr<std::vector<std::string>> labels;
    bool normalizeFeatures = false;

    std::map<char, std::string> m_names;
    // The means packed for the coarse search (PackVectorBlocks); made when
    // a load succeeds.
    std::vector<double> m_meanBlocks;
};

// (s1 + s2) / delta + constant: s2 the squared distance of the first m
// elements of feature and mean (m = feature's rows), s1 the sum of weights_j
// x p_j^2 over the projections p of that difference onto the k eigenvector
// rows. NaN when the records do not fit (null, mean shorter than m,
// eigenvector rows not m long, fewer than k weights).
double MqdfDiscriminant(const OcrRecord* feature, const OcrRecord* mean, const OcrRecord* eigenvectors,
                        const OcrRecord* weights, double delta, double constant);
