#pragma once
// "BI" and "B2": the character placed by its centroid and spread, each axis
// stretched by a quadratic mapping that sends the centroid to the middle,
// ink spread over the target by area (single precision throughout).
#include "ocr/normalizers/ImageNormalizer.h"

// "BI": the box (centroid +- 2 one-sided spreads) made square first.
class CBiMomentNormalizerImp : public CImageNormalizer {
public:
    OcrRecord* Normalize(const OcrRecord* image) const override;

protected:
    // Squares a box only when one side exceeds twice the other (B2) or
    // whenever they differ (BI).
    OcrRecord* NormalizeBox(const OcrRecord* image, bool squareOnlyWhenLong) const;
};

// "B2": the box keeps its own width and height unless one exceeds twice the
// other, so the character fills the frame both ways.
class CB2MomentNormalizerImp : public CBiMomentNormalizerImp {
public:
    OcrRecord* Normalize(const OcrRecord* image) const override;
};

// The ink's centroid (pixel centres at i + 0.5) and its root-mean-square
// distance on either side of it, by byte weight; a side without ink gets 0.
// All zero for an image without ink.
void ComputeMomentSpreads(const OcrRecord* image, float* xc, float* yc, float* right, float* left, float* lower,
                          float* upper);
// a u^2 + b u + c.
float EvaluateQuadratic(float a, float b, float c, float u);
