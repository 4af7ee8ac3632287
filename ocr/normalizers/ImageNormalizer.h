#pragma once
// A normaliser maps a character image of any size to the 64 x 64 image the
// feature extractors expect, the character filling the frame. Made by name
// through CreateImageNormalizer ("LN", "BI", "B2").
#include "ocr/records/OcrRecord.h"

// The one output size of every normaliser.
inline constexpr int kNormalizedSize = 64;

class CImageNormalizer {
public:
    virtual ~CImageNormalizer() = default;
    // A new 64 x 64 type-1 record from a type-1 image (0 background, other
    // bytes ink of that weight); all zeros for an image without ink. Null
    // for a null image or another type.
    virtual OcrRecord* Normalize(const OcrRecord* image) const = 0;
};
