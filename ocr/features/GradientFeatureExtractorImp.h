#pragma once
// "GRA": the 8-direction gradient histogram over an 8 x 8 grid of zones,
// 512 floats in the order (zone row x 8 + zone column) x 8 + direction.
// Direction k points at k x 45 degrees from +x towards +y (down). The image
// gets a one-pixel background border and its ink is scaled to mean 200;
// each Sobel gradient is split between its two neighbouring directions by
// parallelogram decomposition and between the four nearest zone centres
// bilinearly (the outer half-zone band goes whole to the edge zone).
// Templates are built on these exact numbers.
#include "ocr/features/FeatureExtractor.h"

class CGradientFeatureExtractorImp : public CFeatureExtractor {
public:
    CGradientFeatureExtractorImp() = default;
    // A 1 x 512 type-4 record.
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    int m_zoneRows = 8;
    int m_zoneCols = 8;
    int m_directions = 8;
};
