/*
 * Feeds drawn camera frames to an InspectPass and compares its verdict on each one. Scene supplies
 * a bare desk or one of two pages, Shot makes a noisy full-size frame of it, and LookAll runs a
 * script of such frames through one pass. The pass remembers earlier frames, so their order
 * matters and each scripted case starts with a new pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "app/InspectPass.h"
#include "imaging/DeskScene.h"

using namespace deskscene;

namespace {

// Scenes are drawn at the size the pass looks at and blown up five times,
// as a camera of 4000 x 3000 delivers them.
const cv::Size kLookSize(800, 600);

enum class Desk { Empty, PageA, PageB };

const cv::Mat& Scene(Desk what)
{
    // Drawn once, at the first call. The order must match the enumerators of Desk, whose values
    // are used as the index.
    static const cv::Mat scenes[] = {
        deskscene::Desk(kLookSize, 3),
        [] {
            cv::Mat s = deskscene::Desk(kLookSize, 3);
            LayPage(s, RotatedQuad({330, 300}, {300, 400}, -8), 11);
            return s;
        }(),
        [] {
            cv::Mat s = deskscene::Desk(kLookSize, 3);
            LayPage(s, RotatedQuad({480, 310}, {420, 300}, 12), 29);
            return s;
        }(),
    };
    return scenes[static_cast<int>(what)];
}

// One camera frame of the scene: sensor noise and the exposure's flicker
// (gain) differ from frame to frame.
cv::Mat Shot(Desk what, int frameNo, double gain = 1.0)
{
    cv::Mat noise(kLookSize, CV_32FC3);
    // The seed depends on the frame number, so the noise changes between frames but is the same in
    // each run.
    cv::RNG(1000 + frameNo).fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
    cv::Mat lit = Scene(what) * gain + noise, small, full;
    lit.convertTo(small, CV_8UC3);
    // Nearest-neighbour copying turns each pixel into a 5 x 5 block, so the noise is not smoothed
    // away.
    cv::resize(small, full, cv::Size(), 5, 5, cv::INTER_NEAREST);
    return full;
}

std::vector<int> LookAll(InspectPass& pass, const std::vector<Desk>& script, int firstFrame = 0)
{
    std::vector<int> verdicts;
    for (size_t i = 0; i < script.size(); ++i)
        verdicts.push_back(pass.Look(Shot(script[i], firstFrame + static_cast<int>(i))));
    return verdicts;
}

using V = std::vector<int>;
constexpr int S = InspectPass::Settling, New = InspectPass::NewDocument, None = InspectPass::NoDocument,
              Done = InspectPass::AlreadyScanned;

TEST(InspectPass, DecidesOverScriptedDesks)
{
    const Desk E = Desk::Empty, A = Desk::PageA, B = Desk::PageB;
    struct Case {
        const char* name;
        std::vector<Desk> script;
        V verdicts;
    };
    // A page counts as new on its third frame in a row: two settling verdicts, one NewDocument,
    // then AlreadyScanned for as long as it lies there. Another page starts the count again, while
    // a bare desk is reported at once.
    const Case cases[] = {
        {"empty desk", {E, E, E, E, E}, {None, None, None, None, None}},
        {"page laid down", {E, E, E, A, A, A, A, A}, {None, None, None, S, S, New, Done, Done}},
        {"page replaced by another", {A, A, A, A, B, B, B, B}, {S, S, New, Done, S, S, New, Done}},
        {"page there at start", {A, A, A, A}, {S, S, New, Done}},
    };
    for (const Case& c : cases) {
        InspectPass pass;
        EXPECT_EQ(LookAll(pass, c.script), c.verdicts) << c.name;
    }
}

TEST(InspectPass, EmptyFrameIsNoDocumentAndNoCameraIsNoVideo)
{
    InspectPass pass;
    EXPECT_EQ(pass.Look(cv::Mat()), InspectPass::NoDocument);
    EXPECT_EQ(InspectPass::NoCamera(), InspectPass::NoVideo);
    // The empty frame took its place in the history, where it is never still.
    EXPECT_EQ(LookAll(pass, {Desk::PageA, Desk::PageA, Desk::PageA, Desk::PageA}), (V{S, S, New, Done}));
}

TEST(InspectPass, PageHeldStillUnderNoiseAndFlickerIsShotOnce)
{
    InspectPass pass;
    int shots = 0;
    for (int i = 0; i < 50; ++i) {
        // (i * 7) % 5 - 2 runs through -2, 0, 2, -1, 1, so brightness jumps between frames: 0.94,
        // 1.0, 1.06, 0.97, 1.03.
        const double flicker = 1.0 + 0.06 * ((i * 7) % 5 - 2) / 2.0;  // 0.94 .. 1.06
        shots += pass.Look(Shot(Desk::PageA, i, flicker)) == InspectPass::NewDocument;
    }
    EXPECT_EQ(shots, 1);
}

} // namespace
