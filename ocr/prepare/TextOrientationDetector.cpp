/*
 * Finds the quarter turn that makes text upright by cutting character-like boxes out of a page,
 * reading each one in four turns and comparing the engine's distances, where smaller is better.
 * DetectTurn does the work with an engine and limits handed to it; the detector's Detect passes
 * its own engine and itself as the limits. Detection stops early on one very clear character,
 * otherwise it sums the distances of a few. The detector answers false until Initialize has loaded
 * an engine, which it owns until Release. A camera's picture goes through PreparePage before it
 * reaches Detect.
 */
#include "ocr/prepare/TextOrientationDetector.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "imaging/detection/OpenCvAdapters.h"
#include "ocr/frontend/DocOCR.h"
#include "ocr/prepare/PagePreparation.h"

namespace {

// The left and top margin cut from images wider or taller than kMarginLimit.
constexpr int kMargin = 30;
constexpr int kMarginLimit = 60;
// The adaptive threshold's window, pixels: wider than a prepared character.
constexpr int kThresholdBlock = 31;
// A character counts when its best score is at most kAcceptScore and the
// ratio of best to second at most kAcceptRatio; it decides alone below
// kDecisiveScore and kDecisiveRatio; kCharactersToSum are summed otherwise.
constexpr double kAcceptScore = 0.32;
constexpr double kAcceptRatio = 0.85;
constexpr double kDecisiveScore = 0.2;
constexpr double kDecisiveRatio = 0.4;
// Lies above kAcceptScore, so a character unanswered in all four turns is dropped; it also caps
// the second-best score.
constexpr double kNoAnswer = 1.0;
constexpr int kCharactersToSum = 5;

// The strict comparison gives ties to the lowest index, so equal sums favour the smaller turn:
// {0.5, 0.3, 0.3, 0.9} gives 1.
int SmallestIndex(const std::array<double, 4>& v)
{
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (v[size_t(k)] < v[size_t(best)])
            best = k;
    return best;
}

} // namespace

cv::Mat Rotate90CounterClockwise(cv::Mat src)
{
    cv::Mat out;
    if (!src.empty())
        cv::rotate(src, out, cv::ROTATE_90_COUNTERCLOCKWISE);
    return out;
}

cv::Mat Rotate180(cv::Mat src)
{
    cv::Mat out;
    if (!src.empty())
        cv::rotate(src, out, cv::ROTATE_180);
    return out;
}

cv::Mat Rotate90Clockwise(cv::Mat src)
{
    cv::Mat out;
    if (!src.empty())
        cv::rotate(src, out, cv::ROTATE_90_CLOCKWISE);
    return out;
}

namespace {

// A character's best distance in each of the four turns (k quarters
// counterclockwise); kNoAnswer where the engine gives none.
std::array<double, 4> TurnScores(COCREngine* engine, const cv::Mat& character)
{
    std::array<double, 4> score;
    score.fill(kNoAnswer);
    for (int k = 0; k < 4; ++k) {
        const cv::Mat turned = k == 0 ? character
                             : k == 1 ? Rotate90CounterClockwise(character)
                             : k == 2 ? Rotate180(character)
                                      : Rotate90Clockwise(character);
        // Both are fresh for each turn: distances are appended, so a shared vector would keep the
        // first turn's value at index 0.
        std::string labels;
        std::vector<double> distances;
        if (RecognizeWithEngine(engine, turned, 1, labels, distances) && !distances.empty())
            score[size_t(k)] = distances[0];
    }
    return score;
}

} // namespace

bool CTextOrientationDetector::Initialize(const char* templatePath)
{
    // Released before loading, so a failed load leaves null rather than the earlier engine.
    Release();
    engine = LoadEngine(templatePath);
    return engine != nullptr;
}

void CTextOrientationDetector::Release()
{
    if (!engine)
        return;
    engine->Release();
    delete engine;
    // Nulling makes a second Release do nothing.
    engine = nullptr;
}

bool CTextOrientationDetector::RecognizeCharacter(const cv::Mat& image, int candidates, std::string& labels,
                                                  std::vector<double>& distances)
{
    return RecognizeWithEngine(engine, image, candidates, labels, distances);
}

bool CTextOrientationDetector::Detect(cv::Mat image, int& angle, bool binary)
{
    const TurnEvidence evidence = DetectTurn(engine, image, binary, *this);
    // Written even when the answer is false; it may then hold the turn of a rejected character, so
    // callers must test the result first.
    angle = evidence.angle;
    return evidence.found;
}

TurnEvidence DetectTurn(COCREngine* engine, const cv::Mat& image, bool binary,
                        const CTextOrientationDetector& limits)
{
    TurnEvidence evidence;
    if (image.empty() || !engine)
        return evidence;
    // A side of 60 is kept whole, one of 61 leaves 31, so the cut never empties the picture.
    const int left = image.cols > kMarginLimit ? kMargin : 0;
    const int top = image.rows > kMarginLimit ? kMargin : 0;
    // A view into the caller's pixels; the conversion below changes the type and so allocates
    // anew, leaving the caller's picture untouched.
    cv::Mat grey = image(cv::Rect(left, top, image.cols - left, image.rows - top));
    if (grey.channels() > 1)
        cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
    const cv::Mat ink = 255 - grey;
    cv::Mat mask;
    if (binary) {
        // Without a threshold every grey below 255 is nonzero here, which is why binary input must
        // already be black on white.
        mask = ink;
    } else {
        cv::Mat t;
        cv::adaptiveThreshold(grey, t, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY, kThresholdBlock,
                              limits.thresholdC);
        // Inverted because contours are traced round nonzero pixels: ink is what lies at least
        // thresholdC below its neighbourhood's weighted mean.
        mask = 255 - t;
    }
    std::vector<std::vector<cv::Point>> contours;
    FindContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    std::array<double, 4> sums{};
    const double limit = double(limits.minSideRatio);
    for (const auto& contour : contours) {
        const cv::Rect box = cv::boundingRect(contour);
        if (box.width * box.height < limits.minBoxArea)
            continue;
        // With a limit of 0.85 a 26 x 30 box passes (0.87) and a 25 x 30 box fails (0.83).
        if (!(double(box.width) / box.height >= limit && double(box.height) / box.width >= limit))
            continue;
        // The engine gets the inverted grey, light strokes on dark, not the thresholded mask.
        const std::array<double, 4> score = TurnScores(engine, ink(box));
        const int k = SmallestIndex(score);
        const double best = score[size_t(k)];
        evidence.angle = 90 * k;
        double second = kNoAnswer;
        for (const double s : score)
            if (s > best && s < second)
                second = s;
        if (best > kAcceptScore)
            continue;
        // Best 0.24 against second 0.30 gives 0.8 and counts; 0.27 against 0.30 gives 0.9 and is
        // skipped as ambiguous.
        const double ratio = best / second;
        if (ratio > kAcceptRatio)
            continue;
        // For example 0.15 against 0.50, a ratio of 0.3: this answer overrides whatever was summed
        // before it, and sumRatio keeps its default.
        if (best < kDecisiveScore && ratio < kDecisiveRatio) {
            evidence.found = true;
            evidence.decisive = true;
            ++evidence.characters;
            return evidence;
        }
        for (size_t i = 0; i < 4; ++i)
            sums[i] += score[i];
        if (++evidence.characters == kCharactersToSum)
            break;
    }
    if (evidence.characters == 0)
        return evidence;
    const int k = SmallestIndex(sums);
    evidence.angle = 90 * k;
    evidence.found = true;
    double second = HUGE_VAL;
    for (int i = 0; i < 4; ++i)
        if (i != k)
            second = std::min(second, sums[size_t(i)]);
    // A zero second sum would divide by zero; 1.0 then reports no lead over the next turn.
    evidence.sumRatio = second > 0.0 ? sums[size_t(k)] / second : 1.0;
    return evidence;
}

bool DetectCameraOrientation(CTextOrientationDetector& detector, const cv::Mat& picture, int& angle)
{
    angle = 0;
    if (picture.empty())
        return false;
    return detector.Detect(PreparePage(picture).grey, angle, false);
}
