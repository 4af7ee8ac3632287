#pragma once
// Extractors that count line directions per zone of the 8 x 8 grid: the
// skeleton's line directions ("CCF") and long ink runs ("CrossLine").
#include <memory>

#include "ocr/features/FeatureExtractor.h"
#include "ocr/features/ImageProcessor.h"

// "CCF": 4 x 64 type-2 record, rows horizontal, vertical, falling diagonal,
// rising diagonal; each the zone counts of skeleton pixels (thinned, spurs
// removed) whose longest line through the input, at least 3 long, has that
// direction, or whose second longest is at most 1 shorter (and at least 3).
class CCICLPFFeatureExtractorImp : public CFeatureExtractor {
public:
    CCICLPFFeatureExtractorImp();
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    int m_minLine = 3;
    int m_zoneRows = 8;
    int m_zoneCols = 8;
    std::unique_ptr<CImageProcessor> m_processor;
};

// "CrossLine": 64 x 4 type-2 record holding, direction by direction (rows,
// columns, falling diagonals, rising diagonals), the 64 zone counts of
// pixels on ink runs of at least 3 along that direction; a run that starts
// in the last 3 positions of its line is not counted. A null image prints
// "Input parameter pCharacter is null." and gives null.
class CCrossLineFeatureExtractor : public CFeatureExtractor {
public:
    OcrRecord* Extract(const OcrRecord* image, int flag) const override;

private:
    int m_step = 1;
    int m_runFactor = 3;  // m_step x m_runFactor: the shortest run
};
