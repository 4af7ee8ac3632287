#pragma once
// One look of smart continuous shooting at the camera's picture: is a new
// document lying still on the desk? The pass keeps the reduced frames of its
// last three looks and decides from them; the inspection thread runs one per
// period, tests run it on scripted frames. Not thread-safe: one owner.
#include <array>
#include <chrono>

#include <opencv2/core/mat.hpp>

class InspectPass {
public:
    // What a look found; the values are the shooting statuses posted to the
    // dialog (Settling posts nothing).
    enum Verdict : int {
        NewDocument = 0,     // ask for a capture, then report it
        NoDocument = 1,      // empty desk or empty frame
        AlreadyScanned = 2,  // the document lay there three looks ago too
        NoVideo = 3,         // no camera
        Settling = -1,       // a document that still moves: nothing to say
    };

    // Time between looks.
    static constexpr std::chrono::milliseconds kPeriod{800};
    // Frames are reduced to this share of their width and height
    // (bilinear) before anything looks at them; the history keeps them so.
    static constexpr double kScale = 0.2;
    // The presence check: detector arguments and the least share of the
    // frame the document's box covers.
    static constexpr int kMedianAperture = 9;
    static constexpr int kSobelAperture = 3;
    static constexpr double kMinAreaShare = 0.04;
    static constexpr double kThresholdFactor = 8.0;
    // Still: at most this share of pixels changed by more than 50.
    static constexpr float kStillFraction = 0.05f;

    // Looks at the camera's current frame (any size, BGR; empty allowed)
    // and remembers its reduction.
    Verdict Look(const cv::Mat& frame);
    // The same for the reduced frame itself (the benchmark's second half).
    Verdict LookReduced(const cv::Mat& reduced);
    // Without a camera: NoVideo, the history unchanged.
    static Verdict NoCamera() { return NoVideo; }

    static cv::Mat Reduce(const cv::Mat& frame);

private:
    // Oldest first; starts empty, and an empty reference is never still.
    std::array<cv::Mat, 3> m_history;
};
