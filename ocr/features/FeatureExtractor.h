#pragma once
// A feature extractor turns one normalised character image (64 x 64 type-1,
// 0 background, other bytes ink weight) into the vector a classifier
// compares. Made by name through CreateFeatureExtractor; none keeps state
// between calls, so one object serves every character of its classifier.
#include "ocr/records/OcrRecord.h"

// "None": the image itself, copied.
class CFeatureExtractor {
public:
    virtual ~CFeatureExtractor() = default;
    // A new record owned by the caller; null for a null image or one an
    // extractor cannot take (another type, fewer pixels than its zones).
    // flag is ignored (the classifiers pass 0).
    virtual OcrRecord* Extract(const OcrRecord* image, int flag) const;
};

// The 8 x 8 zone grid the extractors pool into. Zone i of an axis of length
// n covers [i * n / 8, (i + 1) * n / 8) for a length that is a multiple of 8;
// for other lengths the index is clamped to the last zone.
inline constexpr int kZoneGrid = 8;
inline int ZoneOf(int position, int length)
{
    const int size = length / kZoneGrid;
    const int zone = size > 0 ? position / size : 0;
    return zone < kZoneGrid ? zone : kZoneGrid - 1;
}

// True for a type-1 image of at least 8 x 8 pixels, which every zoned
// extractor needs.
bool ZonedImage(const OcrRecord* image);
