#pragma once
// Extractors over the rows and columns of the normalised image: projection
// spectra ("HVH"), peripheral distances ("PPF") and stroke positions
// ("StrokePos"). Row r belongs to band ZoneOf(r, rows), column c to
// ZoneOf(c, cols).
#include <string>
#include <vector>

#include "ocr/features/Complex.h"
#include "ocr/features/FeatureExtractor.h"

// "HVH": the FFT of the column profile (length PW, the power of two not
// below the width), then of the row profile (PH). "HVH" and "HVH0" give a
// 2 x (PW + PH) type-4 record, real parts in row 0 and imaginary parts in
// row 1; any other name 1 x (PW + PH) magnitudes.
class CHVHistogramsFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CHVHistogramsFeatureExtractorImp(std::string name);
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    std::string m_name;
};

// In-place radix-2 FFT (bit reversal, then butterflies with twiddle
// cos(pi / L) - i sin(pi / L) for half-length L). False, nothing changed,
// for a length that is not a power of two.
bool FourierTransform(std::vector<CComplex<float>>& values);

// "PPF": 2 x 32 type-2 record. Row 0 the background run before the first
// ink (the line's length without ink), row 1 the gap after the first ink
// run (to the line's end without a second run; 0 without ink); each row holds
// the band sums of rows from the left, columns from the bottom, rows from
// the right, columns from the top.
class CPeripheralFeatureExtractorImp : public CFeatureExtractor {
public:
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    int m_rowBands = 8;
    int m_colBands = 8;
};

// "StrokePos": 1 x 4 (rows + cols) type-4 record. Per row, then per column:
// the weighted centroids of the first and second ink runs from the start,
// then of the first and second from the end (counted from that end); a
// missing run gives the line's length - 1.
class CStrokePosFeatureExtractorImp : public CFeatureExtractor {
public:
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;
};
