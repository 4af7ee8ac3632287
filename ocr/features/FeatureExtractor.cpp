/*
 * Copies an image as its own feature and checks that one fits the zone grid.
 */
#include "ocr/features/FeatureExtractor.h"

OcrRecord* CFeatureExtractor::Extract(const OcrRecord* image, int) const
{
    return CloneRecord(image);
}

bool ZonedImage(const OcrRecord* image)
{
    return image && image->type == kRecordBytes && image->rows >= kZoneGrid && image->cols >= kZoneGrid;
}
