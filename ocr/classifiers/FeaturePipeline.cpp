/*
 * Runs an image through normaliser, extractor, optional transform and optional scaling, each stage
 * taking the record the previous one made. A stage that yields nothing ends the run with null, and
 * OpenCV or allocation exceptions are turned into null at the outer function.
 */
#include "ocr/classifiers/FeaturePipeline.h"

#include <cstdint>
#include <cstring>
#include <new>

#include <opencv2/core.hpp>

#include "ocr/distances/DistanceMeasurers.h"

namespace {

RecordPtr Pipeline(const uint8_t* image, int width, int height, const CImageNormalizer& normalizer,
                   const CFeatureExtractor& extractor, const OcrRecord* transform, bool normalizeFeatures)
{
    RecordPtr r(CreateRecord(kRecordBytes, height, width));
    if (!r)
        return nullptr;
    // The rows must follow each other without padding, since the image is copied as one run of
    // bytes.
    std::memcpy(r->data.get(), image, r->Count());
    RecordPtr z(normalizer.Normalize(r.get()));
    if (!z)
        return nullptr;
    OcrRecord* f = extractor.Extract(z.get(), 0);
    ConvertRecordToDouble(&f);
    // Ownership is taken after the conversion, which receives the pointer's address and may change
    // it.
    RecordPtr feature(f);
    if (!feature || feature->type != kRecordDouble)
        return nullptr;
    if (transform) {
        if (feature->Count() > size_t(INT32_MAX) || !ReshapeRecord(&f, static_cast<int>(feature->Count())))
            return nullptr;
        // An m x D transform needs a D x 1 column here. The product is computed before reset frees
        // the old feature.
        feature.reset(MultiplyRecords(transform, feature.get()));
        if (!feature)
            return nullptr;
    }
    // Done last, so the transformed vector is the one that gets unit length.
    if (normalizeFeatures)
        NormalizeFeatureVector(feature.get());
    return feature;
}

} // namespace

OcrRecord* ComputeFeatureVector(const uint8_t* image, int width, int height, const CImageNormalizer* normalizer,
                                const CFeatureExtractor* extractor, const OcrRecord* transform,
                                bool normalizeFeatures)
{
    if (!image || width <= 0 || height <= 0 || !normalizer || !extractor)
        return nullptr;
    try {
        return Pipeline(image, width, height, *normalizer, *extractor, transform, normalizeFeatures).release();
    } catch (const cv::Exception&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool HasInk(const uint8_t* image, int width, int height)
{
    if (!image || width <= 0 || height <= 0)
        return false;
    const size_t n = size_t(width) * size_t(height);
    for (size_t i = 0; i < n; ++i)
        if (image[i])
            return true;
    return false;
}
