#pragma once
// The feature vector of one character image, as both classifiers and the
// template trainer compute it: the image normalised to 64 x 64, its feature
// extracted and converted to doubles; with a transform, the feature made a
// column and multiplied by it (m x 1); with normaliseFeatures, scaled to
// unit length.
#include <cstdint>

#include "ocr/features/FeatureExtractor.h"
#include "ocr/normalizers/ImageNormalizer.h"
#include "ocr/records/OcrRecord.h"

// A new type-5 record owned by the caller, or null when a component or the
// image is missing, the image is empty, a stage refuses, or the transform's
// columns differ from the feature's length. Never throws.
OcrRecord* ComputeFeatureVector(const uint8_t* image, int width, int height, const CImageNormalizer* normalizer,
                                const CFeatureExtractor* extractor, const OcrRecord* transform,
                                bool normalizeFeatures);

// True when some byte of the width x height image is not 0.
bool HasInk(const uint8_t* image, int width, int height);
