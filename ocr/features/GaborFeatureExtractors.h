#pragma once
// Gabor filter responses pooled per zone of the 8 x 8 grid, for the
// orientations 0, 45, 90 and 135 degrees (outer) and each wavelength
// (inner). The name after the three-letter prefix may give the wavelengths
// as ":first:step:last" (default 4, 6, 8); each kernel has sigma = lambda / 2
// and side (int)(4 sigma + 1), applied by convolution through the DFT.
#include <string>
#include <vector>

#include "ocr/features/FeatureExtractor.h"

// The wavelengths a "GBF" or "GAB" name selects. A name of 4 characters or
// fewer gives 4, 6, 8; a longer one is read as prefix, ":", first, ":",
// step, ":", last (a missing ":" leaves the rest as the next number).
// Empty, so Extract refuses, unless 1 <= first <= last <= 64 and step >= 1:
// a template is outside input, and a zero step or a huge kernel would never
// end.
std::vector<int> GaborWavelengths(const std::string& name);

// "GBF": 1 x (64 x 2 x 4 x wavelengths) type-4 record; per orientation and
// wavelength the 64 zone sums of the positive response, then the 64 of the
// negative response's magnitude, each pixel weighted by a Gaussian of
// s = zone height x 3 / 8 about the zone's centre over the zone grown by 2
// pixels each way.
class CGaborBFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CGaborBFeatureExtractorImp(const char* name);
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    int m_zoneRows = 8;
    int m_zoneCols = 8;
    std::vector<int> m_wavelengths;
};

// "GAB": 1 x (64 x 4 x wavelengths) type-4 record; the zone sums of the
// complex response's magnitude, Gaussian s = sqrt(2) x zone height / pi.
class CGaborMagFeatureExtractorImp : public CFeatureExtractor {
public:
    explicit CGaborMagFeatureExtractorImp(const char* name);
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    int m_zoneRows = 8;
    int m_zoneCols = 8;
    std::vector<int> m_wavelengths;
};
