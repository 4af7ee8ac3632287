#pragma once
// Character candidates of one line region, the first half of recognition.
// Takes: the region's mask (0 paper, any other value ink), its ink (the
// inverted grey of the same rectangle) and, from the layout, whether the
// region holds a character or two alone. Gives: the line's metrics (its ink
// rows and character height) and over-segmented candidate boxes in region
// coordinates, each with its readings (labels weighted 1 - distance, or the
// placeholder " ") and, when asked for, the classifier's calibrated answers
// beside it. The lattice (LatticeDecoder.h) picks the line's reading among
// them.
//
// The columns of ink are cut into segments where no row's ink pairs with the
// next column; segments wider than a character are split at their weakest
// column, glyphs that touch are cut and glyphs that share a column parted
// when their pieces read surely; every run of segments no wider than a
// character then becomes a box read by the classifier.
//
// Not shared between threads: one per recognition job, as its engine.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"
#include "ocr/OcrPage.h"
#include "ocr/recognise/BoxTests.h"

class CharacterCandidates {
public:
    // engine: what boxes are read with, not owned, null for none (then
    // nothing is built). acceptThreshold: an answer at this distance or
    // further is a reject. candidateCount: answers kept per box.
    CharacterCandidates(COCREngine* engine, double acceptThreshold, int candidateCount);

    // Appends the region's candidate boxes, from left to right by their
    // first segment, then by width; with each box's answers (ReadBox) beside
    // it and the line's metrics when asked for. alone: the region holds a
    // character or two alone, so a box may be as wide as its ink when it
    // reads surely (a flat character, one whose strokes stand apart).
    // Nothing without engine, for an empty mask or one without contours.
    // The mask may be changed where glyphs sharing a column are parted.
    void BuildCandidates(cv::Mat regionMask, std::vector<OcrCandidateBox>& boxes, cv::Mat regionInk,
                         std::vector<OcrAnswers>* boxAnswers = nullptr, LineMetrics* metrics = nullptr,
                         bool alone = false);
    // The classifier's answers for one candidate box (prepared on a copy of
    // its window of the mask), each with its calibrated distance: those the box
    // can hold first, nearest first, then the others; empty when the
    // classifier gives none. apart: the box's ink stands apart, an empty
    // column between (two glyphs side by side).
    OcrAnswers ReadBox(cv::Mat regionMask, cv::Mat regionInk, const cv::Rect& rect, const LineMetrics& line,
                       bool apart = false);

    // The height at index count / 8 of the mask's contour heights in
    // descending order; false (height 0) for an empty mask or no contour.
    static bool EstimateCharHeight(cv::Mat mask, int& height);
    // Dilates maskCrop (a window of the region mask) in place with 3 x 3,
    // reading the region pixels just outside the window, then ANDs it with
    // inkCrop in place; returns the window. Empty for an empty input.
    static cv::Mat PrepareCharacterImage(cv::Mat maskCrop, cv::Mat inkCrop);
    // One character through the engine: on true labels holds the labels and
    // candidates distances are appended to distances.
    bool RecognizeCharacter(const cv::Mat& image, int candidates, std::string& labels,
                            std::vector<double>& distances);

private:
    // Calls each(first column, last column, answers) for every segment of
    // the column profile wide enough for two glyphs (kCutWidth) whose box
    // reads no nearer than kWeakRead, nor as a small mark at the foot.
    void ForWeakWideSegments(const cv::Mat& regionMask, const cv::Mat& regionInk, const LineMetrics& line,
                             const std::vector<int>& profile,
                             const std::function<void(int, int, const OcrAnswers&)>& each);
    // Cuts, at the weakest column of its middle half, every segment of the
    // column profile wide enough for two glyphs whose own box reads as
    // nothing (no answer it can hold under the accept limit), or reads only
    // weakly while both its pieces read surely: glyphs that touch.
    void CutTouchingGlyphs(const cv::Mat& regionMask, const cv::Mat& regionInk, const LineMetrics& line,
                           std::vector<int>& profile);
    // Parts, in every such segment read no nearer than kWeakRead, glyphs
    // that stand apart but share a column or two (one glyph's arm over the
    // end of the next): the wider one's ink in the shared columns is taken
    // out of the mask (made a copy of its own) when both then read surely
    // alone.
    void SeparateOverlappingGlyphs(cv::Mat& regionMask, const cv::Mat& regionInk, const LineMetrics& line,
                                   std::vector<int>& profile);
    // Whether both sides of a trial parting, columns [x0, x1] of the
    // segment from start each, read surely on the trial mask.
    bool PartsReadSurely(const cv::Mat& trial, const cv::Mat& regionInk, const LineMetrics& line, int start,
                         const std::array<int, 4>& sides);
    // The box over segment columns [first, last] with its answers, or false
    // when it gives no candidate: too wide for what it reads, or read as
    // nothing. gaps: the column profile before any split.
    bool ReadCandidate(const cv::Mat& regionMask, const cv::Mat& regionInk, const std::vector<int>& gaps,
                       int first, int last, const LineMetrics& line, int oneBoxWidth, OcrCandidateBox& box,
                       OcrAnswers& answers);
    // The box's readings from its answers: the kept answers, each as the
    // box makes it (PickLookAlike), with one of the line's other script,
    // or a small mark, or the placeholder.
    void AddReadings(const OcrAnswers& answers, bool speck, const cv::Rect& rect, const LineMetrics& line,
                     OcrCandidateBox& box) const;

    COCREngine* m_engine;
    double m_acceptThreshold;
    int m_candidateCount;

    // The classifier's answer for one window of a region, kept while one
    // region's candidates are built: a box wide enough to be two glyphs is
    // read once to decide the cut, and again as a candidate.
    struct BoxReading {
        bool read = false;
        std::string labels;
        std::vector<double> distances;
    };
    std::map<std::array<int, 4>, BoxReading>* m_boxReadings = nullptr;
};
