#pragma once
// "LN": the ink box made square about its centre (background beyond the
// image), scaled bilinearly to 64 x 64, then the grey levels scaled so the
// bytes of 5 or more average 128 (capped at 255).
#include "ocr/normalizers/ImageNormalizer.h"

class CLinearNormalizerImp : public CImageNormalizer {
public:
    OcrRecord* Normalize(const OcrRecord* image) const override;
};
