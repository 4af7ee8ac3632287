#pragma once
// Which quarter turn makes the text of a page upright: isolated, roughly
// square character shapes are recognised in four orientations, and the
// orientation whose characters read best wins. The orientation thread keeps
// one detector for its life; no thread, lock or window of its own. Takes a
// picture (a camera's prepared first); gives the quarter turn.
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ocr/OCREngine.h"

class CTextOrientationDetector {
public:
    // Loads the template (UTF-8 path) into a new engine, replacing an earlier
    // one. On failure prints the template failure line and the engine's
    // reason on standard output and keeps no engine.
    bool Initialize(const char* templatePath);
    // image: 8-bit grey or BGR; binary: already black text on white. On true
    // angle is the counterclockwise turn (0, 90, 180, 270) that makes the
    // characters upright. False without engine, for an empty image, or when
    // no character qualifies or is confident enough.
    bool Detect(cv::Mat image, int& angle, bool binary);
    // One 8-bit single-channel character through the engine: on true labels
    // holds the labels and candidates distances are appended to distances.
    bool RecognizeCharacter(const cv::Mat& image, int candidates, std::string& labels,
                            std::vector<double>& distances);
    // Releases and deletes the engine; nothing without one.
    void Release();

    int32_t thresholdC = 0;      // adaptive threshold's constant
    int32_t minBoxArea = 0;      // smallest character box, width x height
    float minSideRatio = 0.0f;   // smallest width/height and height/width
    COCREngine* engine = nullptr;  // owned; null until Initialize succeeds
};

// What a picture's characters say of its quarter turn (DetectTurn).
struct TurnEvidence {
    bool found = false;     // a character answered well enough (Detect's true)
    int angle = 0;          // the counterclockwise turn (0, 90, 180, 270) that makes them upright
    bool decisive = false;  // one character answered so clearly that it decided alone
    int characters = 0;     // the characters whose answers were counted
    double sumRatio = 1.0;  // the counted characters' summed distance in the chosen turn over the
                            // next best turn's (1 when one decided alone: see decisive)
};

// Detect's reading with its evidence, through engine (not owned) and the
// limits' thresholdC, minBoxArea and minSideRatio (its engine unused).
TurnEvidence DetectTurn(COCREngine* engine, const cv::Mat& image, bool binary,
                        const CTextOrientationDetector& limits);

// The values the orientation thread fills in.
inline constexpr int32_t kOrientationThresholdC = 18;
inline constexpr int32_t kOrientationMinBoxArea = 484;
inline constexpr float kOrientationMinSideRatio = 0.85f;

// A camera's picture as the orientation thread reads it: prepared first
// (PreparePage: light evened out, characters scaled to the size whose boxes
// the detector's limits accept), then Detect, not binary.
bool DetectCameraOrientation(CTextOrientationDetector& detector, const cv::Mat& picture, int& angle);

// New images turned a quarter counterclockwise, a half, a quarter clockwise;
// any channel count; empty for empty.
cv::Mat Rotate90CounterClockwise(cv::Mat src);
cv::Mat Rotate180(cv::Mat src);
cv::Mat Rotate90Clockwise(cv::Mat src);
